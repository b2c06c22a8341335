// An allocator for the model's big arrays (a sheet's cells). Blocks of several megabytes are asked
// of the system in huge pages where it offers them, so that filling a million cells takes a few
// dozen page faults instead of thousands. Smaller blocks come from the usual heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace cw {

namespace detail {
inline constexpr size_t kHugePage = size_t(2) << 20;
// Below this a block comes from the heap as usual.
inline constexpr size_t kLargeBlock = size_t(2) << 20;

// Whether huge pages are wanted at all (CW_NO_HUGE_PAGES turns them off for benchmarks).
bool hugePagesWanted();

inline void* allocateLarge(size_t bytes)
{
#if defined(__linux__)
    if (bytes >= kLargeBlock && hugePagesWanted()) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages the block still works
        return p;
    }
#endif
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace detail

// Asks for huge pages under the whole 2 MiB pages of a block not yet touched (a vector's reserved
// storage, say). A hint only.
inline void adviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes)
{
#if defined(__linux__)
    if (!detail::hugePagesWanted())
        return;
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (begin + detail::kHugePage - 1) / detail::kHugePage * detail::kHugePage;
    const uintptr_t last = (begin + bytes) / detail::kHugePage * detail::kHugePage;
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

template <typename T> class LargeBlockAllocator {
public:
    using value_type = T;
    LargeBlockAllocator() noexcept = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(detail::allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }

    template <typename U> bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

// Gives a block of LargeBlockAllocator<T> back, for a unique_ptr that holds one.
template <typename T> struct LargeBlockDeleter {
    void operator()(T* p) const noexcept { LargeBlockAllocator<T>().deallocate(p, 0); }
};

} // namespace cw
