/*
 * Turns the command-line arguments into Options through a table of flags. Each flag has its
 * spellings, whether it takes a value, and a function that checks the value and stores it in one
 * Options field. parse_options walks the arguments and splits off a value given as `--name=value`,
 * `-jN` or the next argument. It applies each flag in turn, then checks the rules that link
 * options and gives the remaining file arguments the roles of output, input or batch inputs.
 * Number formatting and the usage text are kept here too.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>

namespace tarvo_render {
namespace {

using Result = std::expected<void, std::string>;

std::unexpected<std::string> error(std::string message) { return std::unexpected(std::move(message)); }

// Only finite values are accepted. from_chars reads "inf" and "nan", and the isfinite check
// refuses them.
std::optional<double> parse_number(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading '+', which people do type for positions.
    const char* begin = text.starts_with('+') ? text.data() + 1 : text.data();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Both bounds are inclusive, and `into` is written only on success. The message quotes the option
// under the spelling the user typed.
Result number_in(std::string_view option, std::string_view text, double low, double high, double& into) {
    const auto value = parse_number(text);
    if (!value) return error(std::string(option) + ": '" + std::string(text) + "' is not a number");
    if (*value < low || *value > high) {
        return error(std::string(option) + ": " + std::string(text) + " is outside " + plain_number(low) + " .. " +
                     plain_number(high));
    }
    into = *value;
    return {};
}

using Apply = std::function<Result(Options&, std::string_view option, std::string_view value)>;

// One option, under every spelling it answers to.
struct Flag {
    // Every spelling maps to the same entry. find_flag returns the first entry in the table that
    // lists the name.
    std::vector<std::string_view> spellings;
    // When false, a value given as `--name=value` is refused, and apply receives an empty value.
    bool takes_value;
    Apply apply;
};

// For switches: the value is ignored and the field is set to the fixed `value`, so `--stopped`
// clears `playing`.
Apply sets(bool Options::*field, bool value) {
    return [field, value](Options& o, std::string_view, std::string_view) -> Result {
        o.*field = value;
        return {};
    };
}

// The text is stored unchecked. A repeated flag replaces the earlier text, so the last one given
// counts.
Apply keeps_text(std::optional<std::string> Options::*field) {
    return [field](Options& o, std::string_view, std::string_view v) -> Result {
        o.*field = std::string(v);
        return {};
    };
}

// `low` and `high` are captured by value, so the returned function does not depend on the caller's
// variables.
Apply number_between(double low, double high, std::optional<double> Options::*field) {
    return [=](Options& o, std::string_view n, std::string_view v) -> Result {
        double value = 0.0;
        if (auto ok = number_in(n, v, low, high, value); !ok) return ok;
        o.*field = value;
        return {};
    };
}

// Counts (frames, channels, jobs) are whole numbers; a fraction is refused rather than
// rounded, as the user cannot have meant it.
template <class T>
Result whole_number_in(std::string_view option, std::string_view text, double low, double high, T& into) {
    // The range is checked first and the fraction second, so "--block 0.5" is reported as outside
    // 1 .. 65536, and "--block 2.5" as not whole.
    double value = 0.0;
    if (auto ok = number_in(option, text, low, high, value); !ok) return ok;
    if (value != std::floor(value))
        return error(std::string(option) + ": '" + std::string(text) + "' is not a whole number");
    into = static_cast<T>(value);
    return {};
}

// The split is at the first '=', so "rate=1/8=x" sets "rate" to "1/8=x". An empty id is refused,
// but empty text is kept. Each `--set` is appended, so they are applied in command-line order.
Result add_setting(Options& o, std::string_view n, std::string_view v) {
    const auto eq = v.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        return error(std::string(n) + ": '" + std::string(v) + "' is not of the form id=TEXT");
    }
    o.settings.push_back({std::string(v.substr(0, eq)), std::string(v.substr(eq + 1))});
    return {};
}

// parse_loop's message is passed on as it is, without the option name in front.
Result set_loop(Options& o, std::string_view, std::string_view v) {
    auto loop = parse_loop(v);
    if (!loop) return error(loop.error());
    o.loop = *loop;
    return {};
}

Result set_format(Options& o, std::string_view n, std::string_view v) {
    auto format = container_named(v);
    if (!format) return error(std::string(n) + ": " + format.error());
    o.format = *format;
    return {};
}

Result set_bits(Options& o, std::string_view, std::string_view v) {
    auto bits = sample_bits_named(v);
    if (!bits) return error(bits.error());
    o.bits = *bits;
    return {};
}

// The bound of 0 .. 86400 accepts 0, and the second check then refuses exactly 0, leaving
// durations from just above 0 up to one day.
Result set_duration(Options& o, std::string_view n, std::string_view v) {
    if (auto ok = number_between(0.0, 86400.0, &Options::duration_seconds)(o, n, v); !ok) return ok;
    if (*o.duration_seconds <= 0.0) return error(std::string(n) + ": the duration must be above 0");
    return {};
}

// Built once, at the first call. Its order is the order of option_spellings.
const std::vector<Flag>& flags() {
    static const std::vector<Flag> table = {
        {{"--help", "-h"}, false, sets(&Options::help, true)},
        {{"--version"}, false, sets(&Options::version, true)},
        {{"-y", "--overwrite"}, false, sets(&Options::overwrite, true)},
        {{"--stereo"}, false, sets(&Options::stereo, true)},
        {{"--plugin"}, true, keeps_text(&Options::plugin_path)},
        {{"--id"}, true, keeps_text(&Options::plugin_id)},
        {{"--tempo"}, true, number_between(min_bpm, max_bpm, &Options::tempo)},
        {{"--tempo-map"}, true, keeps_text(&Options::tempo_map)},
        {{"--loop"}, true, set_loop},
        {{"--position"},
         true,
         [](Options& o, auto n, auto v) { return number_in(n, v, -1.0e6, 1.0e6, o.position_beats); }},
        {{"--stopped"}, false, sets(&Options::playing, false)},
        {{"--block"},
         true,
         [](Options& o, auto n, auto v) { return whole_number_in(n, v, 1.0, 65536.0, o.block_frames); }},
        {{"--rate"}, true, number_between(8000.0, 768000.0, &Options::demo_rate)},
        {{"--demo"}, false, sets(&Options::demo, true)},
        {{"--set"}, true, add_setting},
        {{"--notes"}, true, keeps_text(&Options::notes)},
        {{"--midi-channel"},
         true,
         [](Options& o, auto n, auto v) { return whole_number_in(n, v, 1.0, 16.0, o.midi_channel.emplace()); }},
        {{"--automation"},
         true,
         [](Options& o, auto, auto v) -> Result {
             // Each `--automation` adds one more entry, so the option can be repeated. The value
             // is checked later, not here.
             o.automation.emplace_back(v);
             return {};
         }},
        {{"-o", "--output-dir"}, true, keeps_text(&Options::output_dir)},
        {{"-j", "--jobs"},
         true,
         [](Options& o, auto n, auto v) { return whole_number_in(n, v, 1.0, max_jobs, o.jobs.emplace()); }},
        {{"--format"}, true, set_format},
        {{"--bits"}, true, set_bits},
        {{"--json"}, false, sets(&Options::json, true)},
        {{"--load-state"}, true, keeps_text(&Options::load_state)},
        {{"--save-state"}, true, keeps_text(&Options::save_state)},
        {{"--tail"}, true, number_between(0.0, 3600.0, &Options::tail_seconds)},
        {{"--duration"}, true, set_duration},
        {{"--no-latency-compensation"}, false, sets(&Options::compensate_latency, false)},
        {{"--output-position"}, false, sets(&Options::output_position, true)},
        {{"--host-name"}, true, keeps_text(&Options::host_name)},
    };
    return table;
}

// A linear search over every spelling. Finding nothing yields nullptr, which the caller reports as
// an unknown option.
const Flag* find_flag(std::string_view name) {
    for (const Flag& f : flags())
        if (std::ranges::find(f.spellings, name) != f.spellings.end()) return &f;
    return nullptr;
}

}  // namespace

std::expected<Options, std::string> parse_options(std::span<const std::string> args) {
    Options options;
    std::vector<std::string> positional;
    bool options_ended = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A bare "-" is taken as a file name, and so is every argument after "--", even one that
        // starts with '-'.
        if (options_ended || !arg.starts_with('-') || arg == "-") {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Both `--tempo 128` and `--tempo=128`; the split is at the first '=' so that
        // `--set=rate=1/8` keeps its own '='. `-j4` is `-j 4`, as make has it.
        auto eq = arg.find('=');
        // eq = 1 marks the attached form "-j4" as name "-j" with value "4". "-j=4" keeps its real
        // '=' at index 2 and gives the same split. A real '=' at index 1 only occurs in "-=...",
        // which then fails as an unknown name.
        if (arg.starts_with("-j") && arg.size() > 2 && arg[2] != '=') eq = 1;
        // When no '=' is found, eq is npos and substr takes the whole argument as the name.
        const std::string_view name = arg.substr(0, eq == 1 ? 2 : eq);
        const Flag* flag = find_flag(name);
        if (flag == nullptr) return error("unknown option '" + std::string(name) + "'");

        std::string_view value;
        // In the attached form the value is never empty, because only arguments longer than "-j"
        // reach this branch.
        if (eq == 1) {
            value = arg.substr(2);
        } else if (eq != std::string_view::npos) {
            if (!flag->takes_value) return error(std::string(name) + " takes no value");
            value = arg.substr(eq + 1);
        } else if (flag->takes_value) {
            // The next argument is taken whatever it looks like, so "--position -4" passes -4 and
            // not an option.
            if (i + 1 >= args.size()) return error(std::string(name) + " needs a value");
            value = args[++i];
        }
        // The first option that fails ends the parse with its message. Options that repeat are
        // applied in order.
        if (auto ok = flag->apply(options, name, value); !ok) return std::unexpected(ok.error());
    }

    // Help and version skip every check below, so "--help" alone, with no file, succeeds.
    if (options.help || options.version) return options;
    if (options.loop && !options.playing) return error("--loop needs a playing transport: leave out --stopped");
    if (options.midi_channel && !options.notes)
        return error("--midi-channel picks a channel of a MIDI file given with --notes");
    // A batch takes every file argument as an input, while `output` and `input` stay unset.
    if (options.output_dir) {
        if (options.demo) return error("--demo renders into one output file, not a batch (-o DIR)");
        if (positional.empty()) return error("-o " + *options.output_dir + ": no input files to render into it");
        options.batch_inputs = positional;
        return options;
    }
    if (options.format) {
        return error(
            "--format is for batches (-o DIR); a single output's format follows its name (.wav, .flac, .aiff, .ogg)");
    }
    if (positional.empty()) return error("no output file given");
    if (options.demo && positional.size() > 1) {
        return error("--demo renders the built-in demo, so it takes only the output: '" + positional[0] +
                     "' would be a second file");
    }
    if (positional.size() > 2) {
        return error("too many files: '" + positional[2] +
                     "' (give [input.wav] output.wav, or -o DIR for a batch of inputs)");
    }
    // The last file argument is the output, and with two the first is the input. "Overwrite" is
    // checked by comparing the two names as strings, so two spellings of the same path are not
    // caught here.
    options.output = positional.back();
    if (positional.size() == 2) {
        options.input = positional[0];
        if (*options.input == options.output) return error("the output would overwrite the input");
    }
    return options;
}

// Every spelling of every flag, in table order, aliases included.
std::vector<std::string_view> option_spellings() {
    std::vector<std::string_view> all;
    for (const Flag& f : flags()) all.insert(all.end(), f.spellings.begin(), f.spellings.end());
    return all;
}

std::string plain_number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0.0 ? "-inf" : "inf";
    // Fixed notation without a precision is the shortest text that reads back as the
    // same double, and never has an exponent.
    char buffer[400];
    // `value == 0.0 ? 0.0 : value` turns -0.0 into 0.0, so that no "-0" is ever printed. 400 bytes
    // hold the longest fixed form of any finite double, about 330 characters for the smallest
    // subnormals.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value, std::chars_format::fixed);
    // Used only if to_chars reports an error. std::to_string gives six decimals.
    if (ec != std::errc{}) return std::to_string(value);
    return std::string(buffer, end);
}

// Rounds to exactly `decimals` places, e.g. 1.005 with 2 gives the stream's rounding of the
// nearest double, and 3 with 1 gives "3.0".
std::string fixed_text(double value, int decimals) {
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << value;
    return s.str();
}

// A raw string literal: its indentation, blank lines and line breaks are printed exactly as
// written.
std::string usage_text() {
    return R"(Usage: tarvo-render [options] input output
       tarvo-render [options] --demo output
       tarvo-render [options] -o DIR input...

Renders audio offline through a CLAP plug-in. With --demo it renders a built-in
demo (an 8-bar bass line) instead of an input and writes the dry demo beside
the output as <output stem>-dry.wav (or .flac, ... as the output), so the two
can be compared. With -o DIR it renders every input into DIR, each with the
same settings, several at once.

An existing file is only replaced with -y, and no file is both read and
written. Each file is written under a temporary name beside it and renamed
into place once its render has succeeded, so an error or Ctrl-C leaves
nothing half-written behind.

Plug-in
  --plugin PATH          the .clap file (default: ~/.clap/Tarvo.clap, else
                         /usr/lib/clap/Tarvo.clap)
  --id PLUGIN_ID         which plug-in of the file (default: its first)
  --set ID=TEXT          set a parameter through the plug-in's own text
                         conversion, e.g. --set rate=1/8T --set "low_cut=80 Hz"
                         --set note=F1 --set source=MIDI. ID is the parameter's
                         name (any case) or the string its CLAP id was made from.
                         Switches take On/Off, on/off, true/false or 1/0; a
                         value outside a parameter's range is refused.
                         Repeatable; applied before the plug-in is activated.
  --load-state FILE      load a saved plug-in state first (before any --set)
  --save-state FILE      save the plug-in's state after --load-state and --set,
                         before rendering

Automation
  --automation FILE|LIST parameter changes over the song, sent at their exact
                         frames. One per line, or items separated by ';':
                             BEAT PARAM=TEXT              a step at BEAT
                             BEAT..BEAT PARAM=TEXT..TEXT  a straight ramp
                         PARAM and TEXT as for --set. A ramp moves evenly
                         between the two values (in the parameter's range from
                         0 to 1) and is sent at least every 64 frames.
                         Example: --automation "2 depth=100 %; 4..8 width=0..50"
                         Repeatable. An unknown parameter or a refused value is
                         reported with its line (or item) number.

Transport and timing
  --tempo BPM            host tempo, 1 to 999 (default 120, or a MIDI file's
                         tempo map); how closely a plug-in follows it is its
                         own (Tarvo follows a playing song at any tempo, and
                         runs a stopped transport at 20 to 999 BPM)
  --tempo-map FILE|LIST  tempo changes: "BEAT BPM" per line, or items separated
                         by ';' or ',', e.g. "0 120; 16 90". --tempo sets the
                         tempo before the first change.
  --position BEATS       song position at the first frame (default 0)
  --loop START..END[xN]  the transport jumps back from END to START, so that
                         the region plays N times in all (without xN: until the
                         render ends), e.g. --loop 4..8x3. Notes and automation
                         in the region play again.
  --stopped              transport stopped: the plug-in gets the tempo but the
                         song position does not run, so beat-locked plug-ins
                         have no position to follow
  --output-position      give each block the song position of the plug-in's
                         output: its input's less the latency the plug-in
                         reports, as Ardour does (and Qtractor with a track's
                         latency compensation on). Without it a block's
                         position is its input's, as most hosts give it
  --host-name NAME       the name the host gives itself to the plug-in
                         (default tarvo-host). A plug-in may act on it: Tarvo's
                         Host timing Auto takes the output's position in
                         Ardour, so --output-position --host-name Ardour
                         plays Ardour
  --block N              frames per process call (default 512)
  --rate HZ              sample rate of the demo (default 48000); an input file
                         is rendered at its own rate, and --rate with one is
                         reported and left unused
  --duration SECONDS     render only the first SECONDS of the input or demo
  --tail SECONDS         how long the output goes on after the input's last
                         sample, so the plug-in's tail is heard (default 0.5,
                         or the plug-in's own finite tail if longer). The
                         silence fed to the plug-in is its latency longer.
  --no-latency-compensation
                         keep the plug-in's latency in the output; by default
                         the first <latency> frames are dropped so the output
                         lines up with the input sample for sample

  Beats are quarter notes of the song, in 4/4. The first frame plays the song
  at --position, and everything placed in beats (notes, automation, tempo
  changes, loops) is placed on the song.

Notes
  --notes FILE|LIST      notes sent to the plug-in as CLAP note events (for
                         Tarvo's MIDI pitch source): a Standard MIDI File
                         (format 0 or 1, every track; its tempo changes become
                         the tempo map unless --tempo or --tempo-map is given),
                         or a note list, one note per line, or items separated
                         by ';' or ',' when given inline:
                             START LENGTH NOTE [VELOCITY]
                         START and LENGTH in beats, NOTE a name (A1, C#2, Bb0;
                         A4 = 440 Hz = MIDI 69) or a MIDI number, VELOCITY 0..1
                         (default 1). A '#' at the start or after a space starts
                         a comment. Example:
                             --notes "0 1 A1; 1 0.5 C2; 1.5 2.5 D2 0.8"
                         The demo sends its own notes unless --notes is given.
  --midi-channel N       only the notes on channel N (1..16) of the MIDI file

Input and output
  The input may be any format libsndfile reads, mono or stereo. Mono files use
  the plug-in's mono layout when it offers one, else both channels get the
  same signal. The output is at the input's rate, in the format its name's
  extension gives: .wav, .flac, .aiff (or .aif) or .ogg (Ogg Vorbis).

  --demo                 render the built-in demo into the output instead of
                         an input, with its dry copy beside it; it plays its
                         own notes unless --notes is given
  --bits 16|24|32f       sample format: 16 or 24 bits (with TPDF dither) or
                         32-bit float. Default: 32f for WAV and AIFF, 24 for
                         FLAC; Ogg Vorbis takes none.
  --stereo               render a mono input through the stereo layout, both
                         channels the same, so that stereo settings (a width)
                         act; the output is then stereo
  -y, --overwrite        replace existing files: the outputs, the demo's dry
                         copy and the --save-state file
  -o, --output-dir DIR   render each input to DIR/<input stem>.<ext>; a file
                         that fails is reported and the others go on
  --format wav|flac|aiff|ogg
                         the format of a batch's outputs (default wav)
  -j, --jobs N           files rendered at once in a batch (default: one per
                         core), each through its own instance of the plug-in
  --json                 print the summary as one JSON object
  --version              the versions of this tool and of the plug-in
  -h, --help             this text

Exit status: 0 done, 1 a file or the plug-in failed (in a batch: any file), 2 a
bad command line, parameter, parameter value, note list, automation, tempo map
or MIDI file, an existing file without -y, or one file named for two roles
(nothing is written in these cases); 130, 143 or 129 after SIGINT (Ctrl-C),
SIGTERM or SIGHUP, with unfinished files removed.
)";
}

}  // namespace tarvo_render
