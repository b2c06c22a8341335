// The .ods writer: what content.xml holds for the tricky cases, the package, and failures.
#include "convert/ods/OdsWriter.h"
#include "tests/ods/OdsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace cw {
namespace {

namespace fs = std::filesystem;
using test::BookBuilder;

// Each test gets its own temporary folder, which QTemporaryDir removes with its contents when the
// fixture is destroyed.
class OdsWriterTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (fs::path(m_dir.path().toStdString()) / name).string(); }

    // Every call writes the same "out.ods", so each call replaces the previous package. It returns
    // only content.xml.
    std::string content(const OdsDocument& doc, WriteReport* report = nullptr)
    {
        const std::string file = path("out.ods");
        writeOds(doc, file, report);
        return test::zipEntry(file, "content.xml");
    }

    // The first cell element of the first row.
    std::string firstCell(const BookBuilder& b)
    {
        // The check at 270 tells the two shapes apart: if the first '>' after the start is the one
        // that ends "/>", the cell is self-closing. Otherwise the cell runs to its closing tag,
        // whose length is 19.
        const std::string rows = test::firstTableRows(content(b.document()));
        const size_t start = rows.find("<table:table-cell");
        const size_t selfClose = rows.find("/>", start);
        const size_t open = rows.find('>', start);
        if (open == selfClose + 1)
            return rows.substr(start, selfClose + 2 - start);
        const size_t end = rows.find("</table:table-cell>", start);
        return rows.substr(start, end + 19 - start);
    }

    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.path().toStdString()))
            names.push_back(e.path().filename().string());
        // Sorted so that the listing can be compared with an exact vector, whatever order the
        // directory yields.
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir m_dir;
};

// Two cells at opposite corners of the grid must not expand into the blank cells between them. The
// expected counts cover the full grid: 1 + 1048574 + 1 rows, and 16383 repeated blanks + 1 cell in
// the last row.
TEST_F(OdsWriterTest, FarApartCellsStayTiny)
{
    BookBuilder b;
    b.number(0, 0, 1);
    b.number(kMaxRows - 1, kMaxColumns - 1, 2);
    const std::string xml = content(b.document());
    EXPECT_LT(xml.size(), 4000u);
    EXPECT_EQ(test::firstTableRows(xml),
              "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
              "</table:table-row><table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"1048574\">"
              "<table:table-cell/></table:table-row><table:table-row table:style-name=\"ro1\">"
              "<table:table-cell table:number-columns-repeated=\"16383\"/><table:table-cell office:value-type=\"float\" "
              "office:value=\"2\"/></table:table-row>");
}

// Blank but styled cells, column ranges and rows with equal properties must each collapse into one
// element carrying a repeat count.
TEST_F(OdsWriterTest, RepeatsColumnsRowsAndStyledBlanks)
{
    BookBuilder b;
    Sheet& s = b.sheet();
    const uint32_t grey = b.style("General");
    b.book->styles.fills.push_back(Fill{Color::fromRgb(0xDDDDDD)});
    b.book->styles.cellStyles[grey].fill = 1;
    // The expected columns show how these ranges come out. Column 0 gets the default style co1,
    // columns 1 to 3 become co2 repeated 3 times, hidden column 4 becomes co3 with collapse, and
    // the remaining 16379 columns fall back to co1.
    s.columns.push_back({1, 3, 96, false, 0, false});
    s.columns.push_back({4, 4, 30, true, 0, false});
    // These cells have a style but no value, so each row comes out as 2 plain blanks followed by 4
    // "ce1" blanks.
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 2; c < 6; ++c)
            b.sheet().cells.push_back([&] { Cell x; x.row = r; x.col = c; x.style = grey; return x; }());
    RowInfo hidden;
    hidden.row = 5;
    hidden.hidden = true;
    hidden.heightPt = 30;
    hidden.customHeight = true;
    s.rows.push_back(hidden);
    // Row 6 copies row 5's properties, so rows 5 and 6 share style ro3 in one repeated element.
    // Rows 2 to 4 form their own run of 3, and 7 + 1048569 rows fill the rest of the grid.
    RowInfo next = hidden;
    next.row = 6;
    s.rows.push_back(next);
    const std::string xml = content(b.document());
    EXPECT_NE(xml.find("<table:table-column table:style-name=\"co1\" table:default-cell-style-name=\"Default\"/>"
                       "<table:table-column table:style-name=\"co2\" table:number-columns-repeated=\"3\" "
                       "table:default-cell-style-name=\"Default\"/><table:table-column table:style-name=\"co3\" "
                       "table:visibility=\"collapse\" table:default-cell-style-name=\"Default\"/>"
                       "<table:table-column table:style-name=\"co1\" table:number-columns-repeated=\"16379\" "
                       "table:default-cell-style-name=\"Default\"/>"),
              std::string::npos);
    // 96 / 72 = 1.3333, and the row check below matches heightPt 30 the same way: 30 / 72 =
    // 0.4167in.
    EXPECT_NE(xml.find("style:column-width=\"1.3333in\""), std::string::npos);
    EXPECT_EQ(test::firstTableRows(xml),
              "<table:table-row table:style-name=\"ro1\"><table:table-cell table:number-columns-repeated=\"2\"/>"
              "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"4\"/></table:table-row>"
              "<table:table-row table:style-name=\"ro1\"><table:table-cell table:number-columns-repeated=\"2\"/>"
              "<table:table-cell table:style-name=\"ce1\" table:number-columns-repeated=\"4\"/></table:table-row>"
              "<table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>"
              "<table:table-row table:style-name=\"ro3\" table:number-rows-repeated=\"2\" table:visibility=\"collapse\">"
              "<table:table-cell/></table:table-row><table:table-row table:style-name=\"ro1\" "
              "table:number-rows-repeated=\"1048569\"><table:table-cell/></table:table-row>");
    EXPECT_NE(xml.find("style:row-height=\"0.4167in\" fo:break-before=\"auto\" style:use-optimal-row-height=\"false\""),
              std::string::npos);
}

// Both row styles store the same height. The 20 pt font only switches its row to ro2, where the
// optimal-height flag is true, so that LibreOffice may grow that row.
TEST_F(OdsWriterTest, RowsKeepTheDefaultHeightUnlessContentNeedsMore)
{
    BookBuilder b;
    Font big;
    big.sizePt = 20;
    b.number(0, 0, 1);
    b.text(1, 0, "big", b.style("General", &big));
    const std::string xml = content(b.document());
    const std::string rows = test::firstTableRows(xml);
    // The 40 characters are exactly the opening tag of the first row with style ro1.
    EXPECT_EQ(rows.substr(0, 40), "<table:table-row table:style-name=\"ro1\">");
    EXPECT_NE(rows.find("</table:table-row><table:table-row table:style-name=\"ro2\"><table:table-cell table:style-name"),
              std::string::npos);
    EXPECT_NE(xml.find("style:name=\"ro1\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"0.2083in\" "
                       "fo:break-before=\"auto\" style:use-optimal-row-height=\"false\""),
              std::string::npos);
    EXPECT_NE(xml.find("style:name=\"ro2\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"0.2083in\" "
                       "fo:break-before=\"auto\" style:use-optimal-row-height=\"true\""),
              std::string::npos);
}

// From the cases: the first space of a run stays literal and the rest become text:s with a count,
// while a leading space is always a text:s. Line feeds and CR LF split paragraphs, and a trailing
// line feed gives an empty last paragraph. A CR between characters is a line break, but a CR at
// the end is kept as a character reference.
TEST_F(OdsWriterTest, TextKeepsSpacesTabsAndLines)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "<text:p>a b</text:p>"},
        {"a  b", "<text:p>a <text:s/>b</text:p>"},
        {" lead", "<text:p><text:s/>lead</text:p>"},
        {"   lead", "<text:p><text:s text:c=\"3\"/>lead</text:p>"},
        {"x   ", "<text:p>x <text:s text:c=\"2\"/></text:p>"},
        {"l1\nl2\n", "<text:p>l1</text:p><text:p>l2</text:p><text:p></text:p>"},
        {"a\tb", "<text:p>a\tb</text:p>"},
        {"a\r\nb", "<text:p>a</text:p><text:p>b</text:p>"},
        {"a\rb", "<text:p>a<text:line-break/>b</text:p>"},
        {"\r", "<text:p>&#13;</text:p>"},
        {"a\r", "<text:p>a&#13;</text:p>"},
        {"\r\r\n", "<text:p>&#13;</text:p><text:p></text:p>"},
        {"<&> \"q\"", "<text:p>&lt;&amp;&gt; \"q\"</text:p>"},
        {"", "<text:p></text:p>"},
    };
    for (const auto& [text, paragraphs] : cases) {
        BookBuilder b;
        b.text(0, 0, text);
        EXPECT_EQ(firstCell(b), "<table:table-cell office:value-type=\"string\">" + paragraphs + "</table:table-cell>")
            << "text: " << text;
    }
}

// Each case needs its own builder because `date1904` and the style apply to the whole book.
TEST_F(OdsWriterTest, TypedValues)
{
    struct Case {
        const char* format;
        double value;
        bool date1904;
        const char* attributes;
    };
    const Case cases[] = {
        {"General", 0.1, false, "office:value-type=\"float\" office:value=\"0.1\""},
        {"0.00%", 0.125, false, "office:value-type=\"percentage\" office:value=\"0.125\""},
        {"\"$\"#,##0.00", -3, false, "office:value-type=\"currency\" office:value=\"-3\" office:currency=\"USD\""},
        // Dates follow Excel's calendar, also before 1900-03-01 (serial 60 is its fictitious leap day).
        {"yyyy-mm-dd", 1, false, "office:value-type=\"date\" office:date-value=\"1900-01-01\""},
        {"yyyy-mm-dd", 59, false, "office:value-type=\"date\" office:date-value=\"1900-02-28\""},
        {"yyyy-mm-dd", 60, false, "office:value-type=\"float\" office:value=\"60\""},
        {"yyyy-mm-dd", 61, false, "office:value-type=\"date\" office:date-value=\"1900-03-01\""},
        {"m/d/yyyy h:mm", 45000.5, false, "office:value-type=\"date\" office:date-value=\"2023-03-15T12:00:00\""},
        {"yyyy-mm-dd", 0, true, "office:value-type=\"date\" office:date-value=\"1904-01-01\""},
        {"yyyy-mm-dd", -1, false, "office:value-type=\"float\" office:value=\"-1\""},
        // Time-only formats give durations, also past a day and below zero.
        {"h:mm", 0.5, false, "office:value-type=\"time\" office:time-value=\"PT12H00M00S\""},
        {"[h]:mm:ss", 1.25, false, "office:value-type=\"time\" office:time-value=\"PT30H00M00S\""},
        {"mm:ss.0", 1.5 / 86400, false, "office:value-type=\"time\" office:time-value=\"PT00H00M01.500S\""},
        {"h:mm", -0.25, false, "office:value-type=\"time\" office:time-value=\"-PT06H00M00S\""},
    };
    for (const Case& c : cases) {
        BookBuilder b;
        b.book->date1904 = c.date1904;
        const uint32_t style = b.style(c.format);
        b.number(0, 0, c.value, style);
        const std::string cell = firstCell(b);
        EXPECT_NE(cell.find(c.attributes), std::string::npos) << c.format << " " << c.value << ": " << cell;
    }
}

// `formula()` attaches to the cell added just before it. The invalid texts therefore land on the
// number at column 3 and the text at column 4, and those cells keep their values.
TEST_F(OdsWriterTest, BooleansErrorsAndUntranslatedFormulas)
{
    BookBuilder b;
    b.boolean(0, 0, true);
    b.error(0, 1, ErrorCode::Div0);
    b.error(0, 2, ErrorCode::Spill);
    b.number(0, 3, 42);
    b.formula("SUM((");
    b.text(0, 4, "x");
    b.formula(")(");
    WriteReport report;
    // The row holds five cells on row 0, and the remaining 1048575 rows collapse into one repeated
    // blank row.
    const std::string rows = test::firstTableRows(content(b.document(), &report));
    EXPECT_EQ(rows,
              "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"boolean\" "
              "office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"
              // An error LibreOffice knows is written as that error, so that it shows and propagates.
              "<table:table-cell table:formula=\"of:=#DIV/0!\" office:value-type=\"float\" office:value=\"0\" "
              "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"string\"><text:p>#SPILL!</text:p></table:table-cell>"
              // Formulas that cannot be translated keep their cached results.
              "<table:table-cell office:value-type=\"float\" office:value=\"42\"/>"
              "<table:table-cell office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>"
              "<table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"1048575\"><table:table-cell/>"
              "</table:table-row>");
    ASSERT_EQ(report.warnings.size(), 1u);
    // `rfind(prefix, 0) == 0` tests that the single warning starts with the count of both bad
    // formulas.
    EXPECT_EQ(report.warnings[0].rfind("2 formulas could not be translated", 0), 0u) << report.warnings[0];
}

TEST_F(OdsWriterTest, MergesCommentsAndLinks)
{
    BookBuilder b;
    b.text(0, 0, "merged");
    b.text(1, 3, "link");
    // A 2x2 merge from (0,0) to (1,1). The expected XML has covered cells for the three cells it
    // hides: one on row 0 and a repeated pair on row 1.
    b.sheet().merges.push_back({0, 0, 1, 1});
    // The comment sits at row 1, column 2, on a cell that has no value of its own. Its visible
    // flag becomes office:display="true", and the line feed splits it into two paragraphs.
    b.sheet().comments.push_back({1, 2, "Ann", "two\nlines", true, {}});
    Hyperlink link;
    link.range = {1, 3, 1, 3};
    // The '&' in the URL must be escaped in the href attribute.
    link.target = "https://example.org/?a=1&b=2";
    b.sheet().hyperlinks.push_back(link);
    const std::string rows = test::firstTableRows(content(b.document()));
    // Everything from the first repeated blank row on is cut off, so only the rows with content
    // are compared.
    EXPECT_EQ(rows.substr(0, rows.find("<table:table-row table:style-name=\"ro1\" table:number-rows-repeated")),
              "<table:table-row table:style-name=\"ro1\"><table:table-cell table:number-columns-spanned=\"2\" "
              "table:number-rows-spanned=\"2\" office:value-type=\"string\"><text:p>merged</text:p></table:table-cell>"
              "<table:covered-table-cell/></table:table-row><table:table-row table:style-name=\"ro1\">"
              "<table:covered-table-cell table:number-columns-repeated=\"2\"/><table:table-cell>"
              "<office:annotation office:display=\"true\"><dc:creator>Ann</dc:creator><text:p>two</text:p><text:p>lines</text:p>"
              "</office:annotation></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>"
              "<text:a xlink:href=\"https://example.org/?a=1&amp;b=2\" xlink:type=\"simple\">link</text:a></text:p>"
              "</table:table-cell></table:table-row>");
}

// Each `style()` call appends its own font and cell style. The two indices therefore differ, and
// only the writer's merging of equal styles makes both cells use ce1.
TEST_F(OdsWriterTest, EqualStylesShareOneAutomaticStyle)
{
    BookBuilder b;
    Font bold;
    bold.bold = true;
    const uint32_t s1 = b.style("0.00", &bold);
    const uint32_t s2 = b.style("0.00", &bold);
    b.number(0, 0, 1, s1);
    b.number(0, 1, 2, s2);
    const std::string xml = content(b.document());
    // Both sides are cut to 200 characters, so only that prefix of the rows is compared.
    EXPECT_EQ(test::firstTableRows(xml).substr(0, 200),
              std::string("<table:table-row table:style-name=\"ro1\"><table:table-cell table:style-name=\"ce1\" "
                          "office:value-type=\"float\" office:value=\"1\"/><table:table-cell table:style-name=\"ce1\" "
                          "office:value-type=\"float\" office:value=\"2\"/></table:table-row>")
                  .substr(0, 200));
    // No second automatic cell style may exist when the two source styles are equal.
    EXPECT_EQ(xml.find("style:name=\"ce2\""), std::string::npos);
    EXPECT_NE(xml.find("<style:style style:name=\"ce1\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
                       "style:data-style-name=\"N2\"><style:text-properties fo:font-weight=\"bold\""),
              std::string::npos);
}

// Style bodies are kept back to back in blocks: a body longer than a block (a font name of 3 MiB)
// and the bodies on either side of it come out whole, and styles sharing a font share its text.
TEST_F(OdsWriterTest, StyleBodiesComeOutWholeWhateverTheirSize)
{
    BookBuilder b;
    Font bold, huge, italic;
    bold.bold = true;
    // 3u << 20 is 3 MiB of 'F'. That one name is larger than a block, so the style body holding it
    // spans blocks.
    huge.name = std::string(3u << 20, 'F');
    italic.italic = true;
    b.number(0, 0, 1, b.style("0.00", &bold));
    b.number(0, 1, 2, b.style("General", &huge));
    b.number(0, 2, 3, b.style("0.000", &italic));
    // A second, separate Font entry with the same contents. Its style body must repeat the full
    // font name and also keep its number format.
    b.number(0, 3, 4, b.style("0.0", &huge));
    const std::string xml = content(b.document());
    // The lambda returns an empty string when the named style is missing. That is how body(5)
    // shows that exactly four cell styles were written.
    const auto body = [&xml](int n) {
        const std::string start = "<style:style style:name=\"ce" + std::to_string(n) + "\"";
        const size_t at = xml.find(start);
        return at == std::string::npos ? std::string() : xml.substr(at, xml.find("</style:style>", at) - at);
    };
    EXPECT_NE(body(1).find("fo:font-weight=\"bold\""), std::string::npos);
    const std::string face = "style:font-name=\"" + huge.name + "\"";
    EXPECT_NE(body(2).find(face), std::string::npos);
    EXPECT_NE(body(3).find("fo:font-style=\"italic\""), std::string::npos);
    EXPECT_NE(body(4).find(face), std::string::npos);
    EXPECT_NE(body(4).find("style:data-style-name="), std::string::npos);
    EXPECT_EQ(body(5), "");
}

TEST_F(OdsWriterTest, DefaultStyleCarriesTheNormalFontColour)
{
    BookBuilder b;
    // This relies on the Workbook starting with at least one font. Font 0 acts as the normal font
    // whose colour becomes the Default style's colour.
    b.book->styles.fonts[0].color = Color::fromRgb(0x1F497D);
    Font same = b.book->styles.fonts[0];
    Font automatic = same;
    automatic.color = Color{};
    Font red = same;
    red.color = Color::fromRgb(0xFF0000);
    b.number(0, 0, 1);
    b.number(0, 1, 2, b.style("General", &same));
    b.number(0, 2, 3, b.style("General", &automatic));
    b.number(0, 3, 4, b.style("General", &red));
    // The cell at (1,0) has style 0 and carries a formula. The check near 569 looks for its
    // explicit "Default" style name.
    b.number(1, 0, 5);
    b.formula("2+3");
    const std::string file = path("colours.ods");
    writeOds(b.document(), file);
    const std::string styles = test::zipEntry(file, "styles.xml");
    EXPECT_NE(styles.find("<style:style style:name=\"Default\" style:family=\"table-cell\"><style:text-properties "
                          "fo:color=\"#1f497d\"/></style:style>"),
              std::string::npos)
        << styles;
    const std::string xml = test::zipEntry(file, "content.xml");
    // Cells in the normal font's colour need no style of their own; an automatic colour and
    // another colour say how they differ from it.
    const std::string rows = test::firstTableRows(xml);
    // Adding 18, the length of "</table:table-row>", keeps the first row's closing tag in the
    // compared text.
    EXPECT_EQ(rows.substr(0, rows.find("</table:table-row>") + 18),
              "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"float\" "
              "office:value=\"1\"/><table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
              "<table:table-cell table:style-name=\"ce1\" office:value-type=\"float\" office:value=\"3\"/>"
              "<table:table-cell table:style-name=\"ce2\" office:value-type=\"float\" office:value=\"4\"/>"
              "</table:table-row>");
    EXPECT_NE(xml.find("<style:style style:name=\"ce1\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
                       "<style:text-properties style:use-window-font-color=\"true\"/></style:style>"
                       "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
                       "<style:text-properties fo:color=\"#ff0000\"/></style:style>"),
              std::string::npos)
        << xml;
    // A formula cell in a style that gives a font colour names it: LibreOffice would recalculate
    // it on loading and format it by its result otherwise.
    EXPECT_NE(xml.find("<table:table-cell table:style-name=\"Default\" table:formula=\"of:=2+3\""), std::string::npos);

    // A normal font without a colour leaves the colour automatic.
    b.book->styles.fonts[0].color = Color{};
    // Written to the same file again, so the reads below see only the second package.
    writeOds(b.document(), file);
    EXPECT_NE(test::zipEntry(file, "styles.xml").find("<style:style style:name=\"Default\" style:family=\"table-cell\"/>"),
              std::string::npos);
    const std::string plain = test::zipEntry(file, "content.xml");
    EXPECT_EQ(plain.find("use-window-font-color"), std::string::npos);
    // With no colour on the normal font, the formula cell no longer needs a style name.
    EXPECT_NE(plain.find("<table:table-cell table:formula=\"of:=2+3\""), std::string::npos);
}

// A view past LibreOffice's limits is written within them: the zoom between 20% and 400%, the
// cursor on the grid, a split no farther than the window can be.
TEST_F(OdsWriterTest, ViewSettingsStayWithinLimits)
{
    BookBuilder b;
    b.text(0, 0, "x");
    SheetView& view = b.sheet().view;
    // Each value lies past its limit. Zoom must come out as 400, the cursor row as the last row
    // (1048575), and the split as a clamped position.
    view.zoom = 10000;
    view.cursorRow = kMaxRows + 5;
    view.splitXPt = 1e12;
    view.activePane = ViewPane::BottomRight; // no lower pane: the right one
    const std::string file = path("view.ods");
    writeOds(b.document("Data"), file);
    const std::string settings = test::zipEntry(file, "settings.xml");
    // An ASSERT inside the lambda returns only from the lambda, so the test goes on checking the
    // other items. The value is the text between the item's opening tag and the next '<'.
    const auto item = [&](const std::string& name, const std::string& value) {
        const std::string text = "config:name=\"" + name + "\" config:type=\"";
        const size_t at = settings.find(text);
        ASSERT_NE(at, std::string::npos) << name;
        const size_t open = settings.find('>', at) + 1;
        EXPECT_EQ(settings.substr(open, settings.find('<', open) - open), value) << name;
    };
    item("ZoomValue", "400");
    item("CursorPositionY", "1048575");
    item("HorizontalSplitMode", "1");
    item("HorizontalSplitPosition", "133333");
    item("VerticalSplitMode", "0");
    item("ActiveSplitRange", "1");
}

// Writing the same document twice must give identical bytes, so nothing in the package may vary
// from run to run.
TEST_F(OdsWriterTest, PackageIsValidAndReproducible)
{
    BookBuilder b;
    b.text(0, 0, "x");
    b.sheet().frozenRows = 1;
    OdsDocument doc = b.document("Data");
    // A second sheet with no book behind it, made active so that ActiveTable must name it.
    doc.sheets.push_back({"Empty", nullptr, 0});
    doc.activeSheet = 1;
    const std::string first = path("a.ods"), second = path("b.ods");
    writeOds(doc, first);
    writeOds(doc, second);
    const std::string bytes = test::readFile(first);
    EXPECT_EQ(bytes, test::readFile(second));
    // The mime type comes first, stored, so that it can be read at a fixed offset.
    ASSERT_GT(bytes.size(), 100u);
    // A zip local file header is 30 bytes long and the name follows it. With no extra field, the
    // stored mime type data starts at 30 + 8 = 38.
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
    const auto entries = test::zipEntries(first);
    // Six entries: the mime type, the four XML parts checked in the manifest, and the manifest
    // itself.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[0].method, 0);
    for (const auto& e : entries) {
        if (e.name == "mimetype")
            continue;
        // Method 0 is stored and 8 is deflate, so every entry but the mime type is compressed.
        // Each of them must also parse as XML.
        EXPECT_EQ(e.method, 8) << e.name;
        std::string error;
        EXPECT_TRUE(test::wellFormed(test::zipEntry(first, e.name), &error)) << e.name << ": " << error;
    }
    const std::string settings = test::zipEntry(first, "settings.xml");
    EXPECT_NE(settings.find("<config:config-item config:name=\"ActiveTable\" config:type=\"string\">Empty</config:config-item>"),
              std::string::npos);
    // frozenRows = 1 shows up as a vertical split in mode 2 at position 1, with no horizontal
    // split.
    EXPECT_NE(settings.find("<config:config-item config:name=\"VerticalSplitMode\" config:type=\"short\">2</config:config-item>"
                            "<config:config-item config:name=\"HorizontalSplitPosition\" config:type=\"int\">0</config:config-item>"
                            "<config:config-item config:name=\"VerticalSplitPosition\" config:type=\"int\">1</config:config-item>"),
              std::string::npos);
    const std::string manifest = test::zipEntry(first, "META-INF/manifest.xml");
    for (const char* part : {"content.xml", "styles.xml", "meta.xml", "settings.xml"})
        EXPECT_NE(manifest.find(std::string("manifest:full-path=\"") + part + "\""), std::string::npos) << part;
}

TEST_F(OdsWriterTest, LargeDocumentStreamsThroughTheCompressor)
{
    BookBuilder b;
    // 20000 x 10 cells give a content.xml larger than 1 MiB (4 x 256 KiB). The last value checked
    // below is 19999 * 10 + 9 + 0.25 = 199999.25.
    for (uint32_t r = 0; r < 20000; ++r)
        for (uint32_t c = 0; c < 10; ++c)
            b.number(r, c, r * 10.0 + c + 0.25);
    const std::string file = path("big.ods");
    writeOds(b.document(), file);
    const std::string xml = test::zipEntry(file, "content.xml");
    EXPECT_GT(xml.size(), 4 * 256 * 1024u); // several chunks
    std::string error;
    EXPECT_TRUE(test::wellFormed(xml, &error)) << error;
    EXPECT_NE(xml.find("office:value=\"199999.25\""), std::string::npos);
}

TEST_F(OdsWriterTest, FailuresLeaveNothingBehind)
{
    BookBuilder b;
    b.number(0, 0, 1);
    struct Case {
        std::string target;
        std::string message;
    };
    fs::create_directory(path("folder.ods"));
    // The two failures must give these exact messages, each with reason Io and the same text as
    // its detail.
    const Case cases[] = {
        {path("missing/out.ods"), "the folder does not exist"},
        {path("folder.ods"), "a folder of that name is in the way"},
    };
    for (const Case& c : cases) {
        try {
            writeOds(b.document(), c.target);
            ADD_FAILURE() << "no error for " << c.target;
        } catch (const WriteError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.reason(), FailureReason::Io);
            EXPECT_EQ(e.detail(), c.message);
        }
    }
    // Only the folder made above may remain, so a failed write must leave no partial or temporary
    // file behind.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"folder.ods"});
    OdsDocument none;
    // A document with no sheets must also be refused.
    EXPECT_THROW(writeOds(none, path("none.ods")), WriteError);
}

TEST_F(OdsWriterTest, ReadOnlyFolderIsReported)
{
    std::string folder;
    // The superuser ignores permission bits, so a folder with mode 0500 would stop only other
    // users. For root, /sys is tried instead, and if neither applies the test is skipped.
    if (::geteuid() != 0) {
        folder = path("locked");
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    } else if (::access("/sys", W_OK) != 0 || !fs::exists("/sys/.probe")) {
        folder = "/sys"; // a folder even the superuser cannot create files in
    }
    if (folder.empty())
        GTEST_SKIP() << "no read-only folder available";
    BookBuilder b;
    b.number(0, 0, 1);
    try {
        writeOds(b.document(), folder + "/out.ods");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        const std::string what = e.what();
        // The test accepts either wording, because the folder may refuse the write for either
        // reason.
        EXPECT_TRUE(what.find("no permission") != std::string::npos || what.find("read-only") != std::string::npos) << what;
    }
    EXPECT_FALSE(fs::exists(folder + "/out.ods"));
}

TEST_F(OdsWriterTest, FailureMidWriteKeepsTheExistingTarget)
{
    // A file size limit makes the write fail part-way, as a full disk would.
    const std::string target = path("keep.ods");
    {
        // The old contents must survive a failed write unchanged.
        std::ofstream(target) << "the old file";
    }
    BookBuilder b;
    for (uint32_t r = 0; r < 50000; ++r)
        b.text(r, 0, "row " + std::to_string(r * 7919) + " of a text that does not compress away " + std::to_string(r));
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process when a write passes RLIMIT_FSIZE. Ignoring it turns the
    // overrun into a failed write, which the writer must report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string message;
    try {
        writeOds(b.document(), target);
    } catch (const WriteError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(message.find("file size limit"), std::string::npos) << message;
    EXPECT_EQ(test::readFile(target), "the old file");
    // Besides the untouched target, no temporary file may be left in the folder.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"keep.ods"});
}

} // namespace
} // namespace cw
