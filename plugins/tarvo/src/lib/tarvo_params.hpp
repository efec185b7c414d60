#pragma once
// Tarvo's fourteen host parameters and the editor size saved beside them.
//
// One TarvoParams exists per instance, shared by the framework (host events,
// saved state), the process bridge and the editor. Declaration order is the
// host's parameter order.

#include <clapfw/param.hpp>
#include <clapfw/plugin.hpp>

#include <array>
#include <atomic>
#include <cstdint>

namespace tarvo {

// Root note, key lock and bend following: the engine's Pitch record.
struct PitchParams {
    PitchParams();

    clapfw::Param note;
    clapfw::Param scale;
    clapfw::Param bends;
};

// The editor window's logical size, saved with the project.
struct EditorSize {
    std::uint32_t width = 980;
    std::uint32_t height = 716;
};

struct TarvoParams {
    TarvoParams();
    TarvoParams(const TarvoParams&) = delete;
    TarvoParams& operator=(const TarvoParams&) = delete;

    clapfw::Param source;
    PitchParams pitch;
    clapfw::Param rate;
    clapfw::Param harmonic;
    clapfw::Param depth;
    clapfw::Param low_cut;
    clapfw::Param width;
    clapfw::Param phase;
    clapfw::Param gate;
    clapfw::Param snap;
    clapfw::Param output;
    clapfw::Param bypass;

    std::span<const clapfw::ParamEntry> entries() const noexcept { return entries_; }
    clapfw::Param* find(std::string_view id) const noexcept;

    EditorSize editor_size() const noexcept;
    void set_editor_size(EditorSize size) noexcept;

private:
    std::array<clapfw::ParamEntry, 14> entries_;
    std::atomic<std::uint64_t> editor_size_;  // width << 32 | height, so both change together
};

}  // namespace tarvo
