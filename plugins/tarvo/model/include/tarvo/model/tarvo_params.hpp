#pragma once
// Tarvo's host parameters, made from the parameter table, and the editor size and
// host timing saved beside them.
//
// One TarvoParams exists per instance, shared by the framework (host events,
// saved state), the process bridge and the editor. The parameters are held in
// the table's order, which is the host's.

#include <tarvo/model/host_timing.hpp>
#include <tarvo/model/tarvo_param_table.hpp>

#include <plugfw/param.hpp>
#include <plugfw/plugin.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvo {

// Root note, key lock and bend following: the engine's Pitch record.
struct PitchParams {
    plugfw::Param& note;
    plugfw::Param& scale;
    plugfw::Param& bends;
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

    // A const TarvoParams still hands out writable parameters, as entries()
    // always has: each is a set of atomic cells that any thread may set.
    plugfw::Param& operator[](ParamField field) const noexcept {
        return *entries_[HOST_INDEX[static_cast<std::size_t>(field)]].param;
    }
    std::span<const plugfw::ParamEntry> entries() const noexcept { return entries_; }
    plugfw::Param* find(std::string_view id) const noexcept;

    EditorSize editor_size() const noexcept;
    void set_editor_size(EditorSize size) noexcept;

    // Saved with the state like the editor size, never automated: the editor and a state load
    // set it, the audio thread reads it every block.
    HostTiming host_timing() const noexcept;
    void set_host_timing(HostTiming timing) noexcept;
    // The host Auto recognised at the last activation, for the editor to say what Auto chose.
    KnownHost host() const noexcept;
    void set_host(KnownHost host) noexcept;

private:
    // Before the names below, which refer into them.
    std::array<plugfw::Param, PARAM_COUNT> params_;
    std::array<plugfw::ParamEntry, PARAM_COUNT> entries_;

public:
    // Each parameter by name, for code that means one in particular.
    plugfw::Param& source = (*this)[ParamField::Source];
    PitchParams pitch{(*this)[ParamField::Note], (*this)[ParamField::Scale], (*this)[ParamField::Bends]};
    plugfw::Param& rate = (*this)[ParamField::Rate];
    plugfw::Param& harmonic = (*this)[ParamField::Harmonic];
    plugfw::Param& depth = (*this)[ParamField::Depth];
    plugfw::Param& low_cut = (*this)[ParamField::LowCut];
    plugfw::Param& width = (*this)[ParamField::Width];
    plugfw::Param& phase = (*this)[ParamField::Phase];
    plugfw::Param& gate = (*this)[ParamField::Gate];
    plugfw::Param& snap = (*this)[ParamField::Snap];
    plugfw::Param& output = (*this)[ParamField::Output];
    plugfw::Param& bypass = (*this)[ParamField::Bypass];

private:
    std::atomic<std::uint64_t> editor_size_;  // width << 32 | height, so both change together
    std::atomic<HostTiming> host_timing_{HostTiming::Auto};
    std::atomic<KnownHost> host_{KnownHost::Other};
    static_assert(std::atomic<HostTiming>::is_always_lock_free && std::atomic<KnownHost>::is_always_lock_free);
};

// The engine's control record as the parameters stand now, every field through
// the parameter table. Runs on the audio thread every block: it only reads.
Settings settings_snapshot(const TarvoParams& params) noexcept;

}  // namespace tarvo
