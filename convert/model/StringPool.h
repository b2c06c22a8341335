#pragma once

#include "convert/model/LargeBlockAllocator.h"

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
    std::basic_string<char, std::char_traits<char>, LargeBlockAllocator<char>> m_data;
    std::vector<uint64_t, LargeBlockAllocator<uint64_t>> m_offsets;
};

} // namespace cw
