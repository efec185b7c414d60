#pragma once
// Editor edits on their way to the host: a single-producer (GUI thread),
// single-consumer (audio thread while processing, main thread in a flush)
// ring of gesture and value events. Never blocks; a full ring drops the event
// rather than stall the GUI, which only costs the host an automation point.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace plugfw {

struct ParamEdit {
    enum class Kind : std::uint8_t { Begin, Value, End };
    Kind kind = Kind::Value;
    std::uint32_t param_id = 0;
    double host_value = 0.0;
};

class ParamEditQueue {
public:
    static constexpr std::size_t capacity = 1024;

    bool push(const ParamEdit& edit) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t next = (tail + 1) % capacity;
        if (next == head_.load(std::memory_order_acquire)) return false;
        slots_[tail] = edit;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    std::optional<ParamEdit> pop() noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return std::nullopt;
        const ParamEdit edit = slots_[head];
        head_.store((head + 1) % capacity, std::memory_order_release);
        return edit;
    }

private:
    std::array<ParamEdit, capacity> slots_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

}  // namespace plugfw
