// The compound file container: streams read back whole from big and mini sectors, and damaged
// containers (loops, chains leaving the file, lying sizes, truncation) refused with ReadError.
#include "convert/read/WorkbookReader.h"
#include "convert/read/cfb/CompoundFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace cw;

namespace {

// kEnd ends a chain and kFree marks an unused entry. kFatSector marks a sector that holds the
// allocation table, as sector 0 does here.
constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;

// Both helpers write little-endian, low byte first, at a byte offset into the buffer.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

struct Stream {
    std::string name;
    // Names are written one byte per UTF-16 unit, so only single-byte characters come out as
    // written.
    std::vector<uint8_t> data;
};

// A version 3 compound file (512-byte sectors) with up to three streams below the root: sector 0
// holds the allocation table, sector 1 the directory; streams of 4096 bytes or more get sectors
// of their own, smaller ones go to the mini stream.
struct Built {
    std::vector<uint8_t> bytes;
    // An empty stream gets kEnd here, meaning no chain at all.
    std::vector<uint32_t> firstSector; // per stream: first sector (or mini sector)
};

Built buildCompound(const std::vector<Stream>& streams)
{
    // Sectors 0 and 1 are reserved up front. Their FAT entries mark sector 0 as the table and
    // sector 1 as a one-sector directory chain.
    std::vector<std::vector<uint8_t>> sectors(2, std::vector<uint8_t>(512, 0));
    std::vector<uint32_t> fat = {kFatSector, kEnd};
    // Appends consecutive sectors, chains each to the next and ends the last with kEnd. For
    // example, 5000 bytes need (5000+511)/512 = 10 sectors; in a file with only that stream they
    // are sectors 2 to 11. Empty data allocates nothing and returns kEnd.
    auto allocate = [&](const std::vector<uint8_t>& data) {
        const uint32_t first = static_cast<uint32_t>(sectors.size());
        const size_t count = (data.size() + 511) / 512;
        for (size_t i = 0; i < count; ++i) {
            std::vector<uint8_t> s(512, 0);
            // The min copies only the bytes that remain, so the last sector is zero-padded: for
            // 5000 bytes, sector 10 of the run gets 392 bytes.
            std::memcpy(s.data(), data.data() + i * 512, std::min<size_t>(512, data.size() - i * 512));
            sectors.push_back(std::move(s));
            fat.push_back(i + 1 < count ? first + static_cast<uint32_t>(i) + 1 : kEnd);
        }
        return count ? first : kEnd;
    };
    Built built;
    std::vector<uint8_t> mini;
    std::vector<uint32_t> miniFat;
    for (const Stream& s : streams) {
        // The 4096 threshold here matches the value written at header offset 56.
        if (s.data.size() >= 4096) {
            built.firstSector.push_back(allocate(s.data));
        } else {
            // Small streams take 64-byte mini sectors, starting at the next free one. 130 bytes
            // take (130+63)/64 = 3 mini sectors and are padded to 192 bytes.
            const uint32_t first = static_cast<uint32_t>(mini.size() / 64);
            const size_t count = (s.data.size() + 63) / 64;
            mini.insert(mini.end(), s.data.begin(), s.data.end());
            mini.resize((first + count) * 64, 0);
            for (size_t i = 0; i < count; ++i)
                miniFat.push_back(i + 1 < count ? first + static_cast<uint32_t>(i) + 1 : kEnd);
            built.firstSector.push_back(count ? first : kEnd);
        }
    }
    uint32_t miniFatStart = kEnd, miniStart = kEnd;
    // The mini FAT and the mini stream exist only if some stream was small. They are allocated
    // after all big streams, and miniStart becomes the root's start.
    if (!miniFat.empty()) {
        std::vector<uint8_t> table(miniFat.size() * 4);
        for (size_t i = 0; i < miniFat.size(); ++i)
            put32(table, 4 * i, miniFat[i]);
        miniFatStart = allocate(table);
        miniStart = allocate(mini);
    }
    // Directory: the root, then the streams as a chain of right siblings.
    auto entry = [&](size_t index, const std::string& name, uint8_t type, uint32_t right, uint32_t child,
                     uint32_t start, uint32_t size) {
        std::vector<uint8_t>& d = sectors[1];
        // Entries are 128 bytes, so the single directory sector holds the root and at most three
        // streams.
        const size_t at = index * 128;
        for (size_t i = 0; i < name.size(); ++i)
            put16(d, at + 2 * i, static_cast<uint8_t>(name[i]));
        // The name length counts bytes including the terminator: "Root Entry" gives 2 * 11 = 22.
        put16(d, at + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
        d[at + 66] = type;
        put32(d, at + 68, kFree);
        put32(d, at + 72, right);
        put32(d, at + 76, child);
        put32(d, at + 116, start);
        put32(d, at + 120, size);
    };
    // The root's child is entry 1, the first stream. Its start and size describe the mini stream.
    entry(0, "Root Entry", 5, kFree, streams.empty() ? kFree : 1, miniStart, static_cast<uint32_t>(mini.size()));
    for (size_t i = 0; i < streams.size(); ++i)
        entry(i + 1, streams[i].name, 2, i + 1 < streams.size() ? static_cast<uint32_t>(i + 2) : kFree, kFree,
              built.firstSector[i], static_cast<uint32_t>(streams[i].data.size()));
    // The table is padded with kFree to 128 four-byte entries, filling all 512 bytes of sector 0.
    fat.resize(128, kFree);
    for (size_t i = 0; i < 128; ++i)
        put32(sectors[0], 4 * i, fat[i]);

    std::vector<uint8_t> header(512, 0);
    const uint8_t magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), magic, 8);
    put16(header, 24, 0x3E);
    put16(header, 26, 3);
    put16(header, 28, 0xFFFE);
    // Offset 30 is the field the "invalid sector size" case corrupts.
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, 1);      // allocation table sectors
    put32(header, 48, 1);      // first directory sector
    put32(header, 56, 4096);
    put32(header, 60, miniFatStart);
    put32(header, 64, miniFat.empty() ? 0 : 1);
    put32(header, 68, kEnd);   // no DIFAT sectors
    put32(header, 72, 0);
    // Of the header's 109 table-sector slots, only the first is used; it names sector 0. The
    // "allocation table past the end" case overwrites it.
    for (size_t i = 0; i < 109; ++i)
        put32(header, 76 + 4 * i, i == 0 ? 0 : kFree);
    // The sectors follow the 512-byte header in index order, so sector n starts at byte 512 * (n +
    // 1). fatAt and the raw offsets below rely on this layout.
    built.bytes = header;
    for (const auto& s : sectors)
        built.bytes.insert(built.bytes.end(), s.begin(), s.end());
    return built;
}

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> v(size);
    // Adding i / 256 keeps bytes 512 apart from matching: they differ by (512*7 + 2) mod 256 = 2.
    // A misplaced sector therefore changes the data.
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return v;
}

// The FAT entry of sector `id` in a built file.
size_t fatAt(uint32_t id) { return 512 + 4 * static_cast<size_t>(id); }

// Returns the message of a ReadError thrown by construction or by use, and an empty string when
// nothing throws. An empty result contains no expected phrase, so a missing error fails the check.
// Other exception types propagate.
std::string readError(const std::vector<uint8_t>& bytes, const std::function<void(const cfb::CompoundFile&)>& use)
{
    try {
        const cfb::CompoundFile file(bytes);
        use(file);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CompoundFile, ReadsBigAndMiniStreamsWhole)
{
    const auto big = pattern(5000);
    const auto small = pattern(130);
    // One stream goes to big sectors, one to the mini stream, and one is empty, so each path in
    // readStream is used.
    const Built built = buildCompound({{"Workbook", big}, {"\x05SummaryInformation", small}, {"Empty", {}}});
    const cfb::CompoundFile file(built.bytes);
    ASSERT_NE(file.find("workbook"), nullptr) << "names compare without regard to case";
    EXPECT_EQ(file.readStream(*file.find("Workbook")), big);
    EXPECT_EQ(file.readStream(*file.find("\x05SummaryInformation")), small);
    EXPECT_TRUE(file.readStream(*file.find("Empty")).empty());
    EXPECT_EQ(file.find("Book"), nullptr);
}

TEST(CompoundFile, RefusesDamagedContainers)
{
    const auto big = pattern(5000);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const Built&)> damage;
        const char* expected;
    };
    // The loop case sends the Workbook's fourth sector back to its first. 557's offset is entry
    // 1's size field, raised to 9000 against a chain of 10 * 512 = 5120 bytes. Cutting 1200 bytes
    // removes the last two sectors and 176 bytes of the one before.
    const Case cases[] = {
        {"a chain that loops back", [](auto& b, const Built& built) { put32(b, fatAt(built.firstSector[0] + 3), built.firstSector[0]); },
         "loops"},
        {"a chain that points past the end", [](auto& b, const Built& built) { put32(b, fatAt(built.firstSector[0] + 2), 5000); },
         "leaves the file"},
        {"a size larger than the chain", [](auto& b, const Built&) { put32(b, 512 + 512 + 128 + 120, 9000); },
         "shorter than its recorded size"},
        {"a file cut inside the stream", [](auto& b, const Built&) { b.erase(b.end() - 1200, b.end()); }, "truncated"},
        {"a directory chain that loops", [](auto& b, const Built&) { put32(b, fatAt(1), 1); }, "loops"},
        {"an allocation table past the end", [](auto& b, const Built&) { put32(b, 76, 900); }, "truncated"},
        {"an invalid sector size", [](auto& b, const Built&) { put16(b, 30, 7); }, "sector size"},
        {"a header cut short", [](auto& b, const Built&) { b.erase(b.begin() + 300, b.end()); }, "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built built = buildCompound({{"Workbook", big}});
        c.damage(built.bytes, built);
        // The stream is read only if found, so directory damage must fail in the constructor or in
        // find.
        const std::string error = readError(built.bytes, [](const cfb::CompoundFile& f) {
            if (const cfb::Entry* e = f.find("Workbook"))
                f.readStream(*e);
        });
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(CompoundFile, DirectoryTreesThatPointBackEndWithoutLooping)
{
    Built built = buildCompound({{"A", pattern(10)}, {"B", pattern(10)}, {"C", pattern(10)}});
    // C's right sibling points back to A, and A's child link to the root.
    put32(built.bytes, 512 + 512 + 3 * 128 + 72, 1);
    put32(built.bytes, 512 + 512 + 1 * 128 + 76, 0);
    const cfb::CompoundFile file(built.bytes);
    // Four entries mean the root and three streams, each counted once despite the back links.
    EXPECT_EQ(file.entries().size(), 4u);
}

TEST(CompoundDocument, NamesWhatTheContainerHoldsInsteadOfAWorkbook)
{
    struct Case {
        std::vector<Stream> streams;
        const char* expected;
    };
    // None of these containers has a Workbook stream. The other stream names decide which message
    // is expected.
    const Case cases[] = {
        {{{"EncryptionInfo", pattern(100)}, {"EncryptedPackage", pattern(200)}}, "encrypted"},
        {{{"WordDocument", pattern(100)}}, "Word document"},
        {{{"Something", pattern(100)}}, "without an Excel workbook"},
    };
    for (const Case& c : cases) {
        try {
            readCompoundDocument(buildCompound(c.streams).bytes);
            ADD_FAILURE() << "read";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}
