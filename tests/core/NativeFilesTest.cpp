// Files named in any script: a workbook in a folder named in Cyrillic or Japanese reads, and its
// .ods is written beside it and replaced in place on a second run, with no temporary file left.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "core/base/NativeFiles.h"
#include "tests/read_xlsx/XlsxFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace cw {
namespace {

namespace fs = std::filesystem;

class NativeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock count goes into the folder name, so each fixture gets its own folder under the
        // system temp folder and TearDown removes it whole.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_root = fs::temp_directory_path() / ("cw-native-" + std::to_string(stamp));
        fs::create_directories(m_root);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown; a leftover
        // folder is ignored.
        fs::remove_all(m_root, ec);
    }
    // The root is handed out as UTF-8 text, so tests build names by joining strings and turn them
    // back into paths with pathFromUtf8.
    std::string root() const { return utf8FromPath(m_root); }

    fs::path m_root;
};

void writeBytes(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = openFile(pathFromUtf8(name), "wb");
    // ASSERT in a void helper returns only from this helper; the calling test carries on and fails
    // later on the missing file.
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pathFromUtf8(folder)))
        names.push_back(utf8FromPath(entry.path().filename()));
    // Sorted, so the comparison with an expected list does not depend on the order the directory
    // iterator yields names.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(NativeFiles, AWorkbookNamedInAnyScriptConvertsAndItsOutputIsReplaced)
{
    test::XlsxParts parts;
    parts.sheets = {R"(<row r="1"><c r="A1"><v>42</v></c></row>)"};
    const std::vector<unsigned char> workbook = parts.build();

    // Each name is used for the folder and for both files in it, so every path the reader and
    // writer open carries non-Latin text.
    for (const std::string name : {"Отчёт за квартал", "売上データ 2024"}) {
        SCOPED_TRACE(name);
        const std::string folder = root() + "/" + name;
        // create_directory returns false when the folder already exists, so a clash between the
        // two names would stop here.
        ASSERT_TRUE(fs::create_directory(pathFromUtf8(folder)));
        const std::string input = folder + "/" + name + ".xlsx";
        const std::string output = folder + "/" + name + ".ods";
        writeBytes(input, workbook);

        const auto book = readWorkbook(input);
        ASSERT_EQ(book->sheets.size(), 1u);
        ASSERT_EQ(book->sheets[0].cells.size(), 1u);
        EXPECT_EQ(book->sheets[0].cells[0].number, 42);

        OdsDocument document;
        document.sheets.push_back(OdsSheet{"Лист 一", book, 0});
        writeOds(document, output);
        // The one-sheet size is kept so the two-sheet write must end up larger, which shows the
        // second write replaced the first file rather than leaving it.
        const auto first = fs::file_size(pathFromUtf8(output));
        document.sheets.push_back(OdsSheet{"Second", book, 0});
        writeOds(document, output); // over the first output
        EXPECT_GT(fs::file_size(pathFromUtf8(output)), first);
        // Exactly these two names means the replacing write left nothing else beside the output,
        // such as a temporary file.
        EXPECT_EQ(listing(folder), (std::vector<std::string>{name + ".ods", name + ".xlsx"}));
    }
}

TEST_F(NativeFiles, ANewFileIsNeverCreatedOverAnExistingOne)
{
    const fs::path name = pathFromUtf8(root() + "/данные.tmp");
    std::FILE* f = createNewFile(name);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // errno is cleared first, so EEXIST can only come from the second createNewFile call on the
    // name that now exists.
    errno = 0;
    EXPECT_EQ(createNewFile(name), nullptr);
    EXPECT_EQ(errno, EEXIST);
}

} // namespace
} // namespace cw
