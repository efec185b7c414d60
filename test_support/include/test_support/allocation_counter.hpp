#pragma once
// Counts heap allocations made by the current thread, so tests can prove that
// an audio-thread path allocates nothing.

#include <cstddef>

namespace test_support {

std::size_t allocations_on_this_thread() noexcept;

// Allocations made by this thread between construction and `count()`.
class AllocationScope {
public:
    AllocationScope() noexcept : start_(allocations_on_this_thread()) {}
    std::size_t count() const noexcept { return allocations_on_this_thread() - start_; }

private:
    std::size_t start_;
};

}  // namespace test_support
