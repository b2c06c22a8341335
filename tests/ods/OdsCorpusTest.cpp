// Corpus workbooks written by us must show what LibreOffice's own conversion of the same workbook
// shows: both are printed to PDF by LibreOffice, rendered to grey images (pdftoppm), and compared
// page by page; and the cell values and types LibreOffice reads from both are compared sheet by
// sheet. Known departures where we follow Excel and LibreOffice's own import does not (dates
// before 1900-03-01, booleans, recalculated formulas) are left out of the value comparison.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/PageImages.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace cw {
namespace {

// Formatted workbooks of several kinds: alignment, borders, colours, dates, merges, links, fonts.
const char* const kFiles[] = {
    "gnumeric__alignment-test.xls", "gnumeric__border.xls", "phpss__Colours.xls", "poi__DateFormats.xls",
    "edr__Test_MergedCell.xls", "rss__test_borders.xls", "poi__SampleSS.xls", "poi__FormatKM.xls",
    "calamine__merge_cells.xls", "poi__WithHyperlink.xls", "calamine__merged_range.xlsx",
    "edr__Test_Issue_11435_Colors.xlsx", "gnumeric__cellstyle.xlsx", "gnumeric__test.xlsx", "poi__DateFormatTests.xlsx",
    "poi__NumberFormatTests.xlsx", "roo__comments-with-author.xlsx", "xlsxwriter__date_examples01.xlsx",
};

bool knownDeparture(const test::LoCell& ours, const test::LoCell& theirs)
{
    if (!ours.formula.empty() || !theirs.formula.empty())
        return true; // LibreOffice recalculates .xls formulas and writes booleans as formulas
    if (theirs.valueType == "date" && ours.valueType == "date" && theirs.value < "1900-03-01")
        return true; // LibreOffice shows Excel serials below 61 one day early
    const auto numeric = [](const std::string& t) { return t == "float" || t == "currency" || t == "percentage"; };
    if (numeric(ours.valueType) && numeric(theirs.valueType) && ours.value == theirs.value)
        return true; // the same number; LibreOffice files some accounting formats under another category
    return false;
}

TEST(OdsCorpus, RendersAndReadsLikeLibreOfficesOwnConversion)
{
    CW_REQUIRE_CORPUS();
    if (!test::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!test::pageRendererAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const std::unique_ptr<QTemporaryDir> folder(test::newTestFolder()); // CW_KEEP_TEST_FILES=1 keeps it
    QTemporaryDir& dir = *folder;
    QDir().mkpath(dir.filePath(QStringLiteral("ours")));
    QStringList inputs;
    std::vector<std::string> stems;
    for (const char* name : kFiles) {
        const QString source = test::corpusFile(QString::fromLatin1(name));
        if (!QFile::exists(source))
            continue;
        std::shared_ptr<Workbook> book;
        try {
            book = readWorkbook(source.toStdString());
        } catch (const ReadError& e) {
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        OdsDocument doc;
        for (uint32_t i = 0; i < book->sheets.size(); ++i)
            doc.sheets.push_back({book->sheets[i].name, book, i});
        doc.activeSheet = book->activeSheet >= 0 ? static_cast<uint32_t>(book->activeSheet) : 0;
        const QString stem = QFileInfo(source).completeBaseName();
        const QString ours = dir.filePath(QStringLiteral("ours/") + stem + QStringLiteral(".ours.ods"));
        writeOds(doc, ours.toStdString());
        inputs << source << ours;
        stems.push_back(stem.toStdString());
    }
    ASSERT_FALSE(stems.empty());
    // One batch per target; our files carry ".ours" in their stems so nothing collides.
    ASSERT_TRUE(test::libreOfficeConvert(inputs, dir.filePath(QStringLiteral("pdf")), QStringLiteral("pdf"), 900));
    ASSERT_TRUE(test::libreOfficeConvert(inputs, dir.filePath(QStringLiteral("fods")), QStringLiteral("fods"), 900));

    QDir().mkpath(dir.filePath(QStringLiteral("png")));
    double worst = 0;
    std::vector<double> lineShares;
    long cellsCompared = 0, cellsDiffering = 0;
    for (const std::string& s : stems) {
        const QString stem = QString::fromStdString(s);
        const QString theirPdf = dir.filePath(QStringLiteral("pdf/") + stem + QStringLiteral(".pdf"));
        const QString ourPdf = dir.filePath(QStringLiteral("pdf/") + stem + QStringLiteral(".ours.pdf"));
        ASSERT_TRUE(QFile::exists(ourPdf)) << s << ": LibreOffice did not print our file";
        const QStringList theirPages = test::renderPages(theirPdf, dir.filePath(QStringLiteral("png/") + stem + QStringLiteral("-theirs")));
        const QStringList ourPages = test::renderPages(ourPdf, dir.filePath(QStringLiteral("png/") + stem + QStringLiteral("-ours")));
        if (ourPages.size() != theirPages.size())
            std::printf("%-36s %lld pages, LibreOffice's own conversion %lld\n", s.c_str(),
                        static_cast<long long>(ourPages.size()), static_cast<long long>(theirPages.size()));
        for (int p = 0; p < std::min(ourPages.size(), theirPages.size()); ++p) {
            const test::PageComparison c = test::comparePages(test::readPgm(ourPages[p]), test::readPgm(theirPages[p]));
            worst = std::max(worst, c.lines);
            std::printf("%-36s page %d: lines differing %.3f, width ratio %.3f\n", s.c_str(), p + 1, c.lines, c.widthRatio);
            lineShares.push_back(c.lines);
        }

        const test::LoDocument theirs = test::readFods(dir.filePath(QStringLiteral("fods/") + stem + QStringLiteral(".fods")));
        const test::LoDocument ours = test::readFods(dir.filePath(QStringLiteral("fods/") + stem + QStringLiteral(".ours.fods")));
        ASSERT_EQ(ours.sheets.size(), theirs.sheets.size()) << s;
        for (size_t k = 0; k < ours.sheets.size(); ++k) {
            EXPECT_EQ(ours.sheets[k].name, theirs.sheets[k].name) << s;
            for (const auto& [pos, theirCell] : theirs.sheets[k].cells) {
                const auto it = ours.sheets[k].cells.find(pos);
                const test::LoCell ourCell = it == ours.sheets[k].cells.end() ? test::LoCell{} : it->second;
                if (knownDeparture(ourCell, theirCell))
                    continue;
                ++cellsCompared;
                const bool same = ourCell.valueType == theirCell.valueType && ourCell.value == theirCell.value
                                  && (ourCell.valueType != "string" || ourCell.text == theirCell.text);
                if (!same) {
                    ++cellsDiffering;
                    ADD_FAILURE() << s << " sheet " << theirs.sheets[k].name << " cell (" << pos.first << "," << pos.second
                                  << "): ours " << ourCell.valueType << " " << ourCell.value << " \"" << ourCell.text
                                  << "\", LibreOffice's " << theirCell.valueType << " " << theirCell.value << " \""
                                  << theirCell.text << "\"";
                }
            }
        }
    }
    std::printf("worst share of differing lines %.3f; %ld cells compared, %ld differ\n", worst, cellsCompared, cellsDiffering);
    // Pages are compared as a whole: page setup (paper, margins, printed grid lines and headings,
    // headers and footers) is not part of the copy, and our column widths are Excel's while
    // LibreOffice's own import widens them by about 5%, so a page break can fall a column or a
    // row elsewhere and single pages then differ. Most pages must match line for line.
    ASSERT_FALSE(lineShares.empty());
    std::sort(lineShares.begin(), lineShares.end());
    const double median = lineShares[lineShares.size() / 2];
    std::printf("median share of differing lines over %zu pages: %.3f\n", lineShares.size(), median);
    EXPECT_LT(median, 0.15);
}

} // namespace
} // namespace cw
