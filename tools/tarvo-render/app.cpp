#include "app.hpp"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "audio_stream.hpp"
#include "demo_synth.hpp"
#include "file_bytes.hpp"
#include "note_list.hpp"
#include "options.hpp"
#include "plugin_setup.hpp"
#include "progress.hpp"
#include "render_loop.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

struct Stop {
    int code;
    std::string message;
};

std::unexpected<Stop> stop(int code, std::string message) { return std::unexpected(Stop{code, std::move(message)}); }

fs::path dry_path_for(const fs::path& output) {
    fs::path dry = output;
    dry.replace_filename(output.stem().string() + "-dry.wav");
    return dry;
}

std::expected<fs::path, Stop> resolve_plugin(const Options& options) {
    if (options.plugin_path) return fs::path(*options.plugin_path);
    std::vector<fs::path> candidates;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        candidates.push_back(fs::path(home) / ".clap" / "Tarvo.clap");
    }
#ifdef TARVO_BUILD_CLAP_PATH
    candidates.emplace_back(TARVO_BUILD_CLAP_PATH);
#endif
    std::string tried;
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec)) return c;
        tried += "\n  " + c.string();
    }
    return stop(exit_failure, "no --plugin given and no Tarvo.clap found; looked for:" + tried);
}

// An existing file is read; anything else must be the list itself. A typo in a file name
// therefore reports both readings.
std::expected<std::vector<NoteSpan>, Stop> load_notes(const std::string& argument) {
    std::error_code ec;
    if (fs::is_regular_file(argument, ec)) {
        const auto bytes = read_file_bytes(argument);
        if (!bytes) return stop(exit_failure, bytes.error());
        const std::string text(bytes->begin(), bytes->end());
        auto notes = parse_note_list(text);
        if (!notes) return stop(exit_usage, "--notes '" + argument + "': " + notes.error());
        return *notes;
    }
    auto notes = parse_note_list(argument);
    if (!notes) return stop(exit_usage, "--notes: no file '" + argument + "', and as a note list: " + notes.error());
    return *notes;
}

std::string channels_name(std::uint32_t count) {
    if (count == 1) return "mono";
    if (count == 2) return "stereo";
    return std::to_string(count) + " channels";
}

bool stderr_is_terminal(const std::ostream& err) { return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1; }

struct Input {
    std::unique_ptr<AudioSource> source;
    std::uint64_t frames = 0;
    std::string label;
    std::optional<Channels> dry;  // the demo, to be written beside the output
    std::vector<NoteSpan> demo_notes;
};

std::uint64_t limited(std::uint64_t frames, const Options& options, double rate) {
    if (!options.duration_seconds) return frames;
    return std::min(frames, static_cast<std::uint64_t>(std::ceil(*options.duration_seconds * rate)));
}

// A file is opened (and so checked) first; the demo is only synthesised once the plug-in
// has accepted every setting, so a mistyped --set fails at once.
std::expected<Input, Stop> open_input(const Options& options) {
    Input input;
    if (!options.input) return input;
    auto reader = WavReader::open(*options.input);
    if (!reader) return stop(exit_failure, reader.error());
    if (reader->channels() > 2) {
        return stop(exit_failure, "'" + *options.input + "' has " + std::to_string(reader->channels()) +
                                      " channels; only mono and stereo files are rendered");
    }
    input.frames = limited(reader->frames(), options, reader->sample_rate());
    input.label = *options.input + " (" + channels_name(reader->channels()) + ")";
    input.source = std::make_unique<WavReader>(std::move(*reader));
    return input;
}

void synthesize_demo(const Options& options, Input& input) {
    const DemoSong song = demo_song();
    const double rate = options.demo_rate;
    input.frames = limited(static_cast<std::uint64_t>(std::ceil(song.length_beats * 60.0 / options.tempo * rate)), options, rate);
    std::vector<float> mono = synthesize_reese(song.notes, options.tempo, rate, input.frames);
    // Stereo, so the plug-in runs in its usual layout and a stereo width is heard.
    input.dry = Channels{mono, mono};
    input.source = std::make_unique<MemorySource>(*input.dry, rate);
    std::ostringstream label;
    label << "built-in demo, reese bass, " << song.length_beats / 4.0 << " bars";
    input.label = label.str();
    input.demo_notes = song.notes;
}

struct Summary {
    std::string plugin_name;
    std::string plugin_id;
    fs::path plugin_path;
    std::string input;
    std::optional<fs::path> dry_path;
    double rate = 0.0;
    std::uint32_t in_channels = 0;
    std::uint32_t out_channels = 0;
    std::string layout;
    std::vector<AppliedSetting> settings;
    std::size_t note_count = 0;
    RenderStats stats;
    bool compensated = true;
    fs::path output;
    double seconds_taken = 0.0;
};

std::string fixed(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

void print_summary(std::ostream& out, const Options& o, const Summary& s) {
    const double written_seconds = static_cast<double>(s.stats.written_frames) / s.rate;
    const double audio_seconds = static_cast<double>(s.stats.processed_frames) / s.rate;
    out << "Rendered through " << s.plugin_name << " (" << s.plugin_id << ")\n";
    out << "  plug-in   " << s.plugin_path.string() << "\n";
    out << "  input     " << s.input;
    if (s.dry_path) out << ", dry copy in " << s.dry_path->string();
    out << "\n";
    out << "  audio     " << s.rate << " Hz, " << channels_name(s.in_channels) << " in, " << channels_name(s.out_channels)
        << " out";
    if (!s.layout.empty()) out << " (layout \"" << s.layout << "\")";
    out << "\n";
    out << "  tempo     " << o.tempo << " BPM from beat " << o.position_beats << ", "
        << (o.playing ? "playing" : "stopped") << "\n";
    if (!s.settings.empty()) {
        out << "  settings ";
        for (std::size_t i = 0; i < s.settings.size(); ++i)
            out << (i == 0 ? " " : ", ") << s.settings[i].name << " = " << s.settings[i].text;
        out << "\n";
    }
    if (s.note_count > 0) out << "  notes     " << s.note_count << "\n";
    out << "  frames    " << s.stats.processed_frames << " processed in blocks of " << o.block_frames << ", "
        << s.stats.written_frames << " written (" << fixed(written_seconds, 2) << " s)\n";
    out << "  latency   " << s.stats.latency << " frames (" << fixed(s.stats.latency / s.rate * 1000.0, 1) << " ms), "
        << (s.compensated ? "compensated" : "kept in the output") << "\n";
    out << "  output    " << s.output.string() << "\n";
    out << "  took      " << fixed(s.seconds_taken, 2) << " s ("
        << fixed(s.seconds_taken > 0.0 ? audio_seconds / s.seconds_taken : 0.0, 0) << "x real time)\n";
}

std::expected<Summary, Stop> render(const Options& o, std::ostream& err) {
    // The parser caught the same spelling; this catches another spelling of the same file.
    if (std::error_code ec; o.input && fs::equivalent(*o.input, o.output, ec)) {
        return stop(exit_usage, "the output would overwrite the input");
    }
    std::optional<std::vector<NoteSpan>> notes;
    if (o.notes) {
        auto loaded = load_notes(*o.notes);
        if (!loaded) return std::unexpected(loaded.error());
        notes = std::move(*loaded);
    }

    auto input = open_input(o);
    if (!input) return std::unexpected(input.error());

    const auto plugin_path = resolve_plugin(o);
    if (!plugin_path) return std::unexpected(plugin_path.error());
    auto plugin = open_plugin(*plugin_path, o.plugin_id);
    if (!plugin) return stop(exit_failure, plugin.error());

    if (o.load_state) {
        const auto bytes = read_file_bytes(*o.load_state);
        if (!bytes) return stop(exit_failure, bytes.error());
        if (auto ok = (*plugin)->load_state(*bytes); !ok) {
            return stop(exit_failure, "loading the state in '" + *o.load_state + "': " + ok.error());
        }
    }
    auto applied = apply_settings(**plugin, o.settings);
    if (!applied) return stop(applied.error().user_error ? exit_usage : exit_failure, applied.error().message);
    if (o.save_state) {
        const auto bytes = (*plugin)->save_state();
        if (!bytes) return stop(exit_failure, "saving the plug-in's state: " + bytes.error());
        if (auto ok = write_file_bytes(*o.save_state, *bytes); !ok) return stop(exit_failure, ok.error());
    }

    if (!input->source) synthesize_demo(o, *input);
    if (!notes) notes = input->demo_notes;
    const double rate = input->source->sample_rate();

    auto session = RenderSession::start(**plugin, rate, input->source->channels(), o.block_frames);
    if (!session) return stop(exit_failure, session.error());

    Summary summary;
    const auto& descriptor = (*plugin)->descriptor();
    summary.plugin_name = descriptor.name + (descriptor.version.empty() ? "" : " " + descriptor.version);
    summary.plugin_id = descriptor.id;
    summary.plugin_path = *plugin_path;
    summary.input = input->label;
    if (o.duration_seconds) summary.input += ", the first " + fixed(static_cast<double>(input->frames) / rate, 2) + " s";
    summary.rate = rate;
    summary.in_channels = input->source->channels();
    summary.out_channels = session->output_channels();
    summary.layout = session->selected_layout();
    summary.settings = std::move(*applied);
    summary.note_count = o.notes ? notes->size() : 0;
    summary.compensated = o.compensate_latency;
    summary.output = o.output;

    if (input->dry) {
        summary.dry_path = dry_path_for(o.output);
        if (auto ok = write_wav_file(*summary.dry_path, *input->dry, rate); !ok) return stop(exit_failure, ok.error());
    }

    auto writer = WavWriter::create(o.output, session->output_channels(), rate);
    if (!writer) return stop(exit_failure, writer.error());

    const auto scheduled = schedule_notes(*notes, o.tempo, rate, input->frames);
    RenderJob job;
    job.input_frames = input->frames;
    job.tail_seconds = o.tail_seconds;
    job.compensate_latency = o.compensate_latency;
    job.transport = {o.tempo, o.position_beats, o.playing};
    job.notes = scheduled;
    job.notes_requested = o.notes.has_value();

    ProgressDisplay progress(err, stderr_is_terminal(err) && static_cast<double>(input->frames) / rate > 2.0);
    const auto started = std::chrono::steady_clock::now();
    auto stats = session->run(*input->source, *writer, job,
                              [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
    progress.finish();
    auto closed = stats ? writer->close() : std::expected<void, std::string>{};
    if (!stats || !closed) {
        (void)writer->close();
        std::error_code ec;
        fs::remove(o.output, ec);  // a half-written file would pass for a finished render
        return stop(exit_failure, !stats ? stats.error() : closed.error());
    }
    summary.seconds_taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    summary.stats = std::move(*stats);
    return summary;
}

}  // namespace

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    const auto options = parse_options(args);
    if (!options) {
        err << "tarvo-render: " << options.error() << "\nTry 'tarvo-render --help'.\n";
        return exit_usage;
    }
    if (options->help) {
        out << usage_text();
        return exit_ok;
    }
    const auto summary = render(*options, err);
    if (!summary) {
        err << "tarvo-render: " << summary.error().message << "\n";
        return summary.error().code;
    }
    for (const auto& w : summary->stats.warnings) err << "tarvo-render: warning: " << w << "\n";
    print_summary(out, *options, *summary);
    return exit_ok;
}

int run(std::span<const std::string> args) { return run(args, std::cout, std::cerr); }

}  // namespace tarvo_render
