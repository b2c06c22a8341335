#pragma once

#include "convert/model/BigArray.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// Texts stored back to back in one buffer, addressed by index. Adding never invalidates indexes;
// a view stays valid until the next add.
class StringPool {
public:
    uint32_t add(std::string_view text)
    {
        if (m_offsets.size() == m_offsets.capacity())
            m_offsets.reserve(grown(m_offsets.size() + 1, m_offsets.capacity(), sizeof(uint64_t)));
        if (m_data.size() + text.size() > m_data.capacity())
            m_data.reserve(grown(m_data.size() + text.size() + 1, m_data.capacity() + 1, 1) - 1);
        m_offsets.push_back(m_data.size());
        m_data.append(text);
        return static_cast<uint32_t>(m_offsets.size() - 1);
    }
    std::string_view get(uint32_t index) const
    {
        const size_t begin = m_offsets[index];
        const size_t end = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_data.size();
        return std::string_view(m_data).substr(begin, end - begin);
    }
    uint32_t size() const { return static_cast<uint32_t>(m_offsets.size()); }
    bool empty() const { return m_offsets.empty(); }
    size_t bytes() const { return m_data.size() + m_offsets.size() * sizeof(uint64_t); }
    void reserve(size_t count, size_t bytes)
    {
        m_offsets.reserve(count);
        m_data.reserve(bytes);
    }

private:
    // The next capacity, in elements, for a buffer that needs room for `need`: twice the current,
    // except that a buffer past a quarter of a megabyte goes straight to a whole big block (huge
    // pages) instead of passing through sizes that take a page fault per 4 KiB.
    static size_t grown(size_t need, size_t capacity, size_t elementBytes)
    {
        size_t want = std::max(need, capacity * 2);
        if (want * elementBytes >= kJumpBytes && want * elementBytes < kBigBlockBytes)
            want = kBigBlockBytes / elementBytes;
        return want;
    }
    static constexpr size_t kJumpBytes = 256 * 1024;

    BigString m_data;
    BigVector<uint64_t> m_offsets;
};

} // namespace cw
