#pragma once
// Cuts a host block into pieces at the frames where the transport or a parameter changes and
// runs the plug-in once per piece, so that it hears every change from its own frame: applied
// at the start of the block, automation would lead the host's timeline by up to a block.
//
// It knows no plug-in format. A format's front walks its host's events in time order and
// says what happens at which frame: a transport, a cut before a parameter change it then
// applies itself, a note. Audio thread only; nothing here allocates after construction.

#include <plugfw/plugin.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plugfw {

// The transport `frames` later in the same block: a playing host's timeline has moved on at
// its tempo, a stopped one's has not.
Transport transport_after(const Transport& transport, std::uint32_t frames) noexcept;

class BlockSplitter {
public:
    BlockSplitter(Plugin& plugin, std::size_t max_notes_per_piece);

    // A block of `frames` over `channels`, which already hold the input (processed in place),
    // with the transport the host gave for its first frame.
    void begin(std::span<float* const> channels, std::uint32_t frames, const Transport& transport) noexcept;
    // The frames before `frame` play with what is in force now; what the caller changes next
    // applies from `frame` on. Changes at one frame apply together.
    void cut_at(std::uint32_t frame) noexcept;
    // The host's transport from `frame` on.
    void set_transport(std::uint32_t frame, const Transport& transport) noexcept;
    // A note at `frame` of the block (its timing is replaced by its place in its piece).
    // Notes beyond the piece's capacity are dropped rather than allocated for.
    void add_note(NoteEvent note, std::uint32_t frame) noexcept;
    // Plays the rest of the block; KeepAlive when any piece asked to be kept alive.
    ProcessStatus finish() noexcept;
    // The most frames the plug-in was promised per call (at activation). A host that hands
    // over a longer block has it played in pieces of at most that many frames.
    void set_max_piece(std::uint32_t frames) noexcept { max_piece_ = frames > 0 ? frames : 1; }

private:
    void run_piece(std::uint32_t end) noexcept;
    void run_one_piece(std::uint32_t end) noexcept;

    Plugin& plugin_;
    std::array<float*, max_channels> channels_{};
    std::size_t channel_count_ = 0;
    std::uint32_t frames_ = 0;
    // The transport as last given, and the frame it was given for: a piece cut at a
    // parameter change plays on from where the song is at its own first frame.
    Transport transport_{};
    std::uint32_t transport_frame_ = 0;
    std::uint32_t piece_start_ = 0;
    std::uint32_t max_piece_ = UINT32_MAX;
    ProcessStatus status_ = ProcessStatus::Normal;
    std::vector<NoteEvent> notes_;  // reserved at construction, never grown on the audio thread
};

}  // namespace plugfw
