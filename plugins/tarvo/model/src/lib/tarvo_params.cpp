/*
 * Builds one plugfw::Param per PARAMS entry, in table order, and a list of group-tagged entries
 * pointing at them, next to atomic fields that are not parameters: editor size, host timing and
 * host. find scans the entries by id, and settings_snapshot turns each entry's value into a
 * Settings field through the matching table row. The editor size packs width and height into one
 * 64-bit atomic, so the pair is always read and written together.
 */
#include <tarvo/model/tarvo_params.hpp>

#include <utility>

namespace tarvo {
namespace {

using plugfw::Param;

// Parameters never move, so the array is built in place, each parameter
// pointing at its entry of the table.
template <std::size_t... I>
std::array<Param, PARAM_COUNT> make_params(std::index_sequence<I...>) {
    // Expands to Param(PARAMS[0]), Param(PARAMS[1]), and so on, building each element in place.
    return {{Param(PARAMS[I])...}};
}

template <std::size_t... I>
std::array<plugfw::ParamEntry, PARAM_COUNT> make_entries(std::array<Param, PARAM_COUNT>& params,
                                                         std::index_sequence<I...>) {
    // The pointers refer to elements of `params`, so params_ must already be built when entries_
    // is made from it.
    return {{plugfw::ParamEntry{&params[I], PARAMS[I].group}...}};
}

// Width in the high 32 bits, height in the low 32: {980, 716} packs to 980 << 32 | 716.
constexpr std::uint64_t pack(EditorSize s) { return std::uint64_t{s.width} << 32 | s.height; }

}  // namespace

TarvoParams::TarvoParams()
    : params_(make_params(std::make_index_sequence<PARAM_COUNT>{})),
      entries_(make_entries(params_, std::make_index_sequence<PARAM_COUNT>{})),
      editor_size_(pack(EditorSize{})) {}

// A linear scan over the entries; an unknown id gives nullptr.
plugfw::Param* TarvoParams::find(std::string_view id) const noexcept {
    for (const auto& e : entries_)
        if (e.param->id() == id) return e.param;
    return nullptr;
}

EditorSize TarvoParams::editor_size() const noexcept {
    // Relaxed order is enough, since only the atomicity of the single packed value keeps width and
    // height together.
    const std::uint64_t packed = editor_size_.load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

void TarvoParams::set_editor_size(EditorSize size) noexcept {
    editor_size_.store(pack(size), std::memory_order_relaxed);
}

HostTiming TarvoParams::host_timing() const noexcept { return host_timing_.load(std::memory_order_relaxed); }

void TarvoParams::set_host_timing(HostTiming timing) noexcept { host_timing_.store(timing, std::memory_order_relaxed); }

KnownHost TarvoParams::host() const noexcept { return host_.load(std::memory_order_relaxed); }

void TarvoParams::set_host(KnownHost host) noexcept { host_.store(host, std::memory_order_relaxed); }

Settings settings_snapshot(const TarvoParams& p) noexcept {
    Settings s;
    const auto entries = p.entries();
    // entries[i] was built from PARAMS[i], so each value goes back through its own row.
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) PARAMS[i].store(s, entries[i].param->value());
    return s;
}

}  // namespace tarvo
