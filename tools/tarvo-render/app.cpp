#include "app.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "file_roles.hpp"
#include "note_list.hpp"
#include "options.hpp"
#include "pending_file.hpp"
#include "plugin_setup.hpp"
#include "progress.hpp"
#include "render_loop.hpp"
#include "wav_io.hpp"

#ifndef TARVO_RENDER_VERSION
#define TARVO_RENDER_VERSION "unknown"
#endif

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

bool names_a_file(const std::string& argument) {
    std::error_code ec;
    return fs::is_regular_file(argument, ec);
}

// An existing file is read; anything else must be the list itself. A typo in a file name
// therefore reports both readings.
std::expected<std::vector<NoteSpan>, Stop> load_notes(const std::string& argument) {
    if (names_a_file(argument)) {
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

bool is_audio_file(const fs::path& path) { return WavReader::open(path).has_value(); }

// Every file the run touches, so that none is read and written, written twice, or replaced
// without -y. `tarvo-render mybass.wav` most likely forgot the output's name rather than
// asking for the demo over the bass, so that case gets its own words.
std::expected<void, Stop> check_files(const Options& o, const fs::path& plugin_path) {
    std::vector<FileRole> roles;
    if (o.input) roles.push_back({"the input", *o.input, false});
    if (o.notes && names_a_file(*o.notes)) roles.push_back({"the --notes file", *o.notes, false});
    if (o.load_state) roles.push_back({"the --load-state file", *o.load_state, false});
    roles.push_back({"the plug-in", plugin_path, false});
    roles.push_back({"the output", o.output, true});
    if (!o.input) roles.push_back({"the demo's dry copy", dry_path_for(o.output), true});
    if (o.save_state) roles.push_back({"the --save-state file", *o.save_state, true});

    if (auto ok = check_roles_distinct(roles); !ok) return stop(exit_usage, ok.error());
    for (const auto& role : roles) {
        if (!role.written) continue;
        auto ok = check_writable(role, o.overwrite);
        if (ok) continue;
        if (!o.input && !o.overwrite && role.path == fs::path(o.output) && is_audio_file(o.output)) {
            return stop(exit_usage, "'" + o.output + "' is an audio file that already exists. To render it, name an output "
                                    "as well: tarvo-render [options] " + o.output + " OUTPUT.wav; to render the demo over it, "
                                    "add -y (--overwrite)");
        }
        return stop(exit_usage, ok.error());
    }
    return {};
}

std::string channels_name(std::uint32_t count) {
    if (count == 1) return "mono";
    if (count == 2) return "stereo";
    return std::to_string(count) + " channels";
}

bool stderr_is_terminal(const std::ostream& err) { return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1; }

struct Input {
    std::unique_ptr<AudioSource> source;
    std::uint32_t file_channels = 0;  // the file's own, before --stereo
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
std::expected<Input, Stop> open_input(const Options& options, std::vector<std::string>& warnings) {
    Input input;
    if (!options.input) {
        if (options.stereo) warnings.push_back("--stereo changes nothing: the demo is stereo already");
        return input;
    }
    auto reader = WavReader::open(*options.input);
    if (!reader) return stop(exit_failure, reader.error());
    if (reader->channels() > 2) {
        return stop(exit_failure, "'" + *options.input + "' has " + std::to_string(reader->channels()) +
                                      " channels; only mono and stereo files are rendered");
    }
    input.file_channels = reader->channels();
    input.frames = limited(reader->frames(), options, reader->sample_rate());
    input.label = *options.input + " (" + channels_name(reader->channels());
    if (options.stereo && reader->channels() == 1) {
        input.label += ", played as stereo";
        input.source = std::make_unique<MonoAsStereo>(std::make_unique<WavReader>(std::move(*reader)));
    } else {
        if (options.stereo) warnings.push_back("--stereo changes nothing: '" + *options.input + "' is stereo already");
        input.source = std::make_unique<WavReader>(std::move(*reader));
    }
    input.label += ")";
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
    input.file_channels = 2;
    std::ostringstream label;
    label << "built-in demo, reese bass, " << song.length_beats / 4.0 << " bars";
    input.label = label.str();
    input.demo_notes = song.notes;
}

// Why a state file was refused: the plug-in only answers yes or no, so the file itself is
// looked at for the common mistakes, and anything the plug-in logged is passed on.
std::string why_state_was_refused(const fs::path& file, std::span<const std::uint8_t> bytes,
                                  const host::PluginInstance& plugin, std::size_t log_before) {
    std::string logged;
    const auto log = plugin.host().calls().log;
    for (std::size_t i = log_before; i < log.size(); ++i) logged += (logged.empty() ? "" : "; ") + log[i].text;
    std::string why;
    const std::string name = plugin.descriptor().name.empty() ? "the plug-in" : plugin.descriptor().name;
    if (bytes.empty()) {
        why = "the file is empty";
    } else if (is_audio_file(file)) {
        why = "it is an audio file, not a saved state";
    } else if (bytes.size() >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
        why = "it is a program or plug-in, not a saved state";
    } else {
        why = name + " did not accept it: it is not a state " + name + " saved, or it is damaged";
    }
    return logged.empty() ? why : why + " (the plug-in said: " + logged + ")";
}

// A setting that acts between two channels (Width, Stereo spread, Pan, Balance).
bool acts_between_channels(const AppliedSetting& s) {
    std::string name;
    for (const char c : s.name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"width", "stereo", "spread", "balance", "pan"}) {
        const auto at = name.find(word);
        if (at == std::string::npos) continue;
        const auto after = at + std::string_view(word).size();
        const bool starts_word = at == 0 || !std::isalpha(static_cast<unsigned char>(name[at - 1]));
        const bool ends_word = after == name.size() || !std::isalpha(static_cast<unsigned char>(name[after]));
        if (starts_word && ends_word) return true;
    }
    return false;
}

struct Summary {
    std::string plugin_name;
    std::string plugin_id;
    fs::path plugin_path;
    std::string input;
    std::optional<fs::path> dry_path;
    std::optional<fs::path> state_path;
    double rate = 0.0;
    std::uint32_t in_channels = 0;
    std::uint32_t out_channels = 0;
    std::string layout;
    std::vector<AppliedSetting> settings;
    bool notes_given = false;
    bool notes_taken = true;  // the plug-in has a note input
    std::size_t notes_late = 0;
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

// Only what happened: a stopped transport has no position it played from, and notes the
// plug-in never got are not counted as sent.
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
    out << "  tempo     " << plain_number(o.tempo) << " BPM, ";
    if (o.playing) {
        out << "playing from beat " << plain_number(o.position_beats) << "\n";
    } else {
        out << "transport stopped\n";
    }
    if (!s.settings.empty()) {
        out << "  settings ";
        for (std::size_t i = 0; i < s.settings.size(); ++i)
            out << (i == 0 ? " " : ", ") << s.settings[i].name << " = " << s.settings[i].text;
        out << "\n";
    }
    if (s.notes_given) {
        out << "  notes     ";
        if (!s.notes_taken) {
            out << "none sent (the plug-in takes no notes)";
        } else {
            out << s.stats.notes_sent << " sent";
            if (s.notes_late > 0) out << ", " << s.notes_late << " after the end of the input not sent";
        }
        out << "\n";
    }
    out << "  frames    " << s.stats.processed_frames << " processed in blocks of " << o.block_frames << ", "
        << s.stats.written_frames << " written (" << fixed(written_seconds, 2) << " s)\n";
    out << "  latency   " << s.stats.latency << " frames (" << fixed(s.stats.latency / s.rate * 1000.0, 1) << " ms), "
        << (s.compensated ? "compensated" : "kept in the output") << "\n";
    out << "  output    " << s.output.string() << "\n";
    if (s.state_path) out << "  state     " << s.state_path->string() << "\n";
    out << "  took      " << fixed(s.seconds_taken, 2) << " s ("
        << fixed(s.seconds_taken > 0.0 ? audio_seconds / s.seconds_taken : 0.0, 0) << "x real time)\n";
}

std::size_t notes_after(std::span<const NoteSpan> notes, double tempo, double rate, std::uint64_t frames) {
    const double frames_per_beat = 60.0 / tempo * rate;
    return static_cast<std::size_t>(std::ranges::count_if(notes, [&](const NoteSpan& n) {
        return static_cast<std::uint64_t>(std::llround(n.start_beats * frames_per_beat)) >= frames;
    }));
}

std::expected<Summary, Stop> render(const Options& o, std::ostream& err, std::vector<std::string>& warnings) {
    std::optional<std::vector<NoteSpan>> notes;
    if (o.notes) {
        auto loaded = load_notes(*o.notes);
        if (!loaded) return std::unexpected(loaded.error());
        notes = std::move(*loaded);
    }
    const auto plugin_path = resolve_plugin(o);
    if (!plugin_path) return std::unexpected(plugin_path.error());
    if (auto ok = check_files(o, *plugin_path); !ok) return std::unexpected(ok.error());
    // A stopped transport at beat 0 is the default either way; any other position was asked for.
    if (o.position_beats != 0.0 && !o.playing) {
        warnings.push_back("--position with --stopped: the transport stands still at beat " + plain_number(o.position_beats) +
                           ", and beat-locked plug-ins follow the song position only while it plays");
    }

    auto input = open_input(o, warnings);
    if (!input) return std::unexpected(input.error());

    auto plugin = open_plugin(*plugin_path, o.plugin_id);
    if (!plugin) return stop(exit_failure, plugin.error());

    if (o.load_state) {
        const auto bytes = read_file_bytes(*o.load_state);
        if (!bytes) return stop(exit_failure, bytes.error());
        const std::size_t log_before = (*plugin)->host().calls().log.size();
        if (auto ok = (*plugin)->load_state(*bytes); !ok) {
            return stop(exit_failure, "loading the state in '" + *o.load_state +
                                          "': " + why_state_was_refused(*o.load_state, *bytes, **plugin, log_before));
        }
    }
    auto applied = apply_settings(**plugin, o.settings);
    if (!applied) return stop(applied.error().user_error ? exit_usage : exit_failure, applied.error().message);

    // Written out only once the render is complete, like every other file.
    std::optional<PendingFile> state_file;
    if (o.save_state) {
        const auto bytes = (*plugin)->save_state();
        if (!bytes) return stop(exit_failure, "saving the plug-in's state: " + bytes.error());
        auto file = PendingFile::create(*o.save_state);
        if (!file) return stop(exit_failure, file.error());
        if (auto ok = file->write_all(*bytes); !ok) return stop(exit_failure, ok.error());
        state_file.emplace(std::move(*file));
    }

    if (!input->source) synthesize_demo(o, *input);
    if (!notes) notes = input->demo_notes;
    const double rate = input->source->sample_rate();

    auto session = RenderSession::start(**plugin, rate, input->source->channels(), o.block_frames);
    if (!session) return stop(exit_failure, session.error());

    if (input->file_channels == 1 && !o.stereo && session->output_channels() == 1) {
        for (const auto& s : *applied) {
            if (acts_between_channels(s) && s.value != s.info.default_value) {
                warnings.push_back("'" + s.name + "' acts between two channels and this render is mono; --stereo renders "
                                   "the mono file through the stereo layout");
                break;
            }
        }
    }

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
    summary.notes_given = o.notes.has_value();
    summary.compensated = o.compensate_latency;
    summary.output = o.output;
    if (o.save_state) summary.state_path = *o.save_state;

    if (o.notes && !notes->empty()) {
        const auto ports = (*plugin)->note_ports(true);
        summary.notes_taken = ports && !ports->empty();
        summary.notes_late = notes_after(*notes, o.tempo, rate, input->frames);
        if (summary.notes_late > 0) {
            const double end_beat = static_cast<double>(input->frames) / rate * o.tempo / 60.0;
            const bool one = summary.notes_late == 1;
            warnings.push_back(std::to_string(summary.notes_late) + (one ? " note starts" : " notes start") +
                               " at or after the end of the input (beat " +
                               plain_number(std::round(end_beat * 100.0) / 100.0) + ") and " +
                               (one ? "was" : "were") + " not sent");
        }
        if (summary.notes_taken) {
            if (auto why = notes_switched_off(**plugin)) warnings.push_back(*why);
        }
    }

    std::optional<PendingFile> dry_file;
    if (input->dry) {
        summary.dry_path = dry_path_for(o.output);
        auto file = PendingFile::create(*summary.dry_path);
        if (!file) return stop(exit_failure, file.error());
        auto writer = WavWriter::create_on(file->descriptor(), *summary.dry_path, 2, rate);
        if (!writer) return stop(exit_failure, writer.error());
        if (auto ok = write_wav(*writer, *input->dry); !ok) return stop(exit_failure, ok.error());
        dry_file.emplace(std::move(*file));
    }

    auto output_file = PendingFile::create(o.output);
    if (!output_file) return stop(exit_failure, output_file.error());
    auto writer = WavWriter::create_on(output_file->descriptor(), o.output, session->output_channels(), rate);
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
    if (!stats) return stop(exit_failure, stats.error());
    if (auto closed = writer->close(); !closed) return stop(exit_failure, closed.error());
    summary.seconds_taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    summary.stats = std::move(*stats);

    {
        // All the files appear together, or an interruption before this point left none.
        const SignalsHeld held;
        for (auto* file : {state_file ? &*state_file : nullptr, dry_file ? &*dry_file : nullptr, &*output_file}) {
            if (file == nullptr) continue;
            if (auto ok = file->commit(o.overwrite); !ok) return stop(exit_failure, ok.error());
        }
    }
    return summary;
}

int print_version(const Options& options, std::ostream& out, std::ostream& err) {
    out << "tarvo-render " << TARVO_RENDER_VERSION << "\n";
    const auto path = resolve_plugin(options);
    if (!path) {
        err << "tarvo-render: " << path.error().message << "\n";
        return path.error().code;
    }
    const auto plugin = open_plugin(*path, options.plugin_id);
    if (!plugin) {
        err << "tarvo-render: " << plugin.error() << "\n";
        return exit_failure;
    }
    const auto& d = (*plugin)->descriptor();
    out << "plug-in      " << d.name << " " << (d.version.empty() ? "(no version given)" : d.version) << " (" << d.id
        << ") from " << path->string() << "\n";
    return exit_ok;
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
    if (options->version) return print_version(*options, out, err);

    const InterruptCleanup cleanup;
    std::vector<std::string> warnings;
    const auto summary = render(*options, err, warnings);
    if (!summary) {
        err << "tarvo-render: " << summary.error().message << "\n";
        return summary.error().code;
    }
    for (const auto& w : warnings) err << "tarvo-render: warning: " << w << "\n";
    for (const auto& w : summary->stats.warnings) err << "tarvo-render: warning: " << w << "\n";
    print_summary(out, *options, *summary);
    return exit_ok;
}

int run(std::span<const std::string> args) { return run(args, std::cout, std::cerr); }

}  // namespace tarvo_render
