// The record layer of the binary workbook reader: record headers, the record stream over parts of
// any size, RK numbers and the strings of the format.
#include "convert/read/WorkbookReader.h"
#include "convert/read/biff/RkNumber.h"
#include "convert/read/xlsb/RecordStream.h"
#include "tests/read_xlsb/XlsbFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cw;
using namespace cw::xlsb;
namespace fx = cw::test::xlsb;

namespace {

std::vector<uint8_t> bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Every record of a part as (type, size).
std::vector<std::pair<uint16_t, size_t>> readAll(const std::string& part)
{
    const auto data = bytes(part);
    SpanSource source(data);
    RecordStream stream(source, "xl/part.bin");
    std::vector<std::pair<uint16_t, size_t>> out;
    Record r;
    while (stream.next(r))
        out.emplace_back(r.type, r.data.size());
    return out;
}

} // namespace

TEST(XlsbRecords, HeadersAreSevenBitsAByte)
{
    struct Case {
        std::vector<uint8_t> bytes;
        HeaderResult result;
        uint16_t type;
        uint32_t size;
        uint8_t length;
    };
    const Case cases[] = {
        {{0x00, 0x00}, HeaderResult::Ok, 0, 0, 2},
        {{0x07, 0x0C}, HeaderResult::Ok, 7, 12, 2},
        {{0x9C, 0x01, 0x24}, HeaderResult::Ok, 156, 36, 3},          // two bytes of type
        {{0x81, 0x7F, 0x80, 0x01}, HeaderResult::Ok, 0x3F81, 128, 4}, // the largest type, two bytes of size
        {{0x01, 0xFF, 0xFF, 0xFF, 0x7F}, HeaderResult::Ok, 1, 0x0FFFFFFF, 5}, // four bytes of size
        {{0x81, 0x81}, HeaderResult::Malformed, 0, 0, 0},              // a third byte of type
        {{0x01, 0x80, 0x80, 0x80, 0x80}, HeaderResult::Malformed, 0, 0, 0}, // a fifth byte of size
        {{}, HeaderResult::NeedMore, 0, 0, 0},
        {{0x9C}, HeaderResult::NeedMore, 0, 0, 0},
        {{0x01, 0x80}, HeaderResult::NeedMore, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RecordHeader h;
        const HeaderResult result = decodeHeader(c.bytes, h);
        EXPECT_EQ(result, c.result) << ::testing::PrintToString(c.bytes);
        if (result == HeaderResult::Ok && c.result == HeaderResult::Ok) {
            EXPECT_EQ(h.type, c.type);
            EXPECT_EQ(h.size, c.size);
            EXPECT_EQ(h.length, c.length);
        }
    }
}

TEST(XlsbRecords, StreamReadsRecordsOfAnySizeAndSkipsBlocksForLaterVersions)
{
    // A record far larger than the stream's buffer, and a block of records meant for later
    // versions (whose record 1 is no blank cell) between two ordinary ones.
    const std::string big(300000, 'x');
    const std::string part = fx::record(129) + fx::record(7, std::string(12, '\0')) + fx::record(60, big)
                             + fx::record(35, fx::u32(0)) + fx::record(1, std::string(9, '\0'))
                             + fx::record(35) + fx::record(1) + fx::record(36) + fx::record(36) + fx::record(130);
    const auto records = readAll(part);
    const std::vector<std::pair<uint16_t, size_t>> expected = {{129, 0}, {7, 12}, {60, 300000}, {130, 0}};
    EXPECT_EQ(records, expected);
}

TEST(XlsbRecords, DamagedStreamsFailClearly)
{
    struct Case {
        const char* what;
        std::string part;
        const char* message;
    };
    const Case cases[] = {
        {"a record cut short", fx::record(129) + std::string("\x07\x0C\x00\x00", 4), "ends inside record 7 at offset 3"},
        {"a size past the part", std::string("\x3C\xFF\xFF\xFF\x7F", 5) + "tiny", "claims 268435455 bytes, 4 remain"},
        {"a malformed header", std::string("\x81\x81\x01", 3), "malformed record header at offset 0"},
    };
    for (const Case& c : cases) {
        try {
            readAll(c.part);
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const ReadError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("xl/part.bin"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
    // A part that ends between records is whole; an empty one holds no records.
    EXPECT_TRUE(readAll("").empty());
}

TEST(XlsbRecords, RkNumbers)
{
    const struct {
        uint32_t rk;
        double value;
    } cases[] = {
        {0x3FF00000, 1.0},                       // the high bits of a double
        {0x3FF00001, 0.01},                      // ... divided by 100
        {(123u << 2) | 2, 123},                  // an integer
        {(12345u << 2) | 3, 123.45},             // an integer divided by 100
        {static_cast<uint32_t>(-5 * 4) | 2, -5}, // a negative integer
        {0xC0000000, -2.0},
        {0x00000002, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(biff::decodeRk(c.rk), c.value) << std::hex << c.rk;
}

TEST(XlsbRecords, CursorReadsTheFormatsStrings)
{
    // A 32-bit counted string with a character outside the basic plane, a null string, a 16-bit
    // counted string and a rich string whose formatting runs follow its text.
    const std::string data = fx::wide("Grüße 😀") + fx::u32(0xFFFFFFFF) + fx::shortWide("a\"b") + fx::u8(1)
                             + fx::wide("rich") + fx::u32(1) + fx::u32(0);
    const auto b = bytes(data);
    Cursor c(b);
    std::string s;
    c.wideString(s);
    EXPECT_EQ(s, "Grüße 😀");
    s.clear();
    EXPECT_FALSE(c.nullableWideString(s));
    c.shortWideString(s);
    EXPECT_EQ(s, "a\"b");
    s.clear();
    c.richString(s);
    EXPECT_EQ(s, "rich");

    // A count larger than the record is refused before anything is allocated.
    const auto huge = bytes(fx::u32(0x7FFFFFFF) + "ab");
    Cursor h(huge);
    EXPECT_THROW(h.wideString(s), ShortRecord);
    Cursor empty(std::span<const uint8_t>{});
    EXPECT_THROW(empty.u32(), ShortRecord);
}
