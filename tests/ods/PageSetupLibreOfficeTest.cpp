// Page setup and formatted text as LibreOffice reads them: small workbooks (page.xlsx with one
// sheet per kind of page setup, rich.xlsx with formatted runs in cells and in a note), in .xlsx
// and in the .xls LibreOffice made from each, are converted, re-saved by LibreOffice in one batch,
// and what it kept is compared with what the workbooks ask for.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "tests/ods/LibreOfficeBatch.h"
#include "tests/ods/OdsTestSupport.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/LibreOfficePages.h"
#include "tests/support/LibreOfficeStyles.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cw {
namespace {

using Pages = std::map<std::string, test::LoSheetPage>;

class PageSetupRoundTrip : public test::LibreOfficeBatch<PageSetupRoundTrip, ::testing::TestWithParam<const char*>> {
protected:
    static void SetUpTestSuite()
    {
        if (!test::libreOfficeAvailable())
            return;
        s_dir = new QTemporaryDir();
        if (qEnvironmentVariableIsSet("CW_KEEP_TEST_FILES")) {
            s_dir->setAutoRemove(false);
            std::printf("files in %s\n", qPrintable(s_dir->path()));
        }
        QStringList inputs;
        for (const char* name : {"page.xlsx", "page.xls", "rich.xlsx", "rich.xls"}) {
            const auto book = readWorkbook(test::testDataFile(QStringLiteral("page/") + name).toStdString());
            OdsDocument doc;
            for (uint32_t i = 0; i < book->sheets.size(); ++i)
                doc.sheets.push_back({book->sheets[i].name, book, i});
            const QString out = s_dir->filePath(QString::fromLatin1(name).replace('.', '_') + ".ods");
            writeOds(doc, out.toStdString());
            inputs << out;
        }
        s_converted = test::libreOfficeConvert(inputs, s_dir->filePath(QStringLiteral("lo")), QStringLiteral("ods"), 600);
    }


    // The content.xml and styles.xml LibreOffice saved for one of the inputs.
    static std::pair<QString, QString> parts(const char* name)
    {
        const QString stem = QString::fromLatin1(name).replace('.', '_');
        const std::string resaved = s_dir->filePath(QStringLiteral("lo/") + stem + ".ods").toStdString();
        QString files[2];
        int k = 0;
        for (const char* part : {"content.xml", "styles.xml"}) {
            files[k] = s_dir->filePath(stem + "." + part);
            QFile out(files[k++]);
            if (out.open(QIODevice::WriteOnly)) {
                const std::string xml = test::zipEntry(resaved, part);
                out.write(xml.data(), static_cast<qint64>(xml.size()));
            }
        }
        return {files[0], files[1]};
    }

    // The pages of every sheet as LibreOffice saved them.
    static Pages seen(const char* name)
    {
        const auto [content, styles] = parts(name);
        return test::readOdfPages(content, styles);
    }

    static double length(const std::map<std::string, std::string>& props, const std::string& name)
    {
        const auto it = props.find(name);
        return it == props.end() ? -1 : test::odfLengthInches(QString::fromStdString(it->second));
    }
    static std::string prop(const std::map<std::string, std::string>& props, const std::string& name)
    {
        const auto it = props.find(name);
        return it == props.end() ? std::string() : it->second;
    }

};


TEST_P(PageSetupRoundTrip, PaperMarginsScaleAndPrintOptions)
{
    const Pages pages = seen(GetParam());
    ASSERT_EQ(pages.count("Report"), 1u);
    const test::LoSheetPage& report = pages.at("Report");
    // A4 landscape at 80%, centred across, with gridlines and headings.
    EXPECT_NEAR(length(report.layout, "fo:page-width"), 297 / 25.4, 0.01);
    EXPECT_NEAR(length(report.layout, "fo:page-height"), 210 / 25.4, 0.01);
    EXPECT_EQ(prop(report.layout, "style:print-orientation"), "landscape");
    EXPECT_EQ(prop(report.layout, "style:scale-to"), "80%");
    EXPECT_EQ(prop(report.layout, "style:table-centering"), "horizontal");
    const std::string print = prop(report.layout, "style:print");
    EXPECT_NE(print.find("grid"), std::string::npos) << print;
    EXPECT_NE(print.find("headers"), std::string::npos) << print;
    EXPECT_NEAR(length(report.layout, "fo:margin-left"), 0.5, 0.01);
    EXPECT_NEAR(length(report.layout, "fo:margin-right"), 0.6, 0.01);
    // The header starts at its own margin and reaches down to the cells' top margin.
    EXPECT_NEAR(length(report.layout, "fo:margin-top"), 0.4, 0.01);
    EXPECT_NEAR(length(report.header, "fo:min-height"), 1.2 - 0.4, 0.01);
    EXPECT_NEAR(length(report.layout, "fo:margin-bottom"), 0.35, 0.01);
    EXPECT_NEAR(length(report.footer, "fo:min-height"), 1.1 - 0.35, 0.01);

    ASSERT_EQ(pages.count("Fit"), 1u);
    const test::LoSheetPage& fit = pages.at("Fit");
    // Legal, fitted to one page across and two down, numbered from 5, centred down the page.
    EXPECT_NEAR(length(fit.layout, "fo:page-width"), 8.5, 0.01);
    EXPECT_NEAR(length(fit.layout, "fo:page-height"), 14, 0.01);
    EXPECT_EQ(prop(fit.layout, "style:print-orientation"), "portrait");
    EXPECT_EQ(prop(fit.layout, "style:scale-to-X"), "1");
    EXPECT_EQ(prop(fit.layout, "style:scale-to-Y"), "2");
    EXPECT_EQ(prop(fit.layout, "style:first-page-number"), "5");
    EXPECT_EQ(prop(fit.layout, "style:table-centering"), "vertical");

    ASSERT_EQ(pages.count("Plain"), 1u);
    const test::LoSheetPage& plain = pages.at("Plain");
    // Excel's margins, no header or footer: the page's margins are the cells' margins.
    EXPECT_NEAR(length(plain.layout, "fo:margin-left"), 0.75, 0.01);
    EXPECT_NEAR(length(plain.layout, "fo:margin-top"), 1, 0.01);
    EXPECT_NEAR(length(plain.layout, "fo:margin-bottom"), 1, 0.01);
    EXPECT_TRUE(plain.regions.empty());
    EXPECT_TRUE(plain.printRanges.empty());
}

TEST_P(PageSetupRoundTrip, HeadersFootersAndTheirFields)
{
    const Pages pages = seen(GetParam());
    const test::LoSheetPage& report = pages.at("Report");
    ASSERT_EQ(report.regions.count("header/left"), 1u);
    const test::LoRegion& title = report.regions.at("header/left");
    EXPECT_NE(title.text.find("Quarterly"), std::string::npos) << title.text;
    EXPECT_EQ(prop(title.props, "fo:font-size"), "14pt");
    EXPECT_EQ(prop(title.props, "fo:font-weight"), "bold");
    EXPECT_EQ(prop(title.props, "fo:color"), "#ff0000");
    const std::pair<const char*, const char*> fields[] = {
        {"header/center", "{sheet-name}"},
        {"header/right", "{date}"},
        {"footer/center", "Page {page-number} of {page-count}"},
        {"footer/right", "{file-name}"},
    };
    for (const auto& [region, text] : fields) {
        const auto it = report.regions.find(region);
        ASSERT_NE(it, report.regions.end()) << region;
        EXPECT_EQ(it->second.text, text) << region;
    }
    const auto fit = pages.at("Fit").regions;
    ASSERT_EQ(fit.count("footer/left"), 1u);
    EXPECT_EQ(fit.at("footer/left").text, "Sheet {sheet-name}");
    EXPECT_EQ(fit.count("header/left") + fit.count("header/center") + fit.count("header/right"), 0u);
}

TEST_P(PageSetupRoundTrip, PrintRanges)
{
    const Pages pages = seen(GetParam());
    const std::string ranges = pages.at("Report").printRanges;
    EXPECT_NE(ranges.find("A1"), std::string::npos) << ranges;
    EXPECT_NE(ranges.find("B30"), std::string::npos) << ranges;
    EXPECT_TRUE(pages.at("Fit").printRanges.empty());
}

// Formatted runs inside a cell's text keep their fonts: each run as a span of its own style.
TEST_P(PageSetupRoundTrip, FormattedRunsInCells)
{
    const std::string rich = "rich" + std::string(GetParam()).substr(4); // rich.xlsx, rich.xls
    const auto runs = test::readOdfCellRuns(parts(rich.c_str()).first, "Runs");
    const auto find = [&](const std::string& text) -> const test::LoRegion* {
        for (const test::LoRegion& r : runs) {
            if (r.text.find(text) != std::string::npos)
                return &r;
        }
        ADD_FAILURE() << "no run with " << text;
        return nullptr;
    };
    struct Expected {
        const char* text;
        const char* property;
        const char* value;
    };
    const Expected expected[] = {
        {"bold", "fo:font-weight", "bold"},      {"red", "fo:color", "#ff0000"},
        {"red", "fo:font-size", "14pt"},         {"red", "fo:font-style", "italic"},
        {"under", "style:text-underline-style", "solid"}, {"struck", "style:text-line-through-type", "single"},
        {"second", "fo:font-weight", "bold"},
    };
    for (const Expected& e : expected) {
        if (const test::LoRegion* r = find(e.text)) {
            EXPECT_EQ(prop(r->props, e.property), e.value) << e.text << " " << e.property;
        }
    }
    if (const test::LoRegion* up = find("up")) {
        EXPECT_EQ(prop(up->props, "style:text-position").rfind("super", 0), 0u) << prop(up->props, "style:text-position");
    }
    // A cell superscript throughout by its style shows so only as a run.
    if (const test::LoRegion* raised = find("raised")) {
        EXPECT_EQ(prop(raised->props, "style:text-position").rfind("super", 0), 0u) << prop(raised->props, "style:text-position");
    }
    if (const test::LoRegion* plain = find("plain")) {
        EXPECT_NE(prop(plain->props, "fo:font-weight"), "bold");
    }
    // The second line of A2 is a paragraph of its own.
    std::string all;
    for (const test::LoRegion& r : runs)
        all += r.text;
    EXPECT_NE(all.find("first\nsecond"), std::string::npos) << all;
}

// A note's formatted runs keep their fonts as a cell's do: spans inside the note's paragraphs.
TEST_P(PageSetupRoundTrip, FormattedRunsInNotes)
{
    const std::string format = std::string(GetParam()).substr(4);
    const auto runs = test::readOdfCellRuns(parts(("rich" + format).c_str()).first, "Notes");
    std::string all;
    for (const test::LoRegion& r : runs)
        all += r.text;
    EXPECT_NE(all.find("Ann:\nsee red"), std::string::npos) << all;
    if (format == ".xls")
        return; // a binary workbook's note keeps its runs in a text object, which this reader leaves plain
    const auto props = [&](const std::string& text) {
        for (const test::LoRegion& r : runs) {
            if (r.text.find(text) != std::string::npos)
                return r.props;
        }
        ADD_FAILURE() << "no run with " << text << " in " << all;
        return std::map<std::string, std::string>{};
    };
    EXPECT_EQ(prop(props("Ann:"), "fo:font-weight"), "bold");
    EXPECT_EQ(prop(props("red"), "fo:font-style"), "italic");
    EXPECT_EQ(prop(props("red"), "fo:color"), "#ff0000");
    EXPECT_NE(prop(props("see"), "fo:font-weight"), "bold");
    EXPECT_EQ(prop(props("see"), "fo:font-size"), "9pt");
}

INSTANTIATE_TEST_SUITE_P(Formats, PageSetupRoundTrip, ::testing::Values("page.xlsx", "page.xls"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

} // namespace
} // namespace cw
