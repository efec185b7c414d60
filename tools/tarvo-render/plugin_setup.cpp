/*
 * Finds parameters by what a user types and recovers printable ids for them. find_param hashes the
 * key to a CLAP id and compares, then falls back to display names ignoring case. On a miss it
 * prints a table of every parameter built from id_strings_of. id_strings_of tries spellings of
 * each name first, then a brute-force search over short identifiers for the ids still unmatched.
 * apply_settings resolves every --set, merges repeats, sends them in one flush and reads back what
 * the plug-in kept. The last two functions scan names and value texts to word warnings.
 */
#include "plugin_setup.hpp"

#include <algorithm>
#include <cctype>

#include <host/plugin_library.hpp>
#include "param_values.hpp"
#include "quoted_text.hpp"

#include <plugfw/param_id.hpp>

namespace tarvo_render {
namespace {

// ranges::equal with a predicate also compares lengths, so "Mix" does not match "Mixer".
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Both converters hold the plug-in by reference, so the returned ParamTexts must not outlive it.
ParamTexts texts_of(const host::PluginInstance& plugin, clap_abi::clap_id id) {
    return {
        [&plugin, id](double value) -> std::optional<std::string> {
            auto text = plugin.value_to_text(id, value);
            return text ? std::optional(std::move(*text)) : std::nullopt;
        },
        [&plugin, id](std::string_view text) -> std::optional<double> {
            const auto value = plugin.text_to_value(id, text);
            return value ? std::optional(*value) : std::nullopt;
        },
    };
}

// Splits on every run of characters that are not letters or digits and lower-cases the rest. For
// example "Low cut (dB)" gives low, cut, db. A separator at the start opens no empty word, and a
// trailing empty word is dropped, so an empty name gives no words.
std::vector<std::string> words_of(std::string_view name) {
    std::vector<std::string> words(1);
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// "Low cut" gives low_cut, lowcut, low and cut, in that order of preference. A one-word name
// yields the same spelling twice, and a name with no words yields two empty spellings, which
// id_strings_of skips.
std::vector<std::string> spellings_of(std::string_view name) {
    const auto words = words_of(name);
    std::string joined, run_together;
    for (const auto& w : words) {
        joined += (joined.empty() ? "" : "_") + w;
        run_together += w;
    }
    std::vector<std::string> spellings = {joined, run_together};
    spellings.insert(spellings.end(), words.begin(), words.end());
    return spellings;
}

// Every identifier of lower-case letters and '_' exactly `length_left` more characters after
// `prefix`, hashed as it grows; fills the ids still missing.
void search_identifiers(std::string& prefix, std::uint32_t hash, int length_left,
                        std::span<const clap_abi::clap_id> ids, std::vector<std::optional<std::string>>& found) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz_";
    // The first character is limited to the 26 letters, so no identifier starts with '_'.
    for (const char c : prefix.empty() ? alphabet.substr(0, 26) : alphabet) {
        // The hash is extended one character at a time, so each prefix is hashed once for its
        // whole subtree.
        const std::uint32_t h = plugfw::clap_param_id_extend(hash, c);
        prefix.push_back(c);
        if (length_left > 1) {
            search_identifiers(prefix, h, length_left - 1, ids, found);
        } else {
            // Only the first hit per id is kept. Characters are tried in alphabet order, and a
            // shorter length's search runs before a longer one's, so the shortest and then
            // alphabetically first string wins.
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (!found[i] && plugfw::clap_param_id_finish(h) == ids[i]) found[i] = prefix;
        }
        // Restores the prefix so the caller's string is unchanged for its next character.
        prefix.pop_back();
    }
}

}  // namespace

std::uint32_t clap_id_of(std::string_view text) { return plugfw::clap_param_id(text); }

std::expected<host::ParamInfo, std::string> find_param(std::span<const host::ParamInfo> params, std::string_view key,
                                                       std::string_view option) {
    // The id match is tried over every parameter before any name, so a key that hashes to one
    // parameter's id wins over another parameter's display name.
    const std::uint32_t hashed = clap_id_of(key);
    for (const auto& p : params)
        if (p.id == hashed) return p;
    for (const auto& p : params)
        if (same_ignoring_case(p.name, key)) return p;

    std::string names;
    for (const auto& p : params) names += (names.empty() ? "" : ", ") + p.name;
    // A plug-in with no parameters gets its own message instead of an empty list and table.
    if (names.empty()) return std::unexpected("the plug-in has no parameters, so none is called " + quoted_text(key));

    const auto ids = id_strings_of(params);
    // The column is at least 2 wide and each row is padded to width + 2. For ids of widths 3 and 7
    // every name starts at column 9. A parameter with no id string shows "-".
    std::size_t width = 2;
    for (const auto& id : ids) width = std::max(width, id.value_or("").size());
    std::string table;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string id = ids[i].value_or("-");
        table += "\n    " + id + std::string(width + 2 - id.size(), ' ') + params[i].name;
    }
    return std::unexpected("no parameter " + quoted_text(key) + " (the plug-in has: " + names + ")\n  " +
                           std::string(option) + " takes the id or the name:" + table);
}

std::vector<std::optional<std::string>> id_strings_of(std::span<const host::ParamInfo> params) {
    std::vector<std::optional<std::string>> found(params.size());
    std::vector<clap_abi::clap_id> missing_ids;
    std::vector<std::size_t> missing_at;
    // The first pass is cheap. Only parameters no spelling fits are collected, with their
    // positions, so one search serves them all.
    for (std::size_t i = 0; i < params.size(); ++i) {
        for (const auto& spelling : spellings_of(params[i].name)) {
            if (!spelling.empty() && clap_id_of(spelling) == params[i].id) {
                found[i] = spelling;
                break;
            }
        }
        if (!found[i]) {
            missing_ids.push_back(params[i].id);
            missing_at.push_back(i);
        }
    }
    // Skips the search when every id was found by a spelling.
    if (missing_ids.empty()) return found;
    // Shortest first, up to five characters: 14 million strings, a few tens of milliseconds,
    // and few enough against 2^31 ids that a string found is almost always the one the id
    // was made from.
    std::vector<std::optional<std::string>> searched(missing_ids.size());
    // Each length starts again from an empty prefix with hash 0. An id still unmatched after
    // length 5 stays empty.
    for (int length = 1; length <= 5; ++length) {
        std::string prefix;
        search_identifiers(prefix, 0, length, missing_ids, searched);
    }
    for (std::size_t k = 0; k < missing_at.size(); ++k) found[missing_at[k]] = searched[k];
    return found;
}

std::expected<std::unique_ptr<host::PluginInstance>, std::string> open_plugin(const std::filesystem::path& path,
                                                                              const std::optional<std::string>& id) {
    auto library = host::PluginLibrary::load(path);
    if (!library) return std::unexpected(library.error());
    std::string chosen;
    if (id) {
        chosen = *id;
    } else {
        const auto offered = (*library)->descriptors();
        if (!offered) return std::unexpected(offered.error());
        // An empty list is an error naming the file. Otherwise the first descriptor is used, and
        // an id that was given is not checked here.
        if (offered->empty()) return std::unexpected("'" + path.string() + "' offers no plug-ins");
        chosen = offered->front().id;
    }
    return host::PluginInstance::create(*library, chosen);
}

std::expected<std::vector<AppliedSetting>, SettingFailure> apply_settings(host::PluginInstance& plugin,
                                                                          std::span<const ParamSetting> settings) {
    std::vector<AppliedSetting> applied;
    // No settings means the plug-in's parameters are never queried.
    if (settings.empty()) return applied;
    const auto params = plugin.params();
    // Failing to list parameters is the plug-in's failure, not the user's, so user_error is false.
    if (!params) return std::unexpected(SettingFailure{false, params.error()});

    std::vector<host::Event> events;
    for (const ParamSetting& s : settings) {
        auto info = find_param(*params, s.key);
        if (!info) return std::unexpected(SettingFailure{true, "--set " + s.key + "=" + s.text + ": " + info.error()});
        // A read-only parameter is refused before its text is converted, and nothing has been sent
        // yet.
        if (info->flags & clap_abi::param_is_readonly) {
            return std::unexpected(SettingFailure{true, "--set " + s.key + ": '" + info->name + "' is read-only"});
        }
        const auto value = value_of_text(*info, s.text, texts_of(plugin, info->id));
        if (!value) return std::unexpected(SettingFailure{true, "--set " + s.key + ": " + value.error()});
        // Time 0, so the value is in place from the start of the flush.
        const host::Event event = host::make_param_value_event(0, info->id, value->value);
        // "?" stands until the value is read back after the flush.
        AppliedSetting setting{info->name, "?", *info, value->value, s.key + "=" + s.text, value->read_as};
        // Repeats are found by resolved id, so "low_cut=1" followed by "Low cut=2" collapse into
        // one. Settings A, B, A′ give events [A′, B]: the last value sits in the first one's
        // place.
        const auto earlier =
            std::ranges::find_if(applied, [&](const AppliedSetting& a) { return a.info.id == info->id; });
        if (earlier != applied.end()) {
            const auto at = static_cast<std::size_t>(earlier - applied.begin());
            events[at] = event;
            applied[at] = std::move(setting);
        } else {
            events.push_back(event);
            applied.push_back(std::move(setting));
        }
    }
    // All values go in a single flush only after every setting parsed, so one bad setting leaves
    // the plug-in untouched.
    if (auto flushed = plugin.flush_params(events); !flushed)
        return std::unexpected(SettingFailure{false, flushed.error()});

    for (auto& a : applied) {
        // If the plug-in cannot report a value, the parsed value and the "?" text remain.
        if (const auto value = plugin.param_value(a.info.id)) {
            a.value = *value;
            if (auto text = plugin.value_to_text(a.info.id, *value)) a.text = std::move(*text);
        }
    }
    return applied;
}

// Takes the first writable parameter whose name contains the whole word "output" or "trim".
// "Output gain" matches, but "Outputs" does not.
std::optional<std::string> output_level_param(std::span<const host::ParamInfo> params) {
    for (const auto& info : params) {
        if (info.flags & clap_abi::param_is_readonly) continue;
        const auto words = words_of(info.name);
        if (std::ranges::find(words, "output") == words.end() && std::ranges::find(words, "trim") == words.end())
            continue;
        // Searching for the id string may run the five-letter search for this single parameter.
        // Without an id string the "(--set …)" part is left out.
        const auto id = id_strings_of(std::span(&info, 1)).front();
        return "'" + info.name + "'" + (id ? " (--set " + *id + "=...)" : "");
    }
    return std::nullopt;
}

std::optional<std::string> notes_switched_off(const host::PluginInstance& plugin) {
    const auto params = plugin.params();
    if (!params) return std::nullopt;
    for (const auto& info : *params) {
        const double steps = info.max_value - info.min_value;
        // Only stepped parameters with 1 to 24 steps are examined. The negated test also skips a
        // NaN range.
        if ((info.flags & clap_abi::param_is_stepped) == 0 || !(steps >= 1.0 && steps <= 24.0)) continue;
        std::optional<std::string> midi;
        // Walks each whole step from min_value and stops at the first value whose text is "MIDI"
        // in any case.
        for (double v = info.min_value; v <= info.max_value && !midi; v += 1.0) {
            if (const auto text = plugin.value_to_text(info.id, v); text && same_ignoring_case(*text, "MIDI"))
                midi = *text;
        }
        if (!midi) continue;
        // A parameter already at its MIDI choice, or one whose current value or text cannot be
        // read, is passed over.
        const auto current = plugin.param_value(info.id);
        if (!current) continue;
        const auto shown = plugin.value_to_text(info.id, *current);
        if (!shown || same_ignoring_case(*shown, *midi)) continue;
        const auto id = id_strings_of(std::span(&info, 1)).front();
        // The --set hint falls back to the display name when no id string is found, which
        // find_param also accepts.
        return "'" + info.name + "' is " + *shown + ", not " + *midi + ", so the plug-in ignores the notes (--set " +
               id.value_or(info.name) + "=" + *midi + " plays them)";
    }
    return std::nullopt;
}

}  // namespace tarvo_render
