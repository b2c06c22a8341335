// Real workbooks damaged the ways files are: cut short, bytes flipped inside a sheet's compressed
// data, a broken sector chain, a record whose length runs past the stream. Each must come back as
// recovered, with the cells before the damage equal to the undamaged file's and notes that say
// what was lost.
#include "convert/read/WorkbookReader.h"
#include "convert/read/cfb/CompoundFile.h"
#include "convert/read/package/ZipSalvage.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iostream>

namespace cw {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes corpusBytes(const char* name)
{
    QFile file(test::corpusFile(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

bool hasLostNote(const Workbook& book, std::string_view words)
{
    return std::any_of(book.notes.begin(), book.notes.end(),
                       [&](const Note& n) { return n.lost && n.what.find(words) != std::string::npos; });
}

// Every recovered sheet's cells are the first cells of the same sheet of the whole file, with the
// same values; a text left empty is allowed only when the book says strings were lost. Returns
// the number of cells compared.
size_t expectPrefixOfOriginal(const Workbook& whole, const Workbook& recovered)
{
    const bool stringsLost = hasLostNote(recovered, "strings");
    size_t compared = 0;
    for (const Sheet& sheet : recovered.sheets) {
        const auto original = std::find_if(whole.sheets.begin(), whole.sheets.end(),
                                           [&](const Sheet& s) { return s.name == sheet.name; });
        EXPECT_NE(original, whole.sheets.end()) << sheet.name;
        if (original == whole.sheets.end())
            continue;
        EXPECT_LE(sheet.cells.size(), original->cells.size()) << sheet.name;
        const size_t n = std::min(sheet.cells.size(), original->cells.size());
        for (size_t i = 0; i < n; ++i) {
            const Cell& got = sheet.cells[i];
            const Cell& want = original->cells[i];
            const std::string where = sheet.name + "!" + cellName(want.row, want.col);
            if (got.row != want.row || got.col != want.col || got.type != want.type) {
                ADD_FAILURE() << where << ": the recovered cell is " << cellName(got.row, got.col) << " of type "
                              << int(got.type) << ", the whole file's of type " << int(want.type);
                return compared;
            }
            if (want.type == CellType::Text) {
                const std::string_view text = recovered.strings.get(got.text);
                if (!(stringsLost && text.empty())) {
                    EXPECT_EQ(text, whole.strings.get(want.text)) << where;
                }
            } else if (want.type == CellType::Number) {
                EXPECT_EQ(got.number, want.number) << where;
            }
            ++compared;
        }
    }
    return compared;
}

// Reads a damaged copy: it must be recovered (or refused as damaged when nothing is left).
std::shared_ptr<Workbook> readDamaged(const Bytes& bytes, const std::string& what)
{
    try {
        auto book = readWorkbookFromMemory(bytes);
        EXPECT_TRUE(book->recovered) << what << ": read as whole";
        EXPECT_TRUE(hasLostNote(*book, "damaged")) << what;
        return book;
    } catch (const ReadError& error) {
        EXPECT_EQ(error.reason(), FailureReason::Damaged) << what << ": " << error.what();
        std::cerr << what << ": nothing recovered: " << error.what() << "\n";
        return nullptr;
    }
}

struct Sample {
    const char* file;
    size_t minCellsAt70; // cells at least recovered from the copy cut at 70%
};

class CutShort : public testing::TestWithParam<Sample> {};

TEST_P(CutShort, KeepsTheCellsBeforeTheCut)
{
    CW_REQUIRE_CORPUS();
    const Bytes bytes = corpusBytes(GetParam().file);
    ASSERT_FALSE(bytes.empty());
    const auto whole = readWorkbookFromMemory(bytes);
    ASSERT_FALSE(whole->recovered);
    for (const int percent : {50, 70, 90}) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * percent / 100));
        const std::string what = std::string(GetParam().file) + " cut at " + std::to_string(percent) + "%";
        const auto book = readDamaged(cut, what);
        if (!book)
            continue;
        const size_t cells = expectPrefixOfOriginal(*whole, *book);
        if (percent == 70) {
            EXPECT_GE(cells, GetParam().minCellsAt70) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CutShort,
                         testing::Values(Sample{"edr__Test10x10000.xlsx", 1000}, Sample{"edr__Test10x10000.xlsb", 1000},
                                         Sample{"gnumeric__functions.xls", 100}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// Four bytes flipped in the middle of the first sheet's compressed data.
TEST(DamagedZip, FlippedBytesInASheetKeepTheRowsBefore)
{
    CW_REQUIRE_CORPUS();
    for (const char* file : {"edr__Test10x10000.xlsx", "edr__Test10x10000.xlsb"}) {
        const Bytes bytes = corpusBytes(file);
        ASSERT_FALSE(bytes.empty());
        const auto whole = readWorkbookFromMemory(bytes);
        Bytes damaged = bytes;
        bool flipped = false;
        for (const LocalEntry& entry : scanLocalHeaders(bytes)) {
            if (entry.name.find("worksheets/sheet1.") == std::string::npos)
                continue;
            const size_t middle = static_cast<size_t>(entry.dataOffset + entry.available / 2);
            for (size_t i = 0; i < 4; ++i)
                damaged[middle + i] ^= 0xFF;
            flipped = true;
        }
        ASSERT_TRUE(flipped) << file;
        const auto book = readDamaged(damaged, file);
        ASSERT_TRUE(book) << file;
        EXPECT_GT(expectPrefixOfOriginal(*whole, *book), 100u) << file;
        EXPECT_TRUE(hasLostNote(*book, "sheet1.")) << file;
    }
}

// The zip directory gone, the parts still whole: found from their own headers, nothing else lost.
TEST(DamagedZip, MissingDirectoryFindsThePartsFromTheirHeaders)
{
    CW_REQUIRE_CORPUS();
    const Bytes bytes = corpusBytes("edr__Test10x10000.xlsx");
    ASSERT_FALSE(bytes.empty());
    const auto whole = readWorkbookFromMemory(bytes);
    Bytes damaged = bytes;
    // Spoil every central directory signature.
    for (size_t i = 0; i + 4 <= damaged.size(); ++i) {
        if (damaged[i] == 'P' && damaged[i + 1] == 'K' && damaged[i + 2] == 1 && damaged[i + 3] == 2)
            damaged[i + 2] = 9;
    }
    const auto book = readDamaged(damaged, "directory spoilt");
    ASSERT_TRUE(book);
    EXPECT_TRUE(hasLostNote(*book, "zip directory"));
    ASSERT_EQ(book->sheets.size(), whole->sheets.size());
    expectPrefixOfOriginal(*whole, *book);
    for (size_t s = 0; s < whole->sheets.size(); ++s)
        EXPECT_EQ(book->sheets[s].cells.size(), whole->sheets[s].cells.size());
}

// The workbook stream of an .xls, where its bytes lie in the file.
struct StreamLayout {
    Bytes stream;
    std::vector<size_t> sectorOffsets; // file offset of each 512-byte sector of the stream
};

StreamLayout workbookLayout(const Bytes& bytes)
{
    StreamLayout layout;
    const cfb::CompoundFile file(bytes);
    const cfb::Entry* entry = file.find("Workbook");
    if (!entry)
        return layout;
    layout.stream = file.readStream(*entry);
    // Follow the stream's chain through the first allocation sectors named in the header.
    const auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &bytes[at], 4); return v; };
    std::vector<uint32_t> fat;
    for (size_t i = 0; i < 109; ++i) {
        const uint32_t sector = u32(76 + 4 * i);
        if (sector >= 0xFFFFFFFA)
            break;
        for (size_t k = 0; k < 128; ++k)
            fat.push_back(u32((sector + 1) * 512 + 4 * k));
    }
    for (uint32_t id = entry->start; id < fat.size() && layout.sectorOffsets.size() * 512 < layout.stream.size(); id = fat[id])
        layout.sectorOffsets.push_back((id + 1) * size_t(512));
    return layout;
}

// The .xls both compound-file tests damage, read whole, with its stream's layout.
class DamagedCompoundFile : public testing::Test {
protected:
    void SetUp() override
    {
        CW_REQUIRE_CORPUS();
        bytes = corpusBytes("gnumeric__functions.xls");
        ASSERT_FALSE(bytes.empty());
        whole = readWorkbookFromMemory(bytes);
        layout = workbookLayout(bytes);
        ASSERT_GT(layout.sectorOffsets.size(), 8u);
    }
    Bytes bytes;
    std::shared_ptr<Workbook> whole;
    StreamLayout layout;
};

TEST_F(DamagedCompoundFile, BrokenSectorChainKeepsTheRecordsBefore)
{
    // The allocation entry of a sector late in the stream points far outside the file.
    const size_t middle = layout.sectorOffsets.size() * 9 / 10;
    const uint32_t sector = static_cast<uint32_t>(layout.sectorOffsets[middle] / 512 - 1);
    Bytes damaged = bytes;
    uint32_t fatSector;
    std::memcpy(&fatSector, &bytes[76 + 4 * (sector / 128)], 4);
    const uint32_t outside = 0x00FFFFFF;
    std::memcpy(&damaged[(fatSector + 1) * 512 + 4 * (sector % 128)], &outside, 4);
    const auto book = readDamaged(damaged, "chain broken");
    ASSERT_TRUE(book);
    EXPECT_GT(expectPrefixOfOriginal(*whole, *book), 10u);
    EXPECT_TRUE(hasLostNote(*book, "breaks off"));
}

TEST_F(DamagedCompoundFile, RecordLengthOverrunKeepsTheRecordsBefore)
{
    // Walk the records to the first one past 80% of the stream whose header lies in one sector.
    size_t at = 0;
    while (at + 4 <= layout.stream.size()) {
        const size_t length = layout.stream[at + 2] | (layout.stream[at + 3] << 8);
        if (at > layout.stream.size() * 8 / 10 && at % 512 <= 508 && layout.stream.size() - at < 0xFFFF)
            break;
        at += 4 + length;
    }
    ASSERT_LT(at + 4, layout.stream.size());
    Bytes damaged = bytes;
    const size_t fileAt = layout.sectorOffsets[at / 512] + at % 512;
    damaged[fileAt + 2] = 0xFF;
    damaged[fileAt + 3] = 0xFF;
    const auto book = readDamaged(damaged, "record overrun");
    ASSERT_TRUE(book);
    EXPECT_GT(expectPrefixOfOriginal(*whole, *book), 10u);
    EXPECT_TRUE(hasLostNote(*book, "breaks off at byte " + std::to_string(at)));
}

// Recovery never reads past a refusal: a zip bomb found while salvaging fails the file as the
// strict read did.
TEST(Recovery, LimitsStayRefusals)
{
    CW_REQUIRE_CORPUS();
    Bytes bytes = corpusBytes("edr__Test10x10000.xlsx");
    ASSERT_FALSE(bytes.empty());
    // The sheet's local header claims an inflated size far past the limit, and the directory is gone.
    for (const LocalEntry& entry : scanLocalHeaders(bytes)) {
        if (entry.name.find("worksheets/sheet1.") == std::string::npos)
            continue;
        const size_t header = static_cast<size_t>(entry.dataOffset) - 30 - entry.name.size();
        const uint32_t huge = 0xF0000000;
        std::memcpy(&bytes[header + 22], &huge, 4);
    }
    bytes.resize(bytes.size() * 7 / 10);
    try {
        readWorkbookFromMemory(bytes);
        FAIL() << "read";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.reason(), FailureReason::Damaged) << error.what();
    }
}

// Another format under an Excel name says what it is.
TEST(Recovery, OpenDocumentUnderAnExcelNameSaysWhatItIs)
{
    CW_REQUIRE_CORPUS();
    const QString ods = test::sharedDir() + QStringLiteral("/../ref/lo/xlsx/edr__Test10x10000.ods");
    QFile file(ods);
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no LibreOffice conversion at hand";
    const QByteArray data = file.readAll();
    try {
        readWorkbookFromMemory(Bytes(data.begin(), data.end()));
        FAIL() << "read";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.reason(), FailureReason::NotAWorkbook);
        EXPECT_NE(std::string(error.what()).find("OpenDocument spreadsheet"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace cw
