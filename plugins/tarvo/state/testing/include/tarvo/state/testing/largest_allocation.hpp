#pragma once
// The largest single heap request this thread made since the last reset: a
// reader that trusted a length prefix would ask for the whole claim at once.
// Linking largest_allocation.cpp replaces the binary's operator new.

#include <cstddef>

namespace tarvo::state::testing {

void reset_largest_allocation() noexcept;
std::size_t largest_allocation() noexcept;

}  // namespace tarvo::state::testing
