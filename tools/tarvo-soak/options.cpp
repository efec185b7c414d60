/*
 * Turns the command-line arguments into an Options record, derives the action weights and plug-in
 * format from it, and writes a command line that repeats a run. parse_options walks the arguments
 * once: each flag that takes a value consumes the next argument through a small lambda, and the
 * first bad argument ends parsing with a message. repeat_command reads the same record back out,
 * quoting paths and writing doubles in their shortest round-trip form so that the repeated command
 * parses to equal values.
 */
#include "options.hpp"

#include <charconv>
#include <cmath>

namespace soak {
namespace {

// Succeeds only when from_chars consumed the whole text: "12x" fails because ptr stops at 'x', an
// empty text fails with invalid_argument, and a value out of the type's range fails with
// result_out_of_range.
template <class T>
bool parse_number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

// Shell-safe enough for paths a build produces; anything unusual is single-quoted.
std::string quoted(const std::string& text) {
    // Text made only of letters, digits and the listed punctuation is passed as it is; an empty
    // text is quoted as '' so it still stays one argument.
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789/._-+=,:") == std::string::npos;
    if (plain) return text;
    std::string out = "'";
    // Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s'.
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string number_text(double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

}  // namespace

Weights Options::weights() const {
    Weights w = default_weights();
    // Each name must be a known action, which parse_options checks before storing it; the changes
    // are applied in order, so a later change for the same name overrides an earlier one.
    for (const auto& [name, weight] : weight_changes) w[*action_index(name)] = weight;
    return w;
}

Format Options::plugin_format() const {
    // An explicit --format decides; parse_options lets only "clap" or "vst3" through, so anything
    // other than "vst3" here means CLAP.
    if (!format.empty()) return format == "vst3" ? Format::Vst3 : Format::Clap;
    std::string path = plugin_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path.ends_with(".vst3") ? Format::Vst3 : Format::Clap;
}

std::expected<Options, std::string> parse_options(std::span<const std::string> args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances i past the value it returns, so the loop does not see that value as a flag; a
        // flag given last fails with, for example, "--seed needs a value".
        auto value = [&]() -> std::expected<std::string, std::string> {
            if (i + 1 >= args.size()) return std::unexpected(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--list-actions") {
            o.list_actions = true;
        } else if (arg == "--lockstep") {
            o.lockstep = true;
        } else if (arg == "--plugin") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            o.plugin_path = *v;
        } else if (arg == "--format") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            if (*v != "clap" && *v != "vst3") return std::unexpected("--format is clap or vst3, not '" + *v + "'");
            o.format = *v;
        } else if (arg == "--seed") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            if (!parse_number(*v, o.seed)) return std::unexpected("--seed takes a whole number, not '" + *v + "'");
            o.seed_given = true;
        } else if (arg == "--seconds") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            // !(x > 0.0) also rejects NaN, and isfinite rejects the "inf" text that from_chars
            // accepts.
            if (!parse_number(*v, o.seconds) || !(o.seconds > 0.0) || !std::isfinite(o.seconds))
                return std::unexpected("--seconds takes a positive number, not '" + *v + "'");
        } else if (arg == "--steps") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            // Zero is rejected because steps == 0 in Options means run until the time is up.
            if (!parse_number(*v, o.steps) || o.steps == 0)
                return std::unexpected("--steps takes a positive whole number, not '" + *v + "'");
        } else if (arg == "--call-limit") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            if (!parse_number(*v, o.call_limit_seconds) || !(o.call_limit_seconds > 0.0) ||
                !std::isfinite(o.call_limit_seconds))
                return std::unexpected("--call-limit takes a positive number of seconds, not '" + *v + "'");
        } else if (arg == "--weight") {
            auto v = value();
            if (!v) return std::unexpected(v.error());
            const auto eq = v->find('=');
            if (eq == std::string::npos) return std::unexpected("--weight takes name=weight, not '" + *v + "'");
            const std::string name = v->substr(0, eq);
            double weight = 0.0;
            // The name is checked before the weight, so an unknown action is reported even when
            // its weight is also bad.
            if (!action_index(name)) return std::unexpected("no action '" + name + "' (see --list-actions)");
            // A weight of 0 is allowed and turns the action off; negative, NaN and infinite
            // weights are rejected.
            if (!parse_number(v->substr(eq + 1), weight) || !(weight >= 0.0) || !std::isfinite(weight))
                return std::unexpected("--weight " + name + " takes a weight of 0 or more");
            o.weight_changes.emplace_back(name, weight);
        } else {
            return std::unexpected("unknown argument '" + arg + "' (see --help)");
        }
    }
    return o;
}

std::string repeat_command(const std::string& program, const Options& o, bool lockstep, std::uint64_t steps) {
    std::string line = quoted(program);
    if (!o.plugin_path.empty()) line += " --plugin " + quoted(o.plugin_path);
    if (!o.format.empty()) line += " --format " + o.format;
    // The seed is written even when seed_given is false, so the command names the seed this run
    // used.
    line += " --seed " + std::to_string(o.seed);
    line += " --seconds " + number_text(o.seconds);
    // A steps value of 0 is left out, so the repeated run goes until its time is up.
    if (steps > 0) line += " --steps " + std::to_string(steps);
    if (lockstep) line += " --lockstep";
    // The limit is written only when it differs from a default-constructed Options, which has 10
    // s.
    if (o.call_limit_seconds != Options{}.call_limit_seconds)
        line += " --call-limit " + number_text(o.call_limit_seconds);
    // The weight changes are written in the order they were given, so a name that was repeated
    // overrides in the same way again.
    for (const auto& [name, weight] : o.weight_changes) line += " --weight " + name + "=" + number_text(weight);
    return line;
}

std::string usage_text() {
    return "usage: tarvo-soak --plugin PATH [options]\n"
           "\n"
           "Drives a Tarvo .clap or Tarvo.vst3 the way real and careless hosts do, from a\n"
           "seed, with the audio thread and the main thread running at once, and checks what\n"
           "comes back.\n"
           "\n"
           "  --plugin PATH     the plug-in to soak (needed; scripts/soak.sh passes the one it\n"
           "                    built): a .clap, or a VST3 bundle (Tarvo.vst3) or its binary\n"
           "  --format F        clap or vst3; without it a path ending in .vst3 is soaked\n"
           "                    as VST3 and any other as CLAP. VST3 runs the same actions\n"
           "                    through the VST3 calls: UI-thread calls (controller, state,\n"
           "                    buses, setupProcessing, setActive) from the main thread,\n"
           "                    setProcessing and process from the audio thread\n"
           "  --seed N          the seed (default: a fresh one, printed)\n"
           "  --seconds S       how long to run (default 10)\n"
           "  --steps N         stop after N actions of either thread\n"
           "  --lockstep        one thread plays both roles and the seed decides the\n"
           "                    interleaving, so a run repeats exactly\n"
           "  --call-limit S    longest any plug-in call may take (default 10 s)\n"
           "  --weight NAME=W   how often an action is drawn; 0 turns it off\n"
           "  --list-actions    the actions and their default weights\n"
           "\n"
           "Exit status: 0 when every check held, 1 on a failed check (the message names the\n"
           "seed and the command that repeats the run), 2 on a usage or loading error, 3 when\n"
           "a call overran the limit.\n";
}

}  // namespace soak
