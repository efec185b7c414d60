#pragma once
// The MIDI keys held down, oldest first, for last-note priority.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace common::dsp {

class HeldNotes {
public:
    static constexpr std::size_t capacity = 16;

    // Removes `note` if held; the other keys keep their order. Returns whether it was held.
    bool remove(std::uint8_t note) noexcept {
        auto* end = notes_.data() + count_;
        auto* it = std::find(notes_.data(), end, note);
        if (it == end) return false;
        std::copy(it + 1, end, it);
        --count_;
        return true;
    }
    // Appends `note` as the newest key; a seventeenth key pushes out the oldest.
    void press(std::uint8_t note) noexcept {
        remove(note);
        if (count_ == capacity) {
            std::copy(notes_.begin() + 1, notes_.end(), notes_.begin());
            --count_;
        }
        notes_[count_++] = note;
    }
    std::uint8_t newest() const noexcept { return notes_[count_ - 1]; }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    void clear() noexcept { count_ = 0; }

private:
    std::array<std::uint8_t, capacity> notes_{};
    std::size_t count_ = 0;
};

}  // namespace common::dsp
