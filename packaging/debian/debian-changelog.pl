#!/usr/bin/perl
# Writes the Debian package's changelog (usr/share/doc/tarvo/changelog.gz, uncompressed here)
# from CHANGELOG.md, in the form dpkg-parsechangelog reads:
#
#   debian-changelog.pl CHANGELOG.md VERSION "Name <address>" "RFC 2822 date" > changelog
#
# One entry per released section ("## 0.2.0 - 2026-12-13") up to VERSION, newest first. While
# CHANGELOG.md has no section for VERSION yet, its "## Unreleased" section is VERSION's entry,
# dated with the given date (the last commit's). Each "### Added"-style heading becomes an item
# of its own with the section's items under it; Markdown's links and backquotes become plain text.
use strict;
use warnings;

die "usage: $0 CHANGELOG.md VERSION MAINTAINER DATE\n" unless @ARGV == 4;
my ($markdown, $version, $maintainer, $unreleased_date) = @ARGV;

sub version_key { return join '.', map { sprintf '%08d', $_ } split /\./, shift }

open my $in, '<:encoding(UTF-8)', $markdown or die "$markdown: $!\n";
my @sections;    # { version, date, lines }
my $current;
while (my $line = <$in>) {
    chomp $line;
    if ($line =~ /^## Unreleased\s*$/) {
        $current = { version => undef, date => undef, lines => [] };
        push @sections, $current;
    } elsif ($line =~ /^## \[?(\d+\.\d+\.\d+)\]? - (\d{4}-\d\d-\d\d)\s*$/) {
        $current = { version => $1, date => $2, lines => [] };
        push @sections, $current;
    } elsif ($line =~ /^## /) {
        die "$markdown: a section heading this script does not know: $line\n";
    } elsif ($current) {
        push @{ $current->{lines} }, $line;
    }
}
close $in;

my @entries;
if (!grep { defined $_->{version} && $_->{version} eq $version } @sections) {
    my ($unreleased) = grep { !defined $_->{version} } @sections;
    die "$markdown has neither a section for $version nor an Unreleased one\n" unless $unreleased;
    push @entries, { %$unreleased, version => $version, rfc2822 => $unreleased_date };
}
for my $section (grep { defined $_->{version} } @sections) {
    next if version_key($section->{version}) gt version_key($version);
    my $date = `date -u -R -d '$section->{date} 00:00:00 UTC'`;
    die "date failed\n" if $?;
    chomp $date;
    push @entries, { %$section, rfc2822 => $date };
}
die "$markdown gives no entry for $version\n" unless @entries;

sub plain {
    my $text = shift;
    $text =~ s/\[([^\]]+)\]\([^)]+\)/$1/g;
    $text =~ s/`//g;
    $text =~ s/\*\*([^*]+)\*\*/$1/g;
    return $text;
}

# Words filled to 79 columns after the first line's marker, later lines under its text.
sub fill {
    my ($first, $rest, $text) = @_;
    my @lines;
    my $line = $first;
    for my $word (split ' ', plain($text)) {
        if (length($line) > length($first) && length($line) + 1 + length($word) > 79) {
            push @lines, $line;
            $line = $rest . $word;
        } else {
            $line .= (length($line) > length($first) ? ' ' : '') . $word;
        }
    }
    push @lines, $line;
    return map {"$_\n"} @lines;
}

binmode STDOUT, ':encoding(UTF-8)';
my $first_entry = 1;
for my $entry (@entries) {
    print "\n" unless $first_entry;
    $first_entry = 0;
    print "tarvo ($entry->{version}) unstable; urgency=medium\n\n";
    # Blocks: a paragraph, a heading, or a list item with its indented continuation lines.
    my @blocks;
    for my $line (@{ $entry->{lines} }) {
        if ($line =~ /^\s*$/) {
            push @blocks, undef if @blocks && defined $blocks[-1];
        } elsif ($line =~ /^### (.+)/) {
            push @blocks, { kind => 'heading', text => $1 }, undef;
        } elsif ($line =~ /^- (.*)/) {
            push @blocks, { kind => 'item', text => $1 };
        } elsif (@blocks && defined $blocks[-1]) {
            $blocks[-1]{text} .= ' ' . ($line =~ s/^\s+//r);
        } else {
            push @blocks, { kind => 'paragraph', text => $line };
        }
    }
    my $under_heading = 0;
    my $printed = 0;
    for my $block (grep {defined} @blocks) {
        if ($block->{kind} eq 'heading') {
            print fill('  * ', '    ', "$block->{text}:");
            $under_heading = 1;
        } elsif ($block->{kind} eq 'item' && $under_heading) {
            print fill('    - ', '      ', $block->{text});
        } else {
            print fill('  * ', '    ', $block->{text});
        }
        $printed = 1;
    }
    print "  * No changes written down.\n" unless $printed;
    print "\n -- $maintainer  $entry->{rfc2822}\n";
}
