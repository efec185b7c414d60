#pragma once
// The host is C: no exception may cross back into it. A call the host makes that fails
// inside (an allocation, a thread that cannot start) ends in the ABI's failure value.

namespace plugfw {

template <class Result, class Call>
Result contained(Result failure, Call&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

template <class Call>
void contained(Call&& call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

}  // namespace plugfw
