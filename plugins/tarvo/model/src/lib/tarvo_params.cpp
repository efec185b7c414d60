#include <tarvo/model/tarvo_params.hpp>

#include <utility>

namespace tarvo {
namespace {

using clapfw::Param;
using clapfw::ParamKind;

Param make_param(const ParamInfo& p) {
    switch (p.kind) {
        case ParamKind::Float:
            if (p.skew != 1.0f) return Param::skewed(p.id, p.name, p.min, p.max, p.def, p.unit, p.skew);
            return Param::linear(p.id, p.name, p.min, p.max, p.def, p.unit);
        case ParamKind::Integer:
            return Param::integer(p.id, p.name, static_cast<std::int32_t>(p.min), static_cast<std::int32_t>(p.max),
                                  static_cast<std::int32_t>(p.def), p.text);
        case ParamKind::Choice: return Param::choice(p.id, p.name, p.choices, static_cast<std::uint32_t>(p.def));
        case ParamKind::Switch: break;
    }
    return Param::toggle(p.id, p.name, p.def > 0.5f, p.bypass);
}

// Parameters never move, so the array is built in place from the table.
template <std::size_t... I>
std::array<Param, PARAM_COUNT> make_params(std::index_sequence<I...>) {
    return {{make_param(PARAMS[I])...}};
}

template <std::size_t... I>
std::array<clapfw::ParamEntry, PARAM_COUNT> make_entries(std::array<Param, PARAM_COUNT>& params,
                                                         std::index_sequence<I...>) {
    return {{clapfw::ParamEntry{&params[I], PARAMS[I].group}...}};
}

constexpr std::uint64_t pack(EditorSize s) { return std::uint64_t{s.width} << 32 | s.height; }

}  // namespace

TarvoParams::TarvoParams()
    : params_(make_params(std::make_index_sequence<PARAM_COUNT>{})),
      entries_(make_entries(params_, std::make_index_sequence<PARAM_COUNT>{})),
      editor_size_(pack(EditorSize{})) {}

clapfw::Param* TarvoParams::find(std::string_view id) const noexcept {
    for (const auto& e : entries_)
        if (e.param->id() == id) return e.param;
    return nullptr;
}

EditorSize TarvoParams::editor_size() const noexcept {
    const std::uint64_t packed = editor_size_.load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

void TarvoParams::set_editor_size(EditorSize size) noexcept {
    editor_size_.store(pack(size), std::memory_order_relaxed);
}

Settings settings_snapshot(const TarvoParams& p) noexcept {
    Settings s;
    const auto entries = p.entries();
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) PARAMS[i].store(s, entries[i].param->value());
    return s;
}

}  // namespace tarvo
