/*
 * Builds the Plan in a fixed order: the notes, then each --automation option, then the tempo, then
 * the plug-in's path. The first failure returns its Stop and nothing after it runs. Every text
 * option goes through read_text_argument, and each file it reads is recorded in plan.read_files
 * for the later role checks. load_notes hands any MIDI tempo changes to load_tempo through a local
 * vector, so the notes must be loaded before the tempo. position_warnings stands apart and only
 * adds warnings.
 */
#include "plan.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>

#include "file_bytes.hpp"
#include "midi_file.hpp"
#include "midi_notes.hpp"
#include "plugin_search.hpp"
#include "quoted_text.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

// Any error is folded into false: a missing path, a directory or a path that cannot be checked.
// The argument is then read as literal text instead of failing here.
bool names_a_file(const std::string& argument) {
    std::error_code ec;
    return fs::is_regular_file(argument, ec);
}

// A text option that names a file or is the text itself. An existing file is read;
// anything else must be the text. A typo in a file name therefore reports both readings.
struct TextArgument {
    std::string text;
    std::optional<fs::path> file;
};

// A path that exists but cannot be read stops with exit_failure rather than falling back to text.
// Only an argument that is not a regular file becomes text, with no file recorded.
std::expected<TextArgument, Stop> read_text_argument(const std::string& argument) {
    if (!names_a_file(argument)) return TextArgument{argument, std::nullopt};
    const auto bytes = read_file_bytes(argument);
    if (!bytes) return stop(exit_failure, bytes.error());
    return TextArgument{std::string(bytes->begin(), bytes->end()), fs::path(argument)};
}

// Prefixes a parse error with how the argument was taken. A file is named in quotes. Literal text
// gives, for example, "--notes: no file '…', and as a note list: <why>", so a mistyped file name
// shows both readings.
std::string as_read(const std::string& option, const TextArgument& argument, const std::string& what,
                    const std::string& why) {
    if (argument.file) return option + " '" + argument.file->string() + "': " + why;
    return option + ": no file " + quoted_text(argument.text) + ", and as " + what + ": " + why;
}

// A file of text holds no NUL and no control characters but tabs and line ends; one that
// does is named as what it is rather than parsed, so no line of its bytes reaches a message.
std::expected<void, Stop> holds_text(const std::string& option, const TextArgument& argument, const std::string& what) {
    // Literal text from the command line is never checked, only the contents of a file.
    if (!argument.file) return {};
    // Tab, line feed, carriage return and form feed are allowed, while other C0 controls and DEL
    // count as binary. Bytes from 0x80 up pass, so UTF-8 text is accepted.
    const bool binary = std::ranges::any_of(argument.text, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || b == 0x7f;
    });
    if (!binary) return {};
    const std::string is = is_audio_file(*argument.file) ? "is an audio file" : "holds binary data";
    return stop(exit_usage, option + " '" + argument.file->string() + "' " + is + ", not " + what);
}

// The extension is lower-cased first, so "Song.MID" matches. A path with no extension compares as
// empty and gives false.
bool named_as_midi(const fs::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".mid" || extension == ".midi" || extension == ".smf";
}

// Errors from reading the MIDI file and from converting it are both usage errors that name the
// file. notes_from gains the channel only when --midi-channel was given. midi_tempo is replaced
// even when the file has no tempo changes.
std::expected<void, Stop> load_midi_notes(const Options& o, const fs::path& file, std::span<const std::uint8_t> bytes,
                                          Plan& plan, std::vector<TempoStep>& midi_tempo) {
    const auto song = read_midi_file(bytes);
    if (!song) return stop(exit_usage, "--notes '" + file.string() + "': " + song.error());
    auto converted = midi_for_render(*song, o.midi_channel);
    if (!converted) return stop(exit_usage, "--notes '" + file.string() + "': " + converted.error());
    plan.notes = std::move(converted->notes);
    plan.notes_other_channels = converted->other_channels;
    plan.notes_from = "a MIDI file" + (o.midi_channel ? ", channel " + std::to_string(*o.midi_channel) : "");
    midi_tempo = std::move(converted->tempo);
    return {};
}

// With no --notes the plan keeps notes empty, which the Plan marks as the demo's notes.
std::expected<void, Stop> load_notes(const Options& o, Plan& plan, std::vector<TempoStep>& midi_tempo) {
    if (!o.notes) return {};
    const auto argument = read_text_argument(*o.notes);
    if (!argument) return std::unexpected(argument.error());
    if (argument->file) plan.read_files.push_back({"the --notes file", *argument->file, false});
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(argument->text.data()),
                                              argument->text.size());
    // Checked before holds_text: a MIDI file is binary and would otherwise be refused. A file
    // named .mid that is not valid MIDI reports the MIDI reader's error rather than a note-list
    // error.
    if (argument->file && (looks_like_midi(bytes) || named_as_midi(*argument->file))) {
        return load_midi_notes(o, *argument->file, bytes, plan, midi_tempo);
    }
    // Reached for a note list given either as text or as a file, so --midi-channel is refused in
    // both cases.
    if (o.midi_channel) return stop(exit_usage, "--midi-channel: the --notes are a note list, not a MIDI file");
    if (auto ok = holds_text("--notes", *argument, "a MIDI file or a note list"); !ok) return ok;
    auto notes = parse_note_list(argument->text);
    if (!notes) return stop(exit_usage, as_read("--notes", *argument, "a note list", notes.error()));
    plan.notes = std::move(*notes);
    return {};
}

std::expected<void, Stop> load_automation(const Options& o, Plan& plan) {
    // Options are handled in the order given, and their lines are appended in that order. Each one
    // is checked and parsed before the next is read.
    for (const std::string& a : o.automation) {
        const auto argument = read_text_argument(a);
        if (!argument) return std::unexpected(argument.error());
        if (argument->file) plan.read_files.push_back({"the --automation file", *argument->file, false});
        if (auto ok = holds_text("--automation", *argument, "automation"); !ok) return ok;
        auto lines = parse_automation(argument->text);
        if (!lines) return stop(exit_usage, as_read("--automation", *argument, "automation", lines.error()));
        // With several --automation files, a refusal must say which one its line is in.
        for (auto& line : *lines)
            if (argument->file) line.where = "'" + argument->file->string() + "' " + line.where;
        plan.automation.insert(plan.automation.end(), lines->begin(), lines->end());
    }
    return {};
}

// The song's tempo is --tempo-map's, else the MIDI file's, unless --tempo holds it at one
// tempo throughout.
std::expected<void, Stop> load_tempo(const Options& o, Plan& plan, std::vector<TempoStep> midi_tempo) {
    // --tempo-map wins even when --tempo is also given: start_tempo(o) only supplies the tempo in
    // force before its first step.
    if (o.tempo_map) {
        const auto argument = read_text_argument(*o.tempo_map);
        if (!argument) return std::unexpected(argument.error());
        if (argument->file) plan.read_files.push_back({"the --tempo-map file", *argument->file, false});
        if (auto ok = holds_text("--tempo-map", *argument, "a tempo map"); !ok) return ok;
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
    return {};
}

}  // namespace

// find_plugin comes last, so a mistake in the notes, automation or tempo is reported even when no
// plug-in can be found.
std::expected<Plan, Stop> make_plan(const Options& o) {
    Plan plan;
    std::vector<TempoStep> midi_tempo;
    if (auto ok = load_notes(o, plan, midi_tempo); !ok) return std::unexpected(ok.error());
    if (auto ok = load_automation(o, plan); !ok) return std::unexpected(ok.error());
    if (auto ok = load_tempo(o, plan, std::move(midi_tempo)); !ok) return std::unexpected(ok.error());
    auto plugin_path = find_plugin(o.plugin_path);
    if (!plugin_path) return stop(exit_failure, plugin_path.error());
    plan.plugin_path = std::move(*plugin_path);
    return plan;
}

// Only adds to warnings and never stops the run. Other options are not looked at here.
void position_warnings(const Options& o, std::vector<std::string>& warnings) {
    // A stopped transport at beat 0 is the default either way; any other position was asked for.
    if (o.position_beats != 0.0 && !o.playing) {
        warnings.push_back("--position with --stopped: the transport stands still at beat " +
                           plain_number(o.position_beats) +
                           ", and beat-locked plug-ins follow the song position only while it plays");
    }
}

}  // namespace tarvo_render
