/*
 * Converts host-timing settings to and from their stored ids and display labels through one table
 * indexed by the enum's value, and sorts a host into a known kind by its name. Host names are
 * matched ignoring ASCII case: "mixbus" may appear anywhere in the name, while "ardour" and
 * "qtractor" must be prefixes. known_host_name gives the display name of a known host and an empty
 * view for Other.
 */
#include <tarvo/model/host_timing.hpp>

#include <array>

namespace tarvo {
namespace {

struct TimingNames {
    std::string_view id;
    std::string_view label;
};
// Entry i belongs to the HostTiming whose value is i, because host_timing_id and host_timing_label
// index by the enum and host_timing_from_id returns a position. Ids compare exactly, so "Auto" or
// "input " is no id.
constexpr std::array<TimingNames, HOST_TIMING_COUNT> TIMINGS = {{
    {"auto", "AUTO"},
    {"input", "INPUT"},
    {"output", "OUTPUT"},
}};

// Folds only A to Z. Every other byte, including non-ASCII, stays as it is and so never matches a
// lowercase letter of `word`.
constexpr char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` in lowercase ASCII.
bool has_at(std::string_view text, std::size_t at, std::string_view word) noexcept {
    // Needs `at` to be at most text.size(). With "Ardou" (5) against "ardour" (6), 5 - 0 < 6 gives
    // false before any byte is read.
    if (text.size() - at < word.size()) return false;
    // Only the text side is folded, so `word` must already be lowercase.
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

bool contains(std::string_view text, std::string_view word) noexcept {
    // When the text is shorter than `word`, and so also when it is empty, the loop never runs and
    // the result is false.
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (has_at(text, at, word)) return true;
    return false;
}

}  // namespace

std::string_view host_timing_id(HostTiming timing) noexcept { return TIMINGS[static_cast<std::size_t>(timing)].id; }

std::optional<HostTiming> host_timing_from_id(std::string_view id) noexcept {
    for (std::size_t i = 0; i < TIMINGS.size(); ++i)
        if (TIMINGS[i].id == id) return static_cast<HostTiming>(i);
    return std::nullopt;
}

std::string_view host_timing_label(HostTiming timing) noexcept {
    return TIMINGS[static_cast<std::size_t>(timing)].label;
}

KnownHost known_host(std::string_view name) noexcept {
    // Mixbus first: its name may start with Ardour's.
    if (contains(name, "mixbus")) return KnownHost::Mixbus;
    // A prefix match only: "Ardour 8.4" is Ardour, while "Not Ardour" is Other.
    if (has_at(name, 0, "ardour")) return KnownHost::Ardour;
    if (has_at(name, 0, "qtractor")) return KnownHost::Qtractor;
    return KnownHost::Other;
}

std::string_view known_host_name(KnownHost host) noexcept {
    switch (host) {
        case KnownHost::Ardour: return "Ardour";
        case KnownHost::Mixbus: return "Mixbus";
        case KnownHost::Qtractor: return "Qtractor";
        case KnownHost::Other: break;
    }
    // Other has no display name; an empty view stands for it.
    return {};
}

}  // namespace tarvo
