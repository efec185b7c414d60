/*
 * Writes the summaries a person reads: print_summary gives one labelled line per aspect of a
 * single render, print_batch_summary one line per batch entry, and print_warnings sends warnings
 * to standard error with the tool's prefix. Helpers turn the tempo, loop and notes into phrases.
 * The loop, settings, automation, notes and state lines are printed only when there is something
 * to tell.
 */
#include <cmath>

#include "level_meter.hpp"
#include "report.hpp"

namespace tarvo_render {
namespace {

// Tempos to a hundredth of a BPM: a MIDI file's microseconds per beat turn 104 BPM into
// 104.00001386666851.
std::string bpm_text(double bpm) { return plain_number(std::round(bpm * 100.0) / 100.0) + " BPM"; }

std::string tempo_text(const Options& o, const Plan& plan, const Summary& s) {
    std::string text = bpm_text(s.start_tempo) + ", ";
    // A stopped transport names no position and lists no tempo changes.
    if (!o.playing) return text + "transport stopped";
    text += "playing from beat " + plain_number(o.position_beats);
    const auto& steps = plan.tempo_map.steps();
    std::size_t listed = 0;
    // Only steps after the starting position are listed, at most four: from beat 0 with steps at
    // beats 0, 16, 32, 48, 64 and 80, the step at 0 is skipped, 16 to 64 are listed and 80 becomes
    // ", ...".
    for (const TempoStep& step : steps) {
        if (step.beat <= o.position_beats) continue;
        if (listed == 4) {
            text += ", ...";
            break;
        }
        text += (listed == 0 ? "; " : ", ") + bpm_text(step.bpm) + " at beat " + plain_number(step.beat);
        ++listed;
    }
    if (!plan.tempo_from.empty()) text += " (tempo from " + plan.tempo_from + ")";
    return text;
}

std::string times(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

// What the loop really played, which a render that ends first cuts short.
std::string loop_text(const Options& o, const Summary& s) {
    std::string text = "beats " + plain_number(o.loop->start) + " .. " + plain_number(o.loop->end) + ", ";
    const auto& played = s.loop_played;
    // With times 4, two whole passes and a cut-short one, this prints "4 times asked, played 2
    // times and part of a pass the render cut short"; with no count and three whole passes, "until
    // the render ends: played 3 times".
    if (o.loop->times && played.whole == *o.loop->times) {
        text += "played " + times(played.whole) + " in all";
    } else if (played.whole == 0 && !played.cut_short) {
        text += "not played";
    } else {
        text += o.loop->times ? times(*o.loop->times) + " asked, " : "until the render ends: ";
        text += "played " + (played.whole > 0 ? times(played.whole) : "") +
                (played.whole > 0 && played.cut_short ? " and " : "") +
                (played.cut_short ? "part of a pass the render cut short" : "");
    }
    return text + " (" + std::to_string(s.jumps) + (s.jumps == 1 ? " jump)" : " jumps)");
}

std::string notes_text(const Plan& plan, const Summary& s) {
    // A plug-in that takes no notes was sent none, so the late and early counts are not told.
    if (!s.notes_taken) return "none sent (the plug-in takes no notes)";
    std::string text = std::to_string(s.stats.notes_sent) + " sent";
    if (s.notes_late > 0) text += ", " + std::to_string(s.notes_late) + " after the end of the input not sent";
    if (s.notes_early > 0) text += ", " + std::to_string(s.notes_early) + " before the starting position not sent";
    if (!plan.notes_from.empty()) {
        text += " (from " + plan.notes_from;
        // Notes left out on other channels are told only alongside the source the notes came from.
        if (plan.notes_other_channels > 0)
            text += "; " + std::to_string(plan.notes_other_channels) + " on other channels left out";
        text += ")";
    }
    return text;
}

void print_settings(std::ostream& out, const std::vector<AppliedSetting>& settings) {
    if (settings.empty()) return;
    out << "  settings ";
    for (std::size_t i = 0; i < settings.size(); ++i)
        out << (i == 0 ? " " : ", ") << settings[i].name << " = " << settings[i].text;
    out << "\n";
}

void print_automation(std::ostream& out, const Summary& s) {
    if (s.automated.empty()) return;
    out << "  automation";
    for (std::size_t i = 0; i < s.automated.size(); ++i) {
        out << (i == 0 ? " " : ", ") << s.automated[i].first << " (" << s.automated[i].second
            << (s.automated[i].second == 1 ? " point)" : " points)");
    }
    // The count of values sent is one total over all automated parameters.
    out << ", " << s.stats.param_events_sent << " values sent\n";
}

void print_level(std::ostream& out, const Summary& s) {
    out << "  peak      ";
    // The count beyond full scale is only told when peak_dbfs_text gives a level; otherwise the
    // line reads silence.
    if (const auto peak = peak_dbfs_text(s.peak)) {
        out << *peak << " dBFS";
        if (s.beyond_full_scale > 0) out << ", " << s.beyond_full_scale << " samples beyond full scale";
    } else {
        out << "silence";
    }
    out << "\n";
}

std::string files_a_second(const BatchOutcome& batch) {
    // 10 files rendered in 4 s give 2.5 a second; with no measured time the rate is 0.
    const double rendered = static_cast<double>(batch.entries.size() - batch.failed());
    return fixed_text(batch.seconds > 0.0 ? rendered / batch.seconds : 0.0, 2);
}

}  // namespace

std::string plugin_label(const Summary& s) {
    // With no version, neither the version nor its space appears before the id in parentheses.
    return s.plugin_name + (s.plugin_version.empty() ? "" : " " + s.plugin_version) + " (" + s.plugin_id + ")";
}

void print_warnings(std::ostream& err, const std::vector<std::string>& warnings) {
    for (const auto& w : warnings) err << "tarvo-render: warning: " << w << "\n";
}

void print_summary(std::ostream& out, const Options& o, const Plan& plan, const Summary& s) {
    // written_seconds is the length of the output; audio_seconds, from the processed frames, feeds
    // the speed figure, so 96000 processed frames at 48000 Hz in 0.1 s print 20x real time.
    const double written_seconds = static_cast<double>(s.stats.written_frames) / s.rate;
    const double audio_seconds = static_cast<double>(s.stats.processed_frames) / s.rate;
    out << "Rendered through " << plugin_label(s) << "\n";
    out << "  plug-in   " << s.plugin_path.string() << "\n";
    out << "  input     " << s.input;
    if (s.dry_path) out << ", dry copy in " << s.dry_path->string();
    out << "\n";
    out << "  audio     " << s.rate << " Hz, " << channels_name(s.in_channels) << " in, "
        << channels_name(s.out_channels) << " out";
    if (!s.layout.empty()) out << " (layout \"" << s.layout << "\")";
    out << "\n";
    out << "  tempo     " << tempo_text(o, plan, s) << "\n";
    if (o.loop) out << "  loop      " << loop_text(o, s) << "\n";
    print_settings(out, s.settings);
    print_automation(out, s);
    // The notes line appears whenever notes were given, even if the plug-in takes none.
    if (s.notes_given) out << "  notes     " << notes_text(plan, s) << "\n";
    out << "  frames    " << s.stats.processed_frames << " processed in blocks of " << o.block_frames << ", "
        << s.stats.written_frames << " written (" << fixed_text(written_seconds, 2) << " s)\n";
    out << "  latency   " << s.stats.latency << " frames (" << fixed_text(s.stats.latency / s.rate * 1000.0, 1)
        << " ms), " << (o.compensate_latency ? "compensated" : "kept in the output") << "\n";
    out << "  output    " << s.output.string() << " (" << format_name(s.format) << ")\n";
    print_level(out, s);
    if (s.state_path) out << "  state     " << s.state_path->string() << "\n";
    out << "  took      " << fixed_text(s.seconds_taken, 2) << " s ("
        << fixed_text(s.seconds_taken > 0.0 ? audio_seconds / s.seconds_taken : 0.0, 0) << "x real time)\n";
}

void print_batch_summary(std::ostream& out, const Options& o, const BatchOutcome& batch) {
    out << "Rendered " << batch.entries.size() - batch.failed() << " of " << batch.entries.size() << " files";
    // The plug-in is named only when some file rendered; if every file failed, the line leaves it
    // out.
    if (const Summary* any = batch.any_summary()) out << " through " << plugin_label(*any);
    out << " into " << batch.dir.string() << " (" << format_name(batch.format) << "), " << batch.jobs << " at a time\n";
    print_settings(out, batch.settings);
    for (const auto& e : batch.entries) {
        out << "  " << e.input << " -> ";
        if (e.summary) {
            // An entry's length here comes from its written frames, not its processed ones.
            const double audio = static_cast<double>(e.summary->stats.written_frames) / e.summary->rate;
            out << e.output.string() << ", " << fixed_text(audio, 2) << " s in "
                << fixed_text(e.summary->seconds_taken, 2) << " s\n";
        } else {
            // A failed entry prints its error in place of the output path.
            out << "failed: " << *e.error << "\n";
        }
    }
    if (o.save_state) out << "  state     " << *o.save_state << "\n";
    out << "  took      " << fixed_text(batch.seconds, 2) << " s (" << files_a_second(batch) << " files a second)\n";
}

}  // namespace tarvo_render
