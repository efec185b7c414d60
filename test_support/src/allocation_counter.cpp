// Replaces the global allocation functions of a test binary with counting ones.
#include <test_support/allocation_counter.hpp>

#include <cstdlib>
#include <new>

namespace {
// Each thread has its own count, so allocations on other threads never show in an AllocationScope.
thread_local std::size_t allocation_count = 0;

void* counted_allocate(std::size_t size, std::size_t alignment) {
    // The count goes up before the allocation is tried, so a failed allocation still counts.
    ++allocation_count;
    // A zero-byte request becomes one byte, so new returns a real block for it.
    if (size == 0) size = 1;
#ifdef _WIN32
    // The Windows C runtime has no aligned_alloc, and its aligned blocks cannot go to
    // free(): every aligned new takes one, so every aligned delete can give it back.
    void* p = alignment != 0 ? _aligned_malloc(size, alignment) : std::malloc(size);
#else
    // aligned_alloc needs a size that is a multiple of the alignment: 100 bytes at 64 rounds up to
    // 128. Alignments no larger than max_align_t are already met by malloc.
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
#endif
    // The throwing forms pass this on to the caller, and the nothrow forms below turn it into
    // nullptr.
    if (!p) throw std::bad_alloc();
    return p;
}

void release_aligned(void* p) noexcept {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}
}  // namespace

namespace test_support {
std::size_t allocations_on_this_thread() noexcept { return allocation_count; }
}  // namespace test_support

// Every form of new, plain, array, aligned or nothrow, goes through counted_allocate and is
// counted once.
void* operator new(std::size_t size) { return counted_allocate(size, 0); }
void* operator new[](std::size_t size) { return counted_allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) {
    return counted_allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
// Unaligned blocks come from malloc, so free gives them back.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Aligned deletes go through release_aligned because on Windows those blocks came from
// _aligned_malloc and must not go to free().
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
