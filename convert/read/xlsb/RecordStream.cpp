#include "convert/read/xlsb/RecordStream.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/package/ZipPackage.h"

#include <algorithm>

namespace cw::xlsb {

namespace {

// Bytes read from the source at a time; records longer than this grow the buffer as they arrive.
constexpr size_t kChunk = size_t(1) << 16;

// The records that open and close a block of records for later versions of the format.
constexpr uint16_t kFutureBegin = 35, kFutureEnd = 36;

} // namespace

size_t SpanSource::read(uint8_t* buffer, size_t size)
{
    const size_t n = std::min(size, m_bytes.size() - m_pos);
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
}

size_t PartSource::read(uint8_t* buffer, size_t size)
{
    return m_part.read(reinterpret_cast<char*>(buffer), size);
}

HeaderResult decodeHeader(std::span<const uint8_t> bytes, RecordHeader& header)
{
    size_t i = 0;
    if (i >= bytes.size())
        return HeaderResult::NeedMore;
    uint32_t type = bytes[i] & 0x7F;
    if (bytes[i++] & 0x80) {
        if (i >= bytes.size())
            return HeaderResult::NeedMore;
        if (bytes[i] & 0x80)
            return HeaderResult::Malformed; // a record type has two bytes at most
        type |= static_cast<uint32_t>(bytes[i++]) << 7;
    }
    uint32_t size = 0;
    for (int k = 0;; ++k) {
        if (i >= bytes.size())
            return HeaderResult::NeedMore;
        const uint8_t b = bytes[i++];
        size |= static_cast<uint32_t>(b & 0x7F) << (7 * k);
        if (!(b & 0x80))
            break;
        if (k == 3)
            return HeaderResult::Malformed; // a record size has four bytes at most
    }
    header.type = static_cast<uint16_t>(type);
    header.size = size;
    header.length = static_cast<uint8_t>(i);
    return HeaderResult::Ok;
}

RecordStream::RecordStream(ByteSource& source, std::string partName)
    : m_source(source), m_partName(std::move(partName))
{
}

bool RecordStream::fill(size_t n)
{
    if (m_end - m_pos >= n)
        return true;
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    while (m_end < n) {
        if (m_eof)
            return false;
        if (m_buffer.size() - m_end < kChunk / 2) {
            // Grow by what is needed, at most doubling: the size a record claims is only a claim.
            const size_t wanted = std::max(n, m_end + kChunk);
            const size_t grown = std::max<size_t>(m_buffer.size() * 2, kChunk);
            m_buffer.resize(std::min(wanted, grown));
        }
        const size_t got = m_source.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got == 0)
            m_eof = true;
        m_end += got;
    }
    return true;
}

bool RecordStream::next(Record& record)
{
    for (;;) {
        if (!nextRaw(record))
            return false;
        // Records for later versions of the format come in blocks that readers of this version
        // skip; inside them record numbers may mean something else.
        if (record.type == kFutureBegin) {
            ++m_futureDepth;
            continue;
        }
        if (record.type == kFutureEnd) {
            if (m_futureDepth > 0)
                --m_futureDepth;
            continue;
        }
        if (m_futureDepth == 0)
            return true;
    }
}

bool RecordStream::breakOff(const std::string& why)
{
    if (!salvage::active())
        throw ReadError(FailureReason::Damaged, "part " + m_partName + " " + why, m_partName, static_cast<int64_t>(m_offset));
    salvage::lost("the part " + m_partName + " " + why + ": its records from there on are lost", m_partName);
    m_brokenOff = true;
    m_pos = m_end;
    return false;
}

bool RecordStream::nextRaw(Record& record)
{
    if (m_brokenOff)
        return false;
    fill(6);
    if (m_pos == m_end)
        return false;
    RecordHeader header;
    const auto available = std::span<const uint8_t>(m_buffer.data() + m_pos, m_end - m_pos);
    const HeaderResult result = decodeHeader(available, header);
    if (result != HeaderResult::Ok)
        return breakOff("has a malformed record header at offset " + std::to_string(m_offset));
    if (!fill(size_t(header.length) + header.size))
        return breakOff("ends inside record " + std::to_string(header.type) + " at offset " + std::to_string(m_offset)
                        + " (it claims " + std::to_string(header.size) + " bytes, "
                        + std::to_string(m_end - m_pos - header.length) + " remain)");
    record.type = header.type;
    record.offset = m_offset;
    record.data = std::span<const uint8_t>(m_buffer.data() + m_pos + header.length, header.size);
    m_pos += size_t(header.length) + header.size;
    m_offset += uint64_t(header.length) + header.size;
    return true;
}

void Cursor::chars(std::string& out, size_t count)
{
    if (count > remaining() / 2)
        throw ShortRecord{};
    biff::appendUtf16le(out, m_data.data() + m_pos, count);
    m_pos += 2 * count;
}

void Cursor::wideString(std::string& out)
{
    const uint32_t count = u32();
    chars(out, count);
}

bool Cursor::nullableWideString(std::string& out)
{
    const uint32_t count = u32();
    if (count == 0xFFFFFFFFu)
        return false;
    chars(out, count);
    return true;
}

void Cursor::shortWideString(std::string& out)
{
    const uint16_t count = u16();
    chars(out, count);
}

void Cursor::richString(std::string& out, biff::FormatRunList* runs)
{
    const uint8_t flags = u8(); // formatting runs, phonetic text
    wideString(out);
    if (!runs)
        return;
    runs->clear();
    if (!(flags & 0x01))
        return;
    // Each run takes 4 bytes: a count past what the record holds is damage, read as far as it goes.
    const uint32_t count = std::min<uint32_t>(u32(), static_cast<uint32_t>(remaining() / 4));
    runs->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t at = u16();
        runs->emplace_back(at, u16());
    }
}

} // namespace cw::xlsb
