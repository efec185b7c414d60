#include "man_page.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo_render {
namespace {

// Where --help starts an option's description, and so where its continuation lines stand.
constexpr std::size_t description_column = 25;

std::size_t indent_of(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

// Text as roff prints it: a backslash is the escape character, a '-' is a hyphen unless
// written \- (a minus, which is what a user must type in an option), and a line that starts
// with '.' or '\'' would be a request.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

// An option's heading: the spellings bold, the value it takes in italics.
std::string option_term(std::string_view term) {
    std::string out;
    std::size_t at = 0;
    while (at < term.size()) {
        const std::size_t end = std::min(term.find(' ', at), term.size());
        const std::string_view word = term.substr(at, end - at);
        if (!out.empty()) out += ' ';
        out += (word.starts_with('-') ? "\\fB" : "\\fI") + escaped(word) + "\\fR";
        at = end + 1;
    }
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

class PageWriter {
public:
    explicit PageWriter(std::ostringstream& out) : out_(out) {}

    // A line of running text; a run of example lines around it is closed first.
    void text(std::string_view line) {
        end_example();
        out_ << escaped(trimmed(line)) << '\n';
    }
    // A line kept as written, relative to the text around it.
    void example(std::string_view line, std::size_t base_indent) {
        if (!in_example_) {
            out_ << ".RS\n.nf\n";
            in_example_ = true;
        }
        const std::size_t indent = indent_of(line);
        out_ << std::string(indent > base_indent + 4 ? indent - base_indent - 4 : 0, ' ')
             << escaped(line.substr(indent)) << '\n';
    }
    void request(std::string_view text) {
        end_example();
        out_ << text << '\n';
    }

private:
    static std::string_view trimmed(std::string_view line) { return line.substr(indent_of(line)); }
    void end_example() {
        if (!in_example_) return;
        out_ << ".fi\n.RE\n";
        in_example_ = false;
    }

    std::ostringstream& out_;
    bool in_example_ = false;
};

const char* const examples = R"(.SH EXAMPLES
Hear what Tarvo does at its defaults to the built\-in demo (writes demo.wav and demo\-dry.wav):
.RS
.nf
tarvo\-render \-\-demo demo.wav
.fi
.RE
.PP
A bass through Tarvo at 128 BPM, harmonic 3 beating on eighth\-note triplets, replacing an
earlier render:
.RS
.nf
tarvo\-render \-y \-\-tempo 128 \-\-set rate=1/8T \-\-set harmonic=3 bass.wav out.flac
.fi
.RE
.PP
Every file of a folder at once, with the pitch from a MIDI file's notes:
.RS
.nf
tarvo\-render \-o rendered \-\-notes bass.mid \-\-set source=MIDI stems/*.wav
.fi
.RE
.PP
The copy's depth rising from nothing to full over the first four bars:
.RS
.nf
tarvo\-render \-\-automation "0..16 depth=0..100 %" in.wav out.wav
.fi
.RE
)";

}  // namespace

std::string man_page(std::string_view usage, std::string_view version) {
    std::ostringstream out;
    out << ".TH TARVO\\-RENDER 1 \"\" \"Tarvo " << escaped(version) << "\" \"User Commands\"\n"
        << ".SH NAME\ntarvo\\-render \\- render audio offline through a CLAP plug\\-in such as Tarvo\n";
    PageWriter page(out);
    const std::vector<std::string_view> lines = lines_of(usage);

    std::size_t i = 0;
    // The synopsis: "Usage: " and the lines lined up under it.
    page.request(".SH SYNOPSIS\n.nf");
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        std::string_view line = lines[i];
        line.remove_prefix(line.starts_with("Usage:") ? 6 : 0);
        out << escaped(line.substr(indent_of(line))) << '\n';
    }
    page.request(".fi\n.SH DESCRIPTION");

    bool options_started = false;
    bool in_option = false;  // the lines at the description column belong to an option
    bool paragraph_open = false;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t indent = indent_of(line);
        const bool section_follows = i + 1 < lines.size() && !lines[i + 1].empty() && indent_of(lines[i + 1]) > 0;
        if (line.empty()) {
            paragraph_open = false;
            in_option = false;
            continue;
        }
        if (indent == 0 && line.starts_with("Exit status:")) {
            page.request(".SH \"EXIT STATUS\"");
            page.text(line.substr(12));
            paragraph_open = true;
            in_option = false;
            continue;
        }
        if (indent == 0 && section_follows) {
            // A heading: one line at the margin with its section right under it.
            if (!options_started) page.request(".SH OPTIONS");
            options_started = true;
            page.request(".SS \"" + escaped(line) + "\"");
            paragraph_open = false;
            in_option = false;
            continue;
        }
        if (indent == 2 && line[2] == '-') {
            // An option: its spellings and value, then its description at the column, or on
            // the next line when they reach it.
            const bool described = line.size() > description_column && line[description_column - 1] == ' ' &&
                                   line[description_column] != ' ';
            std::string_view term = line.substr(2, described ? description_column - 2 : std::string_view::npos);
            term = term.substr(0, term.find_last_not_of(' ') + 1);
            page.request(".TP");
            page.request(option_term(term));
            if (described) page.text(line.substr(description_column));
            in_option = true;
            paragraph_open = true;
            continue;
        }
        const std::size_t text_column = in_option ? description_column : indent == 0 ? 0 : 2;
        if (indent > text_column) {
            page.example(line, text_column);
            // Text after the example is a paragraph of its own at the text's indent.
            paragraph_open = false;
            continue;
        }
        if (!paragraph_open) {
            page.request(in_option ? ".IP" : ".PP");
            paragraph_open = true;
        }
        page.text(line);
    }
    page.request(examples);
    page.request(".SH \"SEE ALSO\"\nThe Tarvo manual (manual.md), installed with Tarvo's documentation.");
    return out.str();
}

}  // namespace tarvo_render
