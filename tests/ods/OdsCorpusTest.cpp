// Corpus workbooks written by us must show what LibreOffice's own conversion of the same workbook
// shows: both are printed to PDF by LibreOffice, rendered to grey images (pdftoppm), and compared
// page by page; and the cell values and types LibreOffice reads from both are compared sheet by
// sheet. Known departures where we follow Excel and LibreOffice's own import does not (dates
// before 1900-03-01, booleans, recalculated formulas) are left out of the value comparison.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// A binary PGM (P5) as pdftoppm -gray writes it.
Image readPgm(const QString& path)
{
    Image img;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return img;
    const QByteArray data = f.readAll();
    int fields[3] = {0, 0, 0};
    int field = 0;
    qsizetype i = 2;
    while (field < 3 && i < data.size()) {
        while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i])))
            ++i;
        int v = 0;
        while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i])))
            v = v * 10 + (data[i++] - '0');
        fields[field++] = v;
    }
    ++i;
    img.width = fields[0];
    img.height = fields[1];
    if (data.size() - i < static_cast<qsizetype>(img.width) * img.height)
        return Image{};
    img.pixels.assign(data.begin() + i, data.begin() + i + static_cast<qsizetype>(img.width) * img.height);
    return img;
}

// The box around a page's ink (pixels darker than light grey).
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
Box inkBox(const Image& img)
{
    Box b{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.pixels[static_cast<size_t>(y * img.width + x)] < 160) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// LibreOffice prints a header and a footer on pages of a workbook that has none (Excel prints
// none): a band of ink near the top or bottom edge, set off from the rest by white, is blanked.
void stripHeaderAndFooter(Image& img)
{
    if (img.width == 0)
        return;
    std::vector<bool> ink(static_cast<size_t>(img.height), false);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width && !ink[static_cast<size_t>(y)]; ++x)
            ink[static_cast<size_t>(y)] = img.pixels[static_cast<size_t>(y * img.width + x)] < 160;
    const int edge = img.height / 10, gap = img.height / 20;
    const auto blank = [&](int from, int to) {
        for (int y = from; y <= to; ++y)
            std::fill_n(img.pixels.begin() + static_cast<long>(y) * img.width, img.width, 255);
    };
    int top = 0;
    while (top < edge && !ink[static_cast<size_t>(top)])
        ++top;
    if (top < edge) {
        int end = top;
        while (end < img.height && ink[static_cast<size_t>(end)])
            ++end;
        int white = end;
        while (white < img.height && !ink[static_cast<size_t>(white)])
            ++white;
        if (end < edge && white - end >= gap && white < img.height)
            blank(top, end);
    }
    int bottom = img.height - 1;
    while (bottom > img.height - edge && !ink[static_cast<size_t>(bottom)])
        --bottom;
    if (bottom > img.height - edge) {
        int start = bottom;
        while (start > 0 && ink[static_cast<size_t>(start)])
            --start;
        int white = start;
        while (white > 0 && !ink[static_cast<size_t>(white)])
            --white;
        if (start > img.height - edge && start - white >= gap && white > 0)
            blank(start, bottom);
    }
}

// How two pages compare. The pages are aligned at the top-left corner of their ink: the two
// conversions may use different paper and margins, since page setup is not part of the copy.
struct PageComparison {
    double lines = 0;      // share of the text lines (2-pixel bands with ink) found in one page only
    double widthRatio = 1; // width of our ink / width of theirs
};

PageComparison comparePages(Image ours, Image theirs)
{
    stripHeaderAndFooter(ours);
    stripHeaderAndFooter(theirs);
    PageComparison c;
    const Box bo = inkBox(ours), bt = inkBox(theirs);
    if (bo.x1 < 0 || bt.x1 < 0) {
        c.lines = bo.x1 < 0 && bt.x1 < 0 ? 0.0 : 1.0;
        return c;
    }
    c.widthRatio = static_cast<double>(bo.x1 - bo.x0 + 1) / static_cast<double>(bt.x1 - bt.x0 + 1);
    const auto band = [](const Image& img, const Box& box, int k) {
        int dark = 0;
        for (int y = box.y0 + 2 * k; y < std::min(box.y0 + 2 * k + 2, img.height); ++y)
            for (int x = box.x0; x <= box.x1; ++x)
                dark += img.pixels[static_cast<size_t>(y * img.width + x)] < 160 ? 1 : 0;
        return dark > 0;
    };
    const int bands = (std::max(bo.y1 - bo.y0, bt.y1 - bt.y0) + 2) / 2;
    int either = 0, differ = 0;
    for (int k = 0; k < bands; ++k) {
        const bool a = band(ours, bo, k), b = band(theirs, bt, k);
        either += (a || b) ? 1 : 0;
        differ += a != b ? 1 : 0;
    }
    c.lines = either == 0 ? 0.0 : static_cast<double>(differ) / either;
    return c;
}

QStringList pages(const QString& pdf, const QString& prefix)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf, prefix});
    p.waitForFinished(120000);
    const QFileInfo info(prefix);
    QStringList out;
    for (const QString& name : QDir(info.path()).entryList({info.fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name))
        out << info.path() + QLatin1Char('/') + name;
    return out;
}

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
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    if (qEnvironmentVariableIsSet("CW_KEEP_TEST_FILES")) {
        dir.setAutoRemove(false);
        std::printf("files in %s\n", qPrintable(dir.path()));
    }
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
        const QStringList theirPages = pages(theirPdf, dir.filePath(QStringLiteral("png/") + stem + QStringLiteral("-theirs")));
        const QStringList ourPages = pages(ourPdf, dir.filePath(QStringLiteral("png/") + stem + QStringLiteral("-ours")));
        if (ourPages.size() != theirPages.size())
            std::printf("%-36s %lld pages, LibreOffice's own conversion %lld\n", s.c_str(),
                        static_cast<long long>(ourPages.size()), static_cast<long long>(theirPages.size()));
        for (int p = 0; p < std::min(ourPages.size(), theirPages.size()); ++p) {
            const PageComparison c = comparePages(readPgm(ourPages[p]), readPgm(theirPages[p]));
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
