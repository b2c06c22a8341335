// The storage of the model's big arrays (a sheet's cells, formulas and rows, the string pool),
// chosen here once: the model's types name BigVector and BigString, never the allocator behind
// them. Today that is LargeBlockAllocator, which asks for huge pages from kBigBlockBytes on.
#pragma once

#include "convert/model/LargeBlockAllocator.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace cw {

template <typename T> using BigAllocator = LargeBlockAllocator<T>;
template <typename T> using BigVector = std::vector<T, BigAllocator<T>>;
using BigString = std::basic_string<char, std::char_traits<char>, BigAllocator<char>>;

// One raw block of BigAllocator's, for buffers that are not containers (a file's bytes, a text
// arena), and how to get one.
template <typename T> using BigBlock = std::unique_ptr<T, LargeBlockDeleter<T>>;
template <typename T> BigBlock<T> allocateBigBlock(size_t count)
{
    return BigBlock<T>(BigAllocator<T>().allocate(count));
}

// The block size from which BigAllocator's blocks come in huge pages; growth policies that jump
// to a whole block (StringPool) tune to it.
inline constexpr size_t kBigBlockBytes = detail::kLargeBlock;

} // namespace cw
