#pragma once
// Flush-to-zero for the span of an audio call: decaying filters and fades must
// not fall into denormal arithmetic, which is slow and whose results hosts
// would rather not see in their buffers.

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define PLUGFW_HAS_MXCSR 1
#endif

namespace plugfw {

class ScopedFlushToZero {
public:
#ifdef PLUGFW_HAS_MXCSR
    ScopedFlushToZero() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }  // FTZ | DAZ
    ~ScopedFlushToZero() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#else
    ScopedFlushToZero() noexcept = default;
#endif
public:
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;
};

}  // namespace plugfw
