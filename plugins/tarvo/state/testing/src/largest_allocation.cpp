// Kept out of the test sources: inlined next to the containers that use them,
// GCC takes malloc/free in replaced operators for a new/free mismatch.
#include <tarvo/state/testing/largest_allocation.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t largest_request = 0;
}  // namespace

namespace tarvo::state::testing {
void reset_largest_allocation() noexcept { largest_request = 0; }
std::size_t largest_allocation() noexcept { return largest_request; }
}  // namespace tarvo::state::testing

// Array and nothrow forms default to calling this one.
void* operator new(std::size_t size) {
    largest_request = std::max(largest_request, size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
