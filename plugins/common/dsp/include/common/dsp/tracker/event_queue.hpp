#pragma once
// Fixed ring of gate and MIDI events waiting for the tracker's latency to pass.

#include <array>
#include <cstddef>
#include <cstdint>

namespace common::dsp {

struct QueuedEvent {
    enum class Kind : std::uint8_t { Onset = 0, Release = 1, MidiNoteOn = 2, MidiNoteOff = 3 };
    std::uint64_t time = 0;  // tracker clock when queued
    Kind kind = Kind::Onset;
    std::uint8_t note = 0;  // MIDI kinds only
};

// Oldest-first queue of 64 events; a push onto a full queue drops the oldest,
// because a burst that large means the host is flooding us and the newest
// events describe the present best.
class EventQueue {
public:
    static constexpr std::size_t capacity = 64;

    void push(const QueuedEvent& event) noexcept {
        if (count_ == capacity) pop();
        slots_[(head_ + count_) % capacity] = event;
        ++count_;
    }
    const QueuedEvent& front() const noexcept { return slots_[head_]; }
    void pop() noexcept {
        head_ = (head_ + 1) % capacity;
        --count_;
    }
    // Forgets every event; the head stays where it is.
    void clear() noexcept { count_ = 0; }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

private:
    std::array<QueuedEvent, capacity> slots_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace common::dsp
