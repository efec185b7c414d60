#include "app.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "audio_stream.hpp"
#include "automation.hpp"
#include "declared_length.hpp"
#include "demo_synth.hpp"
#include "file_bytes.hpp"
#include "file_roles.hpp"
#include "level_meter.hpp"
#include "midi_notes.hpp"
#include "note_list.hpp"
#include "options.hpp"
#include "pending_file.hpp"
#include <host/plugin_library.hpp>
#include "plugin_setup.hpp"
#include "progress.hpp"
#include "quoted_text.hpp"
#include "render_loop.hpp"
#include "song_events.hpp"
#include "timeline.hpp"
#include "wav_io.hpp"

#ifndef TARVO_RENDER_VERSION
#define TARVO_RENDER_VERSION "unknown"
#endif

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Stop {
    int code;
    std::string message;
};

std::unexpected<Stop> stop(int code, std::string message) { return std::unexpected(Stop{code, std::move(message)}); }

std::string fixed(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

fs::path dry_path_for(const fs::path& output) {
    fs::path dry = output;
    dry.replace_filename(output.stem().string() + "-dry" + output.extension().string());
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

bool is_audio_file(const fs::path& path) { return WavReader::open(path).has_value(); }

// A text option that names a file or is the text itself. An existing file is read;
// anything else must be the text. A typo in a file name therefore reports both readings.
struct TextArgument {
    std::string text;
    std::optional<fs::path> file;
};

std::expected<TextArgument, Stop> read_text_argument(const std::string& argument) {
    if (!names_a_file(argument)) return TextArgument{argument, std::nullopt};
    const auto bytes = read_file_bytes(argument);
    if (!bytes) return stop(exit_failure, bytes.error());
    return TextArgument{std::string(bytes->begin(), bytes->end()), fs::path(argument)};
}

std::string as_read(const std::string& option, const TextArgument& argument, const std::string& what,
                    const std::string& why) {
    if (argument.file) return option + " '" + argument.file->string() + "': " + why;
    return option + ": no file " + quoted_text(argument.text) + ", and as " + what + ": " + why;
}

// A file of text holds no NUL and no control characters but tabs and line ends; one that
// does is named as what it is rather than parsed, so no line of its bytes reaches a message.
std::expected<void, Stop> holds_text(const std::string& option, const TextArgument& argument, const std::string& what) {
    if (!argument.file) return {};
    const bool binary = std::ranges::any_of(argument.text, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || b == 0x7f;
    });
    if (!binary) return {};
    const std::string is = is_audio_file(*argument.file) ? "is an audio file" : "holds binary data";
    return stop(exit_usage, option + " '" + argument.file->string() + "' " + is + ", not " + what);
}

// Everything a run reads once and every file shares.
struct Plan {
    fs::path plugin_path;
    std::optional<std::vector<NoteSpan>> notes;  // the user's, on the song; none: the demo's, if any
    std::string notes_from;                      // "a MIDI file, channel 2", for the summary
    std::size_t notes_other_channels = 0;
    std::vector<AutomationLine> automation;
    TempoMap tempo_map{default_tempo};
    std::string tempo_from;            // where the tempo changes came from, if any
    std::vector<FileRole> read_files;  // note, automation and tempo files, for the role checks
};

std::expected<void, Stop> load_notes(const Options& o, Plan& plan, std::vector<TempoStep>& midi_tempo) {
    if (!o.notes) return {};
    const auto argument = read_text_argument(*o.notes);
    if (!argument) return std::unexpected(argument.error());
    if (argument->file) plan.read_files.push_back({"the --notes file", *argument->file, false});
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(argument->text.data()),
                                              argument->text.size());
    std::string extension = argument->file ? argument->file->extension().string() : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool midi_named = extension == ".mid" || extension == ".midi" || extension == ".smf";
    if (argument->file && (looks_like_midi(bytes) || midi_named)) {
        const auto song = read_midi_file(bytes);
        if (!song) return stop(exit_usage, "--notes '" + argument->file->string() + "': " + song.error());
        auto converted = midi_for_render(*song, o.midi_channel);
        if (!converted) return stop(exit_usage, "--notes '" + argument->file->string() + "': " + converted.error());
        plan.notes = std::move(converted->notes);
        plan.notes_other_channels = converted->other_channels;
        plan.notes_from = "a MIDI file" + (o.midi_channel ? ", channel " + std::to_string(*o.midi_channel) : "");
        midi_tempo = std::move(converted->tempo);
        return {};
    }
    if (o.midi_channel) return stop(exit_usage, "--midi-channel: the --notes are a note list, not a MIDI file");
    if (auto ok = holds_text("--notes", *argument, "a MIDI file or a note list"); !ok) return ok;
    auto notes = parse_note_list(argument->text);
    if (!notes) return stop(exit_usage, as_read("--notes", *argument, "a note list", notes.error()));
    plan.notes = std::move(*notes);
    return {};
}

std::expected<Plan, Stop> make_plan(const Options& o) {
    Plan plan;
    std::vector<TempoStep> midi_tempo;
    if (auto ok = load_notes(o, plan, midi_tempo); !ok) return std::unexpected(ok.error());

    for (const std::string& a : o.automation) {
        const auto argument = read_text_argument(a);
        if (!argument) return std::unexpected(argument.error());
        if (argument->file) plan.read_files.push_back({"the --automation file", *argument->file, false});
        if (auto ok = holds_text("--automation", *argument, "automation"); !ok) return std::unexpected(ok.error());
        auto lines = parse_automation(argument->text);
        if (!lines) return stop(exit_usage, as_read("--automation", *argument, "automation", lines.error()));
        // With several --automation files, a refusal must say which one its line is in.
        for (auto& line : *lines)
            if (argument->file) line.where = "'" + argument->file->string() + "' " + line.where;
        plan.automation.insert(plan.automation.end(), lines->begin(), lines->end());
    }

    if (o.tempo_map) {
        const auto argument = read_text_argument(*o.tempo_map);
        if (!argument) return std::unexpected(argument.error());
        if (argument->file) plan.read_files.push_back({"the --tempo-map file", *argument->file, false});
        if (auto ok = holds_text("--tempo-map", *argument, "a tempo map"); !ok) return std::unexpected(ok.error());
        auto steps = parse_tempo_map(argument->text);
        if (!steps) return stop(exit_usage, as_read("--tempo-map", *argument, "a tempo map", steps.error()));
        plan.tempo_map = TempoMap(start_tempo(o), std::move(*steps));
        plan.tempo_from = "--tempo-map";
    } else if (!midi_tempo.empty() && !o.tempo) {
        plan.tempo_map = TempoMap(default_tempo, std::move(midi_tempo));
        plan.tempo_from = "the MIDI file";
    } else {
        plan.tempo_map = TempoMap(start_tempo(o));
    }

    const auto plugin_path = resolve_plugin(o);
    if (!plugin_path) return std::unexpected(plugin_path.error());
    plan.plugin_path = *plugin_path;
    return plan;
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
    std::optional<std::string> file;
    std::uint64_t frames_declared = 0;  // by the file's header, when it promises more than it holds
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
std::expected<Input, Stop> open_input(const std::optional<std::string>& file, const Options& options,
                                      std::vector<std::string>& warnings) {
    Input input;
    if (!file) {
        if (options.stereo) warnings.push_back("--stereo changes nothing: the demo is stereo already");
        return input;
    }
    auto reader = WavReader::open(*file);
    if (!reader) return stop(exit_failure, reader.error());
    if (reader->channels() > 2) {
        return stop(exit_failure, "'" + *file + "' has " + std::to_string(reader->channels()) +
                                      " channels; only mono and stereo files are rendered");
    }
    if (options.demo_rate) {
        warnings.push_back("--rate " + plain_number(*options.demo_rate) + " is the demo's rate and was not used: '" +
                           *file + "' renders at its own rate, " + plain_number(reader->sample_rate()) + " Hz");
    }
    input.file_channels = reader->channels();
    input.frames = limited(reader->frames(), options, reader->sample_rate());
    input.file = *file;
    if (const auto declared = declared_frames(*file); declared && *declared > reader->frames())
        input.frames_declared = *declared;
    input.label = *file + " (" + channels_name(reader->channels());
    if (options.stereo && reader->channels() == 1) {
        input.label += ", played as stereo";
        input.source = std::make_unique<MonoAsStereo>(std::make_unique<WavReader>(std::move(*reader)));
    } else {
        if (options.stereo) warnings.push_back("--stereo changes nothing: '" + *file + "' is stereo already");
        input.source = std::make_unique<WavReader>(std::move(*reader));
    }
    input.label += ")";
    return input;
}

void synthesize_demo(const Options& options, Input& input) {
    const DemoSong song = demo_song();
    const double rate = options.demo_rate.value_or(default_demo_rate);
    const double tempo = start_tempo(options);
    input.frames =
        limited(static_cast<std::uint64_t>(std::ceil(song.length_beats * 60.0 / tempo * rate)), options, rate);
    std::vector<float> mono = synthesize_bass(song.notes, tempo, rate, input.frames);
    // Stereo, so the plug-in runs in its usual layout and a stereo width is heard.
    input.dry = Channels{mono, mono};
    input.source = std::make_unique<MemorySource>(*input.dry, rate);
    input.file_channels = 2;
    std::ostringstream label;
    label << "built-in demo, " << song.sound << ", " << song.length_beats / 4.0 << " bars";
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

// A parameter that acts between two channels (Width, Stereo spread, Pan, Balance).
bool acts_between_channels(std::string_view display_name) {
    std::string name;
    for (const char c : display_name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

// One plug-in instance with the state, the settings and the automation in place.
struct Prepared {
    std::unique_ptr<host::PluginInstance> plugin;
    std::vector<AppliedSetting> settings;
    std::vector<ParamAutomation> automation;
    // Texts the plug-in took only in another spelling, for the user to hear of once.
    std::vector<std::string> respelled;
};

std::expected<Prepared, Stop> prepare_plugin(const std::shared_ptr<const host::PluginLibrary>& library,
                                             const std::string& plugin_id, const Options& o, const Plan& plan,
                                             const std::optional<std::vector<std::uint8_t>>& state) {
    auto plugin = host::PluginInstance::create(library, plugin_id);
    if (!plugin) return stop(exit_failure, plugin.error());
    Prepared p;
    p.plugin = std::move(*plugin);
    host::PluginInstance& instance = *p.plugin;

    if (state) {
        const std::size_t log_before = instance.host().calls().log.size();
        if (auto ok = instance.load_state(*state); !ok) {
            return stop(exit_failure, "loading the state in '" + *o.load_state +
                                          "': " + why_state_was_refused(*o.load_state, *state, instance, log_before));
        }
    }
    auto applied = apply_settings(instance, o.settings);
    if (!applied) return stop(applied.error().user_error ? exit_usage : exit_failure, applied.error().message);
    p.settings = std::move(*applied);
    for (const auto& setting : p.settings) {
        if (!setting.read_as.empty())
            p.respelled.push_back("--set " + setting.typed + ": read as '" + setting.read_as + "'");
    }

    if (!plan.automation.empty()) {
        const auto params = instance.params();
        if (!params) return stop(exit_failure, params.error());
        const AutomationTarget target{
            *params,
            [&instance](const host::ParamInfo& info) {
                return ParamTexts{
                    [&instance, id = info.id](double value) -> std::optional<std::string> {
                        auto text = instance.value_to_text(id, value);
                        return text ? std::optional(std::move(*text)) : std::nullopt;
                    },
                    [&instance, id = info.id](std::string_view text) -> std::optional<double> {
                        const auto value = instance.text_to_value(id, text);
                        return value ? std::optional(*value) : std::nullopt;
                    },
                };
            },
            [&instance](const host::ParamInfo& info) -> std::optional<double> {
                const auto value = instance.param_value(info.id);
                return value ? std::optional(*value) : std::nullopt;
            },
        };
        auto automation = resolve_automation(plan.automation, target, &p.respelled);
        if (!automation) return stop(exit_usage, automation.error());
        p.automation = std::move(*automation);
    }
    return p;
}

struct Summary {
    std::string plugin_name;
    std::string plugin_id;
    std::string plugin_version;
    fs::path plugin_path;
    std::string input;
    std::optional<fs::path> input_path;
    std::optional<fs::path> dry_path;
    std::optional<fs::path> state_path;
    double rate = 0.0;
    std::uint32_t in_channels = 0;
    std::uint32_t out_channels = 0;
    std::string layout;
    std::vector<AppliedSetting> settings;
    std::vector<std::pair<std::string, std::size_t>> automated;  // parameter, points
    bool notes_given = false;
    bool notes_taken = true;  // the plug-in has a note input
    std::size_t notes_late = 0;
    std::size_t notes_early = 0;
    double start_tempo = default_tempo;
    double end_beat = 0.0;  // the song position where the input ends
    std::size_t jumps = 0;
    Timeline::LoopPlayed loop_played;
    RenderStats stats;
    OutputFormat format;
    fs::path output;
    float peak = 0.0f;  // of the output, before its format's clipping
    std::uint64_t beyond_full_scale = 0;
    double seconds_taken = 0.0;
};

std::string plugin_label(const Summary& s) {
    return s.plugin_name + (s.plugin_version.empty() ? "" : " " + s.plugin_version) + " (" + s.plugin_id + ")";
}

// Tempos to a hundredth of a BPM: a MIDI file's microseconds per beat turn 104 BPM into
// 104.00001386666851.
std::string bpm_text(double bpm) { return plain_number(std::round(bpm * 100.0) / 100.0) + " BPM"; }

std::string tempo_text(const Options& o, const Plan& plan, const Summary& s) {
    std::string text = bpm_text(s.start_tempo) + ", ";
    if (!o.playing) return text + "transport stopped";
    text += "playing from beat " + plain_number(o.position_beats);
    const auto& steps = plan.tempo_map.steps();
    std::size_t listed = 0;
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
    if (!s.notes_taken) return "none sent (the plug-in takes no notes)";
    std::string text = std::to_string(s.stats.notes_sent) + " sent";
    if (s.notes_late > 0) text += ", " + std::to_string(s.notes_late) + " after the end of the input not sent";
    if (s.notes_early > 0) text += ", " + std::to_string(s.notes_early) + " before the starting position not sent";
    if (!plan.notes_from.empty()) {
        text += " (from " + plan.notes_from;
        if (plan.notes_other_channels > 0)
            text += "; " + std::to_string(plan.notes_other_channels) + " on other channels left out";
        text += ")";
    }
    return text;
}

// Only what happened: a stopped transport has no position it played from, and notes the
// plug-in never got are not counted as sent.
void print_summary(std::ostream& out, const Options& o, const Plan& plan, const Summary& s) {
    const double written_seconds = static_cast<double>(s.stats.written_frames) / s.rate;
    const double audio_seconds = static_cast<double>(s.stats.processed_frames) / s.rate;
    out << "Rendered through " << s.plugin_name << (s.plugin_version.empty() ? "" : " " + s.plugin_version) << " ("
        << s.plugin_id << ")\n";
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
    if (!s.settings.empty()) {
        out << "  settings ";
        for (std::size_t i = 0; i < s.settings.size(); ++i)
            out << (i == 0 ? " " : ", ") << s.settings[i].name << " = " << s.settings[i].text;
        out << "\n";
    }
    if (!s.automated.empty()) {
        out << "  automation";
        for (std::size_t i = 0; i < s.automated.size(); ++i) {
            out << (i == 0 ? " " : ", ") << s.automated[i].first << " (" << s.automated[i].second
                << (s.automated[i].second == 1 ? " point)" : " points)");
        }
        out << ", " << s.stats.param_events_sent << " values sent\n";
    }
    if (s.notes_given) out << "  notes     " << notes_text(plan, s) << "\n";
    out << "  frames    " << s.stats.processed_frames << " processed in blocks of " << o.block_frames << ", "
        << s.stats.written_frames << " written (" << fixed(written_seconds, 2) << " s)\n";
    out << "  latency   " << s.stats.latency << " frames (" << fixed(s.stats.latency / s.rate * 1000.0, 1) << " ms), "
        << (o.compensate_latency ? "compensated" : "kept in the output") << "\n";
    out << "  output    " << s.output.string() << " (" << format_name(s.format) << ")\n";
    out << "  peak      ";
    if (const auto peak = peak_dbfs_text(s.peak)) {
        out << *peak << " dBFS";
        if (s.beyond_full_scale > 0) out << ", " << s.beyond_full_scale << " samples beyond full scale";
    } else {
        out << "silence";
    }
    out << "\n";
    if (s.state_path) out << "  state     " << s.state_path->string() << "\n";
    out << "  took      " << fixed(s.seconds_taken, 2) << " s ("
        << fixed(s.seconds_taken > 0.0 ? audio_seconds / s.seconds_taken : 0.0, 0) << "x real time)\n";
}

Json settings_json(const std::vector<AppliedSetting>& settings) {
    Json list = Json::array();
    for (const auto& s : settings) list.push_back({{"name", s.name}, {"text", s.text}, {"value", s.value}});
    return list;
}

Json transport_json(const Options& o, const Plan& plan, const Summary* s) {
    Json tempo_map = Json::array();
    for (const TempoStep& step : plan.tempo_map.steps()) tempo_map.push_back({{"beat", step.beat}, {"bpm", step.bpm}});
    Json j = {{"tempo", s ? s->start_tempo : plan.tempo_map.tempo_at(o.position_beats)},
              {"tempo_map", tempo_map},
              {"tempo_from", plan.tempo_from.empty() ? Json(nullptr) : Json(plan.tempo_from)},
              {"playing", o.playing},
              {"position_beats", o.position_beats}};
    if (o.loop) {
        j["loop"] = {{"start_beats", o.loop->start},
                     {"end_beats", o.loop->end},
                     {"times", o.loop->times ? Json(*o.loop->times) : Json(nullptr)}};
        if (s) {
            j["loop"]["jumps"] = s->jumps;
            j["loop"]["played"] = s->loop_played.whole;
            j["loop"]["cut_short"] = s->loop_played.cut_short;
        }
    }
    return j;
}

// The record of one rendered file, for --json (alone, or as an entry of a batch).
Json file_json(const Options& o, const Plan& plan, const Summary& s, const std::vector<std::string>& warnings) {
    const double audio_seconds = static_cast<double>(s.stats.processed_frames) / s.rate;
    Json automation = Json::array();
    for (const auto& [name, points] : s.automated) automation.push_back({{"parameter", name}, {"points", points}});
    Json j = {
        {"ok", true},
        {"input", s.input_path ? Json(s.input_path->string()) : Json(nullptr)},
        {"input_description", s.input},
        {"output", s.output.string()},
        {"format", format_name(s.format)},
        {"dry_copy", s.dry_path ? Json(s.dry_path->string()) : Json(nullptr)},
        {"state", s.state_path ? Json(s.state_path->string()) : Json(nullptr)},
        {"sample_rate", s.rate},
        {"channels", {{"in", s.in_channels}, {"out", s.out_channels}}},
        {"layout", s.layout.empty() ? Json(nullptr) : Json(s.layout)},
        {"transport", transport_json(o, plan, &s)},
        {"settings", settings_json(s.settings)},
        {"automation", {{"parameters", automation}, {"values_sent", s.stats.param_events_sent}}},
        {"notes",
         {{"given", s.notes_given},
          {"taken", s.notes_taken},
          {"sent", s.stats.notes_sent},
          {"after_input_end", s.notes_late},
          {"before_start", s.notes_early},
          {"other_channels", plan.notes_other_channels}}},
        {"transport_events", s.stats.transport_events_sent},
        {"frames",
         {{"processed", s.stats.processed_frames}, {"written", s.stats.written_frames}, {"block", o.block_frames}}},
        {"latency", {{"frames", s.stats.latency}, {"compensated", o.compensate_latency}}},
        {"level",
         {{"peak_dbfs", s.peak > 0.0f ? Json(20.0 * std::log10(static_cast<double>(s.peak))) : Json(nullptr)},
          {"samples_beyond_full_scale", s.beyond_full_scale}}},
        {"seconds", s.seconds_taken},
        {"realtime_factor", s.seconds_taken > 0.0 ? audio_seconds / s.seconds_taken : 0.0},
        {"warnings", warnings},
    };
    return j;
}

Json plugin_json(const Summary& s) {
    return {
        {"name", s.plugin_name}, {"id", s.plugin_id}, {"version", s.plugin_version}, {"path", s.plugin_path.string()}};
}

// A file that holds less than its header declares plays only what it holds: libsndfile
// stops at the end of a WAV's or AIFF's data, and a short FLAC's reads come up empty.
std::optional<std::string> cut_short(const Input& input, const Options& o, double rate) {
    if (!input.file) return std::nullopt;
    const auto seconds = [&](std::uint64_t frames) { return fixed(static_cast<double>(frames) / rate, 2) + " s"; };
    const std::string what =
        "'" + *input.file + "' holds less audio than its header declares (the file looks cut short): ";
    if (const std::uint64_t missing = input.source->frames_missing(); missing > 0) {
        return what + seconds(input.frames - missing) + " of " + seconds(input.frames) +
               " could be read, and the rest was rendered as silence";
    }
    if (input.frames_declared > 0 && limited(input.frames_declared, o, rate) > input.frames) {
        return what + seconds(input.frames) + " of " + seconds(input.frames_declared) +
               " could be read, and the render ends there";
    }
    return std::nullopt;
}

// One file through its own plug-in instance: the session, the song's events, the output
// written under a temporary name. Nothing is committed here: the caller puts the files in
// place together.
struct Rendered {
    Summary summary;
    std::optional<PendingFile> dry;
    std::optional<PendingFile> output;
};

struct FileTask {
    Input input;
    fs::path output;
    OutputFormat format;
};

std::expected<Rendered, Stop> render_file(const Options& o, const Plan& plan, Prepared& prepared, FileTask task,
                                          const ProgressFn& progress, std::vector<std::string>& warnings) {
    host::PluginInstance& plugin = *prepared.plugin;
    Input& input = task.input;
    const double rate = input.source->sample_rate();

    auto session = RenderSession::start(plugin, rate, input.source->channels(), o.block_frames);
    if (!session) return stop(exit_failure, session.error());

    if (input.file_channels == 1 && !o.stereo && session->output_channels() == 1) {
        std::optional<std::string> unheard;
        for (const auto& s : prepared.settings)
            if (!unheard && acts_between_channels(s.name) && s.value != s.info.default_value) unheard = s.name;
        for (const auto& a : prepared.automation)
            if (!unheard && acts_between_channels(a.info.name)) unheard = a.info.name;
        if (unheard) {
            warnings.push_back("'" + *unheard +
                               "' acts between two channels and this render is mono; --stereo renders "
                               "the mono file through the stereo layout");
        }
    }

    Rendered r;
    Summary& summary = r.summary;
    const auto& descriptor = plugin.descriptor();
    summary.plugin_name = descriptor.name;
    summary.plugin_version = descriptor.version;
    summary.plugin_id = descriptor.id;
    summary.plugin_path = plan.plugin_path;
    summary.input = input.label;
    if (o.duration_seconds) summary.input += ", the first " + fixed(static_cast<double>(input.frames) / rate, 2) + " s";
    summary.rate = rate;
    summary.in_channels = input.source->channels();
    summary.out_channels = session->output_channels();
    summary.layout = session->selected_layout();
    summary.settings = prepared.settings;
    for (const auto& a : prepared.automation) summary.automated.emplace_back(a.info.name, a.points.size());
    summary.notes_given = o.notes.has_value();
    summary.output = task.output;
    summary.format = task.format;

    const std::uint64_t total = input.frames + session->padding(o.tail_seconds);
    const Timeline timeline(plan.tempo_map, o.position_beats, o.playing, o.loop, rate, total);
    summary.start_tempo = plan.tempo_map.tempo_at(o.position_beats);
    summary.end_beat = timeline.beat_at(input.frames);
    summary.jumps = timeline.jumps();
    summary.loop_played = timeline.loop_played();
    if (o.loop && timeline.jumps() == 0 && o.loop->times.value_or(2) > 1) {
        warnings.push_back(o.position_beats >= o.loop->end
                               ? "--loop: the song starts at beat " + plain_number(o.position_beats) +
                                     ", after the loop's end, so it never loops"
                               : "--loop: the render ends before the song reaches the loop's end (beat " +
                                     plain_number(o.loop->end) + "), so it never loops");
    }

    const std::vector<NoteSpan> no_notes;
    const auto& song_notes = plan.notes ? *plan.notes : no_notes;
    SongSchedule schedule = schedule_song(timeline, song_notes, input.frames, prepared.automation);
    if (!plan.notes) {
        // The demo's notes belong to its audio, which plays at one tempo from frame 0.
        add_notes(schedule, schedule_notes(input.demo_notes, start_tempo(o), rate, input.frames));
    }

    if (plan.notes && !plan.notes->empty()) {
        const auto ports = plugin.note_ports(true);
        summary.notes_taken = ports && !ports->empty();
        for (const std::size_t i : schedule.notes_not_started) {
            ++(song_notes[i].start_beats < o.position_beats ? summary.notes_early : summary.notes_late);
        }
        if (summary.notes_late > 0) {
            const bool one = summary.notes_late == 1;
            warnings.push_back(std::to_string(summary.notes_late) + (one ? " note starts" : " notes start") +
                               " at or after the end of the input (beat " +
                               plain_number(std::round(summary.end_beat * 100.0) / 100.0) + ") and " +
                               (one ? "was" : "were") + " not sent");
        }
        if (summary.notes_early > 0) {
            const bool one = summary.notes_early == 1;
            warnings.push_back(std::to_string(summary.notes_early) + (one ? " note starts" : " notes start") +
                               " before the song position the render starts at (beat " +
                               plain_number(o.position_beats) + ") and " + (one ? "was" : "were") + " not sent");
        }
        if (summary.notes_taken) {
            if (auto why = notes_switched_off(plugin)) warnings.push_back(*why);
        }
    }

    if (input.dry) {
        summary.dry_path = dry_path_for(task.output);
        auto file = PendingFile::create(*summary.dry_path);
        if (!file) return stop(exit_failure, file.error());
        auto writer = AudioWriter::create_on(file->descriptor(), *summary.dry_path, 2, rate, task.format);
        if (!writer) return stop(exit_failure, writer.error());
        if (auto ok = write_all(*writer, *input.dry); !ok) return stop(exit_failure, ok.error());
        r.dry.emplace(std::move(*file));
    }

    auto output_file = PendingFile::create(task.output);
    if (!output_file) return stop(exit_failure, output_file.error());
    auto writer =
        AudioWriter::create_on(output_file->descriptor(), task.output, session->output_channels(), rate, task.format);
    if (!writer) return stop(exit_failure, writer.error());

    RenderJob job;
    job.input_frames = input.frames;
    job.timeline = &timeline;
    job.events = schedule.events;
    job.compensate_latency = o.compensate_latency;
    job.notes_requested = plan.notes.has_value();

    const auto started = std::chrono::steady_clock::now();
    LevelMeter meter(*writer);
    auto stats = session->run(*input.source, meter, job, progress);
    if (!stats) return stop(exit_failure, stats.error());
    if (auto closed = writer->close(); !closed) return stop(exit_failure, closed.error());
    summary.seconds_taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    summary.stats = std::move(*stats);
    if (auto short_by = cut_short(input, o, rate)) warnings.push_back(*short_by);
    summary.peak = meter.peak();
    summary.beyond_full_scale = meter.beyond_full_scale();
    if (meter.beyond_full_scale() > 0) {
        const auto params = plugin.params();
        const auto trim = params ? output_level_param(*params) : std::nullopt;
        if (auto clipped = clipping_warning(task.format, meter, trim)) warnings.push_back(*clipped);
    }
    r.output.emplace(std::move(*output_file));
    return r;
}

std::expected<std::shared_ptr<const host::PluginLibrary>, Stop> load_library(const fs::path& path) {
    auto library = host::PluginLibrary::load(path);
    if (!library) return stop(exit_failure, library.error());
    return *library;
}

std::expected<std::string, Stop> chosen_plugin_id(const host::PluginLibrary& library, const fs::path& path,
                                                  const Options& o) {
    if (o.plugin_id) return *o.plugin_id;
    const auto offered = library.descriptors();
    if (!offered) return stop(exit_failure, offered.error());
    if (offered->empty()) return stop(exit_failure, "'" + path.string() + "' offers no plug-ins");
    return offered->front().id;
}

std::expected<std::optional<std::vector<std::uint8_t>>, Stop> read_state(const Options& o) {
    if (!o.load_state) return std::optional<std::vector<std::uint8_t>>();
    auto bytes = read_file_bytes(*o.load_state);
    if (!bytes) return stop(exit_failure, bytes.error());
    return std::optional(std::move(*bytes));
}

// Saved from the prepared plug-in, written out only once the render is complete, like
// every other file.
std::expected<std::optional<PendingFile>, Stop> pending_state(const Options& o, host::PluginInstance& plugin) {
    if (!o.save_state) return std::optional<PendingFile>();
    const auto bytes = plugin.save_state();
    if (!bytes) return stop(exit_failure, "saving the plug-in's state: " + bytes.error());
    auto file = PendingFile::create(*o.save_state);
    if (!file) return stop(exit_failure, file.error());
    if (auto ok = file->write_all(*bytes); !ok) return stop(exit_failure, ok.error());
    return std::optional(std::move(*file));
}

std::expected<void, Stop> check_roles(std::vector<FileRole> roles, bool overwrite) {
    if (auto ok = check_roles_distinct(roles); !ok) return stop(exit_usage, ok.error());
    for (const auto& role : roles) {
        if (!role.written) continue;
        if (auto ok = check_writable(role, overwrite); !ok) return stop(exit_usage, ok.error());
    }
    return {};
}

// One file named and no --demo: most likely a forgotten output or a misspelled input, and
// never a request to render the demo into it.
Stop no_input_given(const std::string& lone) {
    if (is_audio_file(lone)) {
        return Stop{exit_usage, "'" + lone +
                                    "' is an audio file that already exists. To render it, name an output as well: "
                                    "tarvo-render [options] " +
                                    lone + " OUTPUT.wav; to render the demo over it, add --demo -y"};
    }
    std::error_code ec;
    const std::string what = fs::exists(lone, ec) ? "is not an audio file" : "does not exist";
    return Stop{exit_usage, "no input given: '" + lone + "', the only file named, " + what +
                                ". Give an input and an output (tarvo-render [options] INPUT OUTPUT), or --demo to "
                                "render the built-in demo into '" +
                                lone + "'"};
}

std::vector<FileRole> shared_roles(const Options& o, const Plan& plan) {
    std::vector<FileRole> roles = plan.read_files;
    if (o.load_state) roles.push_back({"the --load-state file", *o.load_state, false});
    roles.push_back({"the plug-in", plan.plugin_path, false});
    return roles;
}

// All the files appear together, or an interruption before this point left none.
std::expected<void, Stop> commit_together(std::initializer_list<std::optional<PendingFile>*> files, bool overwrite) {
    const SignalsHeld held;
    for (auto* file : files) {
        if (file == nullptr || !*file) continue;
        if (auto ok = (*file)->commit(overwrite); !ok) return stop(exit_failure, ok.error());
    }
    return {};
}

void print_warnings(std::ostream& err, const std::vector<std::string>& warnings, const std::string& prefix = {}) {
    for (const auto& w : warnings) err << "tarvo-render: warning: " << prefix << w << "\n";
}

void position_warnings(const Options& o, std::vector<std::string>& warnings) {
    // A stopped transport at beat 0 is the default either way; any other position was asked for.
    if (o.position_beats != 0.0 && !o.playing) {
        warnings.push_back("--position with --stopped: the transport stands still at beat " +
                           plain_number(o.position_beats) +
                           ", and beat-locked plug-ins follow the song position only while it plays");
    }
}

int render_single(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> warnings;
    const auto result = [&]() -> std::expected<std::pair<Plan, Summary>, Stop> {
        if (!o.input && !o.demo) return std::unexpected(no_input_given(o.output));
        auto plan = make_plan(o);
        if (!plan) return std::unexpected(plan.error());

        std::vector<FileRole> roles = shared_roles(o, *plan);
        if (o.input) roles.insert(roles.begin(), {"the input", *o.input, false});
        roles.push_back({"the output", o.output, true});
        if (o.demo) roles.push_back({"the demo's dry copy", dry_path_for(o.output), true});
        if (o.save_state) roles.push_back({"the --save-state file", *o.save_state, true});
        if (auto ok = check_roles(roles, o.overwrite); !ok) return std::unexpected(ok.error());

        const auto container = container_of(o.output);
        if (!container) return stop(exit_usage, container.error());
        const auto format = output_format(*container, o.bits);
        if (!format) return stop(exit_usage, format.error());
        position_warnings(o, warnings);

        auto input = open_input(o.input, o, warnings);
        if (!input) return std::unexpected(input.error());
        const auto state = read_state(o);
        if (!state) return std::unexpected(state.error());
        const auto library = load_library(plan->plugin_path);
        if (!library) return std::unexpected(library.error());
        const auto id = chosen_plugin_id(**library, plan->plugin_path, o);
        if (!id) return std::unexpected(id.error());
        auto prepared = prepare_plugin(*library, *id, o, *plan, *state);
        if (!prepared) return std::unexpected(prepared.error());
        warnings.insert(warnings.end(), prepared->respelled.begin(), prepared->respelled.end());
        auto state_file = pending_state(o, *prepared->plugin);
        if (!state_file) return std::unexpected(state_file.error());

        if (!input->source) synthesize_demo(o, *input);
        ProgressDisplay progress(
            err, stderr_is_terminal(err) && static_cast<double>(input->frames) / input->source->sample_rate() > 2.0);
        auto rendered = render_file(
            o, *plan, *prepared, FileTask{std::move(*input), o.output, *format},
            [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); }, warnings);
        progress.finish();
        if (!rendered) return std::unexpected(rendered.error());
        if (auto ok = commit_together({&*state_file, &rendered->dry, &rendered->output}, o.overwrite); !ok) {
            return std::unexpected(ok.error());
        }
        Summary summary = std::move(rendered->summary);
        if (o.input) summary.input_path = *o.input;
        if (o.save_state) summary.state_path = *o.save_state;
        return std::pair{std::move(*plan), std::move(summary)};
    }();

    if (!result) {
        err << "tarvo-render: " << result.error().message << "\n";
        if (o.json) out << Json{{"ok", false}, {"error", result.error().message}}.dump() << "\n";
        return result.error().code;
    }
    const auto& [plan, summary] = *result;
    std::vector<std::string> all = warnings;
    all.insert(all.end(), summary.stats.warnings.begin(), summary.stats.warnings.end());
    print_warnings(err, all);
    if (o.json) {
        Json j = file_json(o, plan, summary, all);
        j["tool"] = {{"name", "tarvo-render"}, {"version", TARVO_RENDER_VERSION}};
        j["plugin"] = plugin_json(summary);
        out << j.dump() << "\n";
    } else {
        print_summary(out, o, plan, summary);
    }
    return exit_ok;
}

// A batch: the checks and the plug-in's answers to the settings come first, for every file
// at once; then each file renders through an instance of its own, on as many threads as
// asked, and one that fails is reported while the others go on.
struct BatchEntry {
    std::string input;
    fs::path output;
    std::optional<Summary> summary;
    std::optional<std::string> error;
    std::vector<std::string> warnings;
};

class BatchProgress {
public:
    BatchProgress(std::ostream& err, bool enabled, std::size_t files)
        : display_(err, enabled), err_(err), fractions_(files, 0.0) {}

    void update(std::size_t file, std::uint64_t done, std::uint64_t total) {
        const std::lock_guard lock(mutex_);
        fractions_[file] = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        redraw();
    }
    void finished(std::size_t file) {
        const std::lock_guard lock(mutex_);
        fractions_[file] = 1.0;
        ++finished_;
        redraw();
    }
    // A line of its own, above the bar.
    void say(const std::string& line) {
        const std::lock_guard lock(mutex_);
        display_.finish();
        err_ << line << "\n" << std::flush;
        display_.reset();
        redraw();
    }
    void finish() {
        const std::lock_guard lock(mutex_);
        display_.finish();
    }

private:
    void redraw() {
        double sum = 0.0;
        for (const double f : fractions_) sum += f;
        const auto scale = 1000000u;
        display_.update(static_cast<std::uint64_t>(sum / static_cast<double>(fractions_.size()) * scale), scale,
                        " " + std::to_string(finished_) + " of " + std::to_string(fractions_.size()) + " files");
    }

    std::mutex mutex_;
    ProgressDisplay display_;
    std::ostream& err_;
    std::vector<double> fractions_;
    std::size_t finished_ = 0;
};

int render_batch(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<std::string> warnings;
    const auto fail = [&](const Stop& s) {
        err << "tarvo-render: " << s.message << "\n";
        if (o.json) out << Json{{"ok", false}, {"error", s.message}}.dump() << "\n";
        return s.code;
    };
    auto plan = make_plan(o);
    if (!plan) return fail(plan.error());

    const fs::path dir = *o.output_dir;
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        return fail({exit_usage, "-o '" + dir.string() + "' is not a directory"});
    const auto format = output_format(o.format.value_or(Container::Wav), o.bits);
    if (!format) return fail({exit_usage, format.error()});

    std::vector<BatchEntry> entries;
    std::vector<FileRole> roles = shared_roles(o, *plan);
    for (std::size_t i = 0; i < o.batch_inputs.size(); ++i) {
        const std::string& in = o.batch_inputs[i];
        const fs::path output = dir / (fs::path(in).stem().string() + extension_of(format->container));
        entries.push_back({in, output, std::nullopt, std::nullopt, {}});
        roles.push_back({"input " + std::to_string(i + 1), in, false});
        roles.push_back({"the output of input " + std::to_string(i + 1), output, true});
    }
    if (o.save_state) roles.push_back({"the --save-state file", *o.save_state, true});
    if (auto ok = check_roles(roles, o.overwrite); !ok) return fail(ok.error());
    position_warnings(o, warnings);

    const auto state = read_state(o);
    if (!state) return fail(state.error());
    const auto library = load_library(plan->plugin_path);
    if (!library) return fail(library.error());
    const auto id = chosen_plugin_id(**library, plan->plugin_path, o);
    if (!id) return fail(id.error());
    // One instance answers for all: a setting or automation the plug-in refuses stops the
    // batch before any file is touched, and the state it saves is the same for every file.
    std::optional<PendingFile> state_file;
    std::vector<AppliedSetting> settings;
    {
        auto first = prepare_plugin(*library, *id, o, *plan, *state);
        if (!first) return fail(first.error());
        settings = first->settings;
        warnings.insert(warnings.end(), first->respelled.begin(), first->respelled.end());
        auto saved = pending_state(o, *first->plugin);
        if (!saved) return fail(saved.error());
        if (*saved) state_file.emplace(std::move(**saved));
    }
    if (!fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) return fail({exit_failure, "cannot make the directory '" + dir.string() + "': " + ec.message()});
    }
    print_warnings(err, warnings);

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto jobs = static_cast<std::size_t>(
        std::min<unsigned>(o.jobs.value_or(std::min(cores, max_jobs)), static_cast<unsigned>(entries.size())));
    BatchProgress progress(err, stderr_is_terminal(err), entries.size());
    std::atomic<std::size_t> next{0};
    const auto started = std::chrono::steady_clock::now();
    const auto work = [&] {
        for (std::size_t i = next++; i < entries.size(); i = next++) {
            BatchEntry& e = entries[i];
            const auto done = [&]() -> std::expected<Summary, Stop> {
                auto input = open_input(e.input, o, e.warnings);
                if (!input) return std::unexpected(input.error());
                auto prepared = prepare_plugin(*library, *id, o, *plan, *state);
                if (!prepared) return std::unexpected(prepared.error());
                auto rendered = render_file(
                    o, *plan, *prepared, FileTask{std::move(*input), e.output, *format},
                    [&](std::uint64_t d, std::uint64_t t) { progress.update(i, d, t); }, e.warnings);
                if (!rendered) return std::unexpected(rendered.error());
                if (auto ok = commit_together({&rendered->output}, o.overwrite); !ok)
                    return std::unexpected(ok.error());
                Summary s = std::move(rendered->summary);
                s.input_path = e.input;
                return s;
            }();
            if (done) {
                e.warnings.insert(e.warnings.end(), done->stats.warnings.begin(), done->stats.warnings.end());
                e.summary = *done;
            } else {
                e.error = done.error().message;
                progress.say("tarvo-render: " + e.input + ": " + *e.error);
            }
            for (const auto& w : e.warnings) progress.say("tarvo-render: warning: " + e.input + ": " + w);
            progress.finished(i);
        }
    };
    std::vector<std::jthread> workers;
    for (std::size_t j = 1; j < jobs; ++j) workers.emplace_back(work);
    work();
    for (auto& w : workers) w.join();
    progress.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const auto failed = static_cast<std::size_t>(
        std::ranges::count_if(entries, [](const BatchEntry& e) { return e.error.has_value(); }));
    if (state_file) {
        if (auto ok = commit_together({&state_file}, o.overwrite); !ok) return fail(ok.error());
    }

    const Summary* any = nullptr;
    for (const auto& e : entries)
        if (e.summary) any = &*e.summary;
    if (o.json) {
        Json files = Json::array();
        for (const auto& e : entries) {
            if (e.summary) {
                files.push_back(file_json(o, *plan, *e.summary, e.warnings));
            } else {
                files.push_back(
                    {{"ok", false}, {"input", e.input}, {"output", e.output.string()}, {"error", *e.error}});
            }
        }
        Json j = {{"ok", failed == 0},
                  {"tool", {{"name", "tarvo-render"}, {"version", TARVO_RENDER_VERSION}}},
                  {"plugin", any ? plugin_json(*any) : Json{{"path", plan->plugin_path.string()}}},
                  {"output_dir", dir.string()},
                  {"format", format_name(*format)},
                  {"jobs", jobs},
                  {"transport", transport_json(o, *plan, nullptr)},
                  {"settings", settings_json(settings)},
                  {"state", o.save_state ? Json(*o.save_state) : Json(nullptr)},
                  {"rendered", entries.size() - failed},
                  {"failed", failed},
                  {"seconds", seconds},
                  {"files_per_second", seconds > 0.0 ? static_cast<double>(entries.size() - failed) / seconds : 0.0},
                  {"warnings", warnings},
                  {"files", files}};
        out << j.dump() << "\n";
    } else {
        out << "Rendered " << entries.size() - failed << " of " << entries.size() << " files";
        if (any) out << " through " << plugin_label(*any);
        out << " into " << dir.string() << " (" << format_name(*format) << "), " << jobs << " at a time\n";
        if (!settings.empty()) {
            out << "  settings ";
            for (std::size_t i = 0; i < settings.size(); ++i)
                out << (i == 0 ? " " : ", ") << settings[i].name << " = " << settings[i].text;
            out << "\n";
        }
        for (const auto& e : entries) {
            out << "  " << e.input << " -> ";
            if (e.summary) {
                const double audio = static_cast<double>(e.summary->stats.written_frames) / e.summary->rate;
                out << e.output.string() << ", " << fixed(audio, 2) << " s in " << fixed(e.summary->seconds_taken, 2)
                    << " s\n";
            } else {
                out << "failed: " << *e.error << "\n";
            }
        }
        if (o.save_state) out << "  state     " << *o.save_state << "\n";
        out << "  took      " << fixed(seconds, 2) << " s ("
            << fixed(seconds > 0.0 ? static_cast<double>(entries.size() - failed) / seconds : 0.0, 2)
            << " files a second)\n";
    }
    return failed == 0 ? exit_ok : exit_failure;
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
    return options->output_dir ? render_batch(*options, out, err) : render_single(*options, out, err);
}

int run(std::span<const std::string> args) { return run(args, std::cout, std::cerr); }

}  // namespace tarvo_render
