#include "block_splitter.hpp"

#include <algorithm>

namespace plugfw {

Transport transport_after(const Transport& transport, std::uint32_t frames) noexcept {
    Transport t = transport;
    if (!t.playing || frames == 0 || !(t.sample_rate > 0.0f)) return t;
    const double seconds = static_cast<double>(frames) / static_cast<double>(t.sample_rate);
    if (t.position_seconds) *t.position_seconds += seconds;
    if (t.position_beats && t.tempo) *t.position_beats += seconds * *t.tempo / 60.0;
    if (t.position_samples) *t.position_samples += frames;
    return t;
}

BlockSplitter::BlockSplitter(Plugin& plugin, std::size_t max_notes_per_piece) : plugin_(plugin) {
    notes_.reserve(max_notes_per_piece);
}

void BlockSplitter::begin(std::span<float* const> channels, std::uint32_t frames, const Transport& transport) noexcept {
    channel_count_ = std::min(channels.size(), channels_.size());
    std::copy_n(channels.begin(), channel_count_, channels_.begin());
    frames_ = frames;
    transport_ = transport;
    transport_frame_ = 0;
    piece_start_ = 0;
    status_ = ProcessStatus::Normal;
    notes_.clear();
}

void BlockSplitter::cut_at(std::uint32_t frame) noexcept {
    frame = std::min(frame, frames_);
    if (frame > piece_start_) run_piece(frame);
}

void BlockSplitter::set_transport(std::uint32_t frame, const Transport& transport) noexcept {
    cut_at(frame);
    transport_ = transport;
    transport_frame_ = std::min(frame, frames_);
}

void BlockSplitter::add_note(NoteEvent note, std::uint32_t frame) noexcept {
    note.timing = std::min(frame, frames_) - std::min(piece_start_, std::min(frame, frames_));
    if (notes_.size() < notes_.capacity()) notes_.push_back(note);
}

ProcessStatus BlockSplitter::finish() noexcept {
    run_piece(frames_);
    notes_.clear();
    return status_;
}

void BlockSplitter::run_piece(std::uint32_t end) noexcept {
    while (end - piece_start_ > max_piece_) run_one_piece(piece_start_ + max_piece_);
    run_one_piece(end);
}

void BlockSplitter::run_one_piece(std::uint32_t end) noexcept {
    const std::uint32_t length = end - piece_start_;
    std::array<float*, max_channels> piece_channels{};
    for (std::size_t c = 0; c < channel_count_; ++c) piece_channels[c] = channels_[c] + piece_start_;
    AudioBuffer buffer{std::span<float* const>(piece_channels.data(), channel_count_), channel_count_ ? length : 0};
    const Transport transport = transport_after(transport_, piece_start_ - transport_frame_);
    // Notes queue in time order; those at or past the piece's end wait for a later piece (one
    // exactly at the end is still shown to this piece, as it always was, and played by the next).
    const auto beyond =
        std::find_if(notes_.begin(), notes_.end(), [&](const NoteEvent& e) { return e.timing > length; });
    ProcessContext context(
        transport, std::span<const NoteEvent>(notes_.data(), static_cast<std::size_t>(beyond - notes_.begin())));
    if (plugin_.process(buffer, context) == ProcessStatus::KeepAlive) status_ = ProcessStatus::KeepAlive;
    // A note at the frame where the next piece begins (queued before the change that cut the
    // block there) belongs to that piece, at its first frame.
    std::erase_if(notes_, [&](const NoteEvent& e) { return e.timing < length; });
    for (NoteEvent& e : notes_) e.timing -= length;
    piece_start_ = end;
}

}  // namespace plugfw
