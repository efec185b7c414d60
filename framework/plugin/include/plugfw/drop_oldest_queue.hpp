#pragma once
// A two-slot lock-free queue from one producer thread to one consumer thread
// whose push never fails: when both slots are full it drops the oldest record.
//
// Made for read-outs: the audio thread must never wait for the editor, and the
// editor only cares about the newest values. Records are copied through
// atomic words guarded by a per-slot sequence count (a seqlock), so a
// reader racing a writer retries instead of seeing a torn record. The
// producer never waits; the consumer retries at most a few times.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <type_traits>

namespace plugfw {

template <class T>
class DropOldestQueue {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t capacity = 2;

    // Producer only.
    void push(const T& record) noexcept {
        const std::uint64_t n = pushed_.load(std::memory_order_relaxed);
        // Claim the oldest record before its slot is overwritten, so a reader
        // holding the old position fails its claim rather than taking new data.
        std::uint64_t oldest = popped_.load(std::memory_order_acquire);
        while (n - oldest >= capacity && !popped_.compare_exchange_weak(oldest, n - capacity + 1)) {
        }
        Slot& slot = slots_[n % capacity];
        // Odd while writing. The read-modify-write keeps the word stores after
        // it, and a reader that sees any new word also sees the odd count.
        const std::uint32_t seq = slot.seq.fetch_add(1, std::memory_order_acq_rel);
        store_words(slot, record);
        slot.seq.store(seq + 2, std::memory_order_release);
        pushed_.store(n + 1, std::memory_order_release);
    }

    // Consumer only: the oldest record, or nothing when empty.
    std::optional<T> pop() noexcept {
        for (int attempt = 0;; ++attempt) {
            std::uint64_t position = popped_.load(std::memory_order_acquire);
            if (position >= pushed_.load(std::memory_order_acquire)) return std::nullopt;
            const Slot& slot = slots_[position % capacity];
            const std::uint32_t before = slot.seq.load(std::memory_order_acquire);
            T record = load_words(slot);
            const std::uint32_t after = slot.seq.load(std::memory_order_relaxed);
            if ((before & 1u) == 0 && before == after &&
                popped_.compare_exchange_strong(position, position + 1, std::memory_order_acq_rel))
                return record;
            if (attempt > 64) std::this_thread::yield();
        }
    }

    // Consumer only: drains the queue and returns the newest record, if any.
    std::optional<T> latest() noexcept {
        std::optional<T> newest;
        while (auto r = pop()) newest = r;
        return newest;
    }

private:
    static constexpr std::size_t word_count = (sizeof(T) + 7) / 8;

    struct Slot {
        std::atomic<std::uint32_t> seq{0};
        std::array<std::atomic<std::uint64_t>, word_count> words{};
    };

    static void store_words(Slot& slot, const T& record) noexcept {
        std::array<std::uint64_t, word_count> raw{};
        std::memcpy(raw.data(), &record, sizeof(T));
        for (std::size_t i = 0; i < word_count; ++i) slot.words[i].store(raw[i], std::memory_order_release);
    }
    static T load_words(const Slot& slot) noexcept {
        std::array<std::uint64_t, word_count> raw{};
        // Acquire loads keep the closing count check after them (no fences: ThreadSanitizer cannot model those).
        for (std::size_t i = 0; i < word_count; ++i) raw[i] = slot.words[i].load(std::memory_order_acquire);
        T record;
        std::memcpy(static_cast<void*>(&record), raw.data(), sizeof(T));
        return record;
    }

    std::array<Slot, capacity> slots_{};
    std::atomic<std::uint64_t> pushed_{0};
    std::atomic<std::uint64_t> popped_{0};
};

}  // namespace plugfw
