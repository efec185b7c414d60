// Fuzz entry for parameter text: what a host hands us when the user types a
// value, and the numbers it asks us to display. The first byte picks the
// parameter; the rest is the typed text, and its first eight bytes also serve
// as a host value to display. Every accepted text must give a value in range
// whose display reads back as the same value.

#include <tarvo/model/tarvo_params.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what, std::string_view param) {
    std::fprintf(stderr, "param_text_fuzz: %s (%.*s)\n", what, static_cast<int>(param.size()), param.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tarvo::TarvoParams params;
    if (size == 0) return 0;
    const auto entries = params.entries();
    const plugfw::Param& p = *entries[data[0] % entries.size()].param;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (const auto value = p.text_to_host_value(text)) {
        if (!(*value >= 0.0 && *value <= p.host_max())) fault("typed value out of range", p.id());
        const std::string shown = p.host_value_to_text(*value);
        const auto again = p.text_to_host_value(shown);
        if (!again || *again != *value) fault("display does not read back", p.id());
    }

    double host_value = 0.0;
    if (size >= 9) std::memcpy(&host_value, data + 1, sizeof host_value);
    const std::string shown = p.host_value_to_text(host_value);
    if (!p.text_to_host_value(shown)) fault("display of a host value is refused", p.id());
    return 0;
}
