#include "convert/ods/DeflateJoin.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace cw {

namespace {

// Reads bits least significant first, as deflate packs them, through a 64-bit buffer. Past the
// end it reads zeros; failed() tells when the position went beyond the data.
class BitReader {
public:
    BitReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}

    // Makes at least 56 bits available.
    void refill()
    {
        if (m_next + 8 <= m_size) {
            uint64_t word;
            std::memcpy(&word, m_data + m_next, sizeof word);
            m_buffer |= word << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            const uint64_t byte = m_next < m_size ? m_data[m_next] : 0;
            ++m_next;
            m_buffer |= byte << m_count;
            m_count += 8;
        }
    }

    // The next bits (valid up to what refill() made available).
    uint32_t peek() const { return static_cast<uint32_t>(m_buffer); }
    void consume(unsigned count)
    {
        m_buffer >>= count;
        m_count -= count;
    }

    uint32_t bits(unsigned count)
    {
        if (m_count < count)
            refill();
        const uint32_t value = peek() & ((1u << count) - 1);
        consume(count);
        return value;
    }

    void align() { consume(m_count & 7); }
    // Skips whole bytes; the position must be aligned.
    void skipBytes(size_t count)
    {
        const uint64_t at = position() / 8 + count;
        m_buffer = 0;
        m_count = 0;
        m_next = static_cast<size_t>(std::min<uint64_t>(at, uint64_t(m_size) + 1));
    }

    uint64_t position() const { return uint64_t(m_next) * 8 - m_count; }
    bool failed() const { return position() > uint64_t(m_size) * 8; }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_next = 0;
    uint64_t m_buffer = 0;
    unsigned m_count = 0;
};

constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What a table entry stands for. Only the shape of the stream matters here, never the data, so a
// length or distance code's entry also covers its extra bits.
enum EntryKind : uint16_t { Invalid = 0, Literal = 1, Length = 2, EndOfBlock = 3 };
enum class Alphabet { Plain, Literals, Distances };

// A canonical Huffman code as a lookup table indexed by the next maxLength bits of input. An entry
// holds the bits to consume (code and extra bits, 5 bits), the kind (2 bits) and the symbol.
class HuffmanTable {
public:
    static uint16_t bitsOf(uint16_t entry) { return entry & 31u; }
    static uint16_t kindOf(uint16_t entry) { return (entry >> 5) & 3u; }
    static int symbolOf(uint16_t entry) { return entry >> 7; }

    // False when the lengths do not form a usable code.
    bool build(const uint8_t* lengths, size_t count, Alphabet alphabet)
    {
        std::array<uint16_t, 16> perLength{};
        unsigned maxLength = 0;
        for (size_t i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
            maxLength = std::max<unsigned>(maxLength, lengths[i]);
        }
        m_mask = (1u << maxLength) - 1;
        const size_t size = size_t(1) << maxLength;
        std::fill_n(m_entries.begin(), size, uint16_t(0));
        if (maxLength == 0)
            return true; // no codes at all (a block without matches may say so of distances)
        perLength[0] = 0;
        std::array<uint32_t, 16> next{};
        uint32_t code = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        for (size_t symbol = 0; symbol < count; ++symbol) {
            const unsigned len = lengths[symbol];
            if (len == 0)
                continue;
            const uint32_t c = next[len]++;
            if (c >= (1u << len))
                return false; // over-subscribed
            uint32_t reversed = 0;
            for (unsigned b = 0; b < len; ++b)
                reversed |= ((c >> b) & 1u) << (len - 1 - b);
            const uint16_t entry = entryFor(alphabet, symbol, len);
            for (size_t i = reversed; i < size; i += size_t(1) << len)
                m_entries[i] = entry;
        }
        return true;
    }

    // The entry for the next bits; at least 15 bits must be available.
    uint16_t lookup(const BitReader& in) const { return m_entries[in.peek() & m_mask]; }

private:
    static uint16_t entryFor(Alphabet alphabet, size_t symbol, unsigned len)
    {
        unsigned kind = Literal;
        unsigned bits = len;
        if (alphabet == Alphabet::Literals) {
            if (symbol == 256)
                kind = EndOfBlock;
            else if (symbol > 285)
                kind = Invalid;
            else if (symbol > 256) {
                kind = Length;
                bits += kLengthExtra[symbol - 257];
            }
        } else if (alphabet == Alphabet::Distances) {
            if (symbol > 29)
                kind = Invalid;
            else
                bits += kDistanceExtra[symbol];
        }
        if (kind == Invalid)
            return 0;
        return static_cast<uint16_t>((symbol << 7) | (kind << 5) | bits);
    }

    uint32_t m_mask = 0;
    // Only the first m_mask + 1 entries are in use, all written by build().
    std::array<uint16_t, size_t(1) << 15> m_entries;
};

constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

bool readDynamicTables(BitReader& in, HuffmanTable& literals, HuffmanTable& distances, HuffmanTable& scratch)
{
    const unsigned literalCount = in.bits(5) + 257;
    const unsigned distanceCount = in.bits(5) + 1;
    const unsigned codeLengthCount = in.bits(4) + 4;
    std::array<uint8_t, 19> codeLengths{};
    for (unsigned i = 0; i < codeLengthCount; ++i)
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.bits(3));
    HuffmanTable& codeLengthTable = scratch;
    if (in.failed() || !codeLengthTable.build(codeLengths.data(), codeLengths.size(), Alphabet::Plain))
        return false;
    std::array<uint8_t, 288 + 32> lengths{};
    const unsigned total = literalCount + distanceCount;
    for (unsigned i = 0; i < total;) {
        in.refill();
        const uint16_t entry = codeLengthTable.lookup(in);
        if (entry == 0)
            return false;
        in.consume(HuffmanTable::bitsOf(entry));
        const int symbol = HuffmanTable::symbolOf(entry);
        if (in.failed())
            return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + in.bits(2);
        } else if (symbol == 17) {
            repeat = 3 + in.bits(3);
        } else {
            repeat = 11 + in.bits(7);
        }
        if (i + repeat > total)
            return false;
        for (unsigned r = 0; r < repeat; ++r)
            lengths[i++] = value;
    }
    if (lengths[256] == 0)
        return false;
    return literals.build(lengths.data(), literalCount, Alphabet::Literals)
           && distances.build(lengths.data() + literalCount, distanceCount, Alphabet::Distances);
}

bool fixedTables(HuffmanTable& literals, HuffmanTable& distances)
{
    std::array<uint8_t, 288> lengths{};
    for (size_t i = 0; i < 288; ++i)
        lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    std::array<uint8_t, 30> distanceLengths{};
    distanceLengths.fill(5);
    return literals.build(lengths.data(), lengths.size(), Alphabet::Literals)
           && distances.build(distanceLengths.data(), distanceLengths.size(), Alphabet::Distances);
}

} // namespace

bool continueDeflateStream(std::string& compressed)
{
    const auto* data = reinterpret_cast<const unsigned char*>(compressed.data());
    BitReader in(data, compressed.size());
    // The tables are large: kept off the stack, once per thread.
    thread_local std::unique_ptr<std::array<HuffmanTable, 3>> tables;
    if (!tables)
        tables.reset(new std::array<HuffmanTable, 3>);
    HuffmanTable& literals = (*tables)[0];
    HuffmanTable& distances = (*tables)[1];
    uint64_t finalStart = 0;
    for (;;) {
        const uint64_t blockStart = in.position();
        const bool final = in.bits(1) != 0;
        const uint32_t type = in.bits(2);
        if (in.failed())
            return false;
        if (type == 0) {
            in.align();
            const uint32_t length = in.bits(16);
            const uint32_t complement = in.bits(16);
            if (in.failed() || (length ^ 0xFFFF) != complement)
                return false;
            in.skipBytes(length);
        } else {
            if (type == 3)
                return false;
            const bool tablesRead = type == 1 ? fixedTables(literals, distances)
                                              : readDynamicTables(in, literals, distances, (*tables)[2]);
            if (!tablesRead)
                return false;
            for (;;) {
                // Enough for a symbol, its extra bits, a distance and its extra bits.
                in.refill();
                const uint16_t entry = literals.lookup(in);
                const uint16_t kind = HuffmanTable::kindOf(entry);
                if (kind == Invalid)
                    return false;
                in.consume(HuffmanTable::bitsOf(entry));
                if (kind == EndOfBlock)
                    break;
                // A literal consumes nothing more; a length is followed by a distance. Decided
                // without a branch: literals and matches alternate unpredictably.
                const uint16_t distance = distances.lookup(in);
                const bool match = kind == Length;
                if (match && distance == 0)
                    return false;
                in.consume(match ? HuffmanTable::bitsOf(distance) : 0u);
                if (in.failed())
                    return false; // ran past the end (where zeros could decode forever)
            }
            if (in.failed())
                return false;
        }
        if (in.failed())
            return false;
        if (final) {
            finalStart = blockStart;
            break;
        }
    }
    const uint64_t end = in.position();
    const size_t used = static_cast<size_t>((end + 7) / 8);
    if (used != compressed.size())
        return false; // bytes after the end: not a stream this knows how to extend

    compressed[static_cast<size_t>(finalStart / 8)] &= static_cast<char>(~(1u << (finalStart % 8)));
    const unsigned usedBits = static_cast<unsigned>(end % 8);
    if (usedBits != 0) {
        // Padding bits to zero: with three or more, they hold the empty block's header.
        compressed.back() = static_cast<char>(static_cast<unsigned char>(compressed.back()) & ((1u << usedBits) - 1));
        if (8 - usedBits < 3)
            compressed.push_back('\0');
    } else {
        compressed.push_back('\0');
    }
    compressed.append("\x00\x00\xFF\xFF", 4);
    return true;
}

} // namespace cw
