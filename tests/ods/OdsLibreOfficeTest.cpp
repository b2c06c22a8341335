// LibreOffice opens what the writer wrote: models covering every value type, layout, style and
// number format are written as .ods, re-saved by LibreOffice in one batch, and what it read is
// compared with the model. LibreOffice re-saves them as .ods rather than flat .fods because its
// flat export leaves comments out; the content.xml of the re-saved file has the same form.
#include "convert/ods/OdsWriter.h"
#include "tests/ods/LibreOfficeBatch.h"
#include "tests/ods/OdsTestSupport.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/LibreOfficeStyles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace cw {
namespace {

using test::BookBuilder;

// What LibreOffice saw in one of our files.
struct Seen {
    // The cells LibreOffice read back, taken from the content.xml of its re-saved file.
    test::LoDocument cells;
    // Automatic styles from content.xml, with the data-style kinds and cell styles of styles.xml
    // merged in by seen().
    test::LoStyles styles;
};

// Every model is built once per suite and written to its own .ods. One LibreOffice call re-saves
// them all, and each test reads back only the file it checks. s_docs and s_reports are keyed by
// file name and shared by the setup and every test.
class LibreOfficeRoundTrip : public test::LibreOfficeBatch<LibreOfficeRoundTrip> {
protected:
    // The models are built even without LibreOffice. Only writing and converting need it, so those
    // steps come after the availability check.
    static void SetUpTestSuite()
    {
        s_dir = test::newTestFolder(); // CW_KEEP_TEST_FILES=1 keeps the files for a look
        buildValues();
        buildLayoutAndStyles();
        buildFormats();
        build1904();
        buildSparse();
        buildColours();
        // Without LibreOffice nothing is written or converted. The models stay in s_docs and no
        // re-saved files exist.
        if (!test::libreOfficeAvailable())
            return;
        QStringList inputs;
        // s_docs is a std::map, so the files are written and handed over in name order. The
        // writer's report for each goes to s_reports under the same name, which ValuesAndTypes
        // checks for warnings.
        for (const auto& [name, doc] : s_docs) {
            const QString file = s_dir->filePath(QString::fromStdString(name) + ".ods");
            writeOds(doc, file.toStdString(), &s_reports[name]);
            inputs << file;
        }
        // All inputs go to a single conversion, with results placed in the "lo" subfolder beside
        // the originals and saved again as ods.
        s_converted = test::libreOfficeConvert(inputs, s_dir->filePath(QStringLiteral("lo")), QStringLiteral("ods"), 600);
    }
    static void TearDownTestSuite()
    {
        // The base class's teardown runs first, and only then are the shared models dropped.
        LibreOfficeBatch::TearDownTestSuite();
        s_docs.clear();
    }

    // Reads lo/<name>.ods as LibreOffice re-saved it. Each part is copied into its own file,
    // <name>.content.xml and <name>.styles.xml, because the readers take paths. A missing re-saved
    // file is reported as a failure, but reading goes on.
    static Seen seen(const std::string& name)
    {
        const QString resaved = s_dir->filePath(QStringLiteral("lo/") + QString::fromStdString(name) + ".ods");
        EXPECT_TRUE(QFile::exists(resaved)) << "LibreOffice did not open " << name;
        // Cells and automatic styles are in content.xml; LibreOffice keeps data styles in styles.xml.
        QString parts[2];
        int k = 0;
        for (const char* part : {"content.xml", "styles.xml"}) {
            parts[k] = s_dir->filePath(QString::fromStdString(name) + "." + part);
            // k moves to the next slot only after this part's path has been taken.
            QFile out(parts[k++]);
            // If the copy cannot be opened, the part file is not written and the reader gets
            // whatever is, or is not, at that path.
            if (out.open(QIODevice::WriteOnly)) {
                const std::string xml = test::zipEntry(resaved.toStdString(), part);
                out.write(xml.data(), static_cast<qint64>(xml.size()));
            }
        }
        // Both cells and automatic styles come from content.xml. styles.xml adds only the shared
        // styles below.
        Seen s{test::readFods(parts[0]), test::readOdfStyles(parts[0])};
        const test::LoStyles shared = test::readOdfStyles(parts[1]);
        // Range insert never overwrites a key that is already there, so a name defined in
        // content.xml keeps its content.xml entry.
        s.styles.dataStyleKinds.insert(shared.dataStyleKinds.begin(), shared.dataStyleKinds.end());
        s.styles.cellStyles.insert(shared.cellStyles.begin(), shared.cellStyles.end());
        return s;
    }

    // The sheet of that name among what LibreOffice saw: its cells or its layout.
    template <class SeenSheet>
    static const SeenSheet& named(const std::vector<SeenSheet>& sheets, const std::string& name)
    {
        // A linear search by sheet name, where the first match wins.
        for (const auto& sh : sheets) {
            if (sh.name == name)
                return sh;
        }
        // On a miss the failure is recorded and a reference to a default-constructed sheet is
        // returned, one static per SeenSheet type. Callers can keep reading fields without
        // checking.
        static SeenSheet none;
        ADD_FAILURE() << "no sheet " << name;
        return none;
    }
    static const test::LoSheet& sheet(const Seen& s, const std::string& name) { return named(s.cells.sheets, name); }
    static const test::LoSheetLayout& layout(const Seen& s, const std::string& name) { return named(s.styles.sheets, name); }
    static test::LoCell cell(const test::LoSheet& s, int row, int col)
    {
        // Cells are keyed by 0-based {row, column}. An absent cell comes back as a default LoCell,
        // so its fields compare as empty.
        const auto it = s.cells.find({row, col});
        return it == s.cells.end() ? test::LoCell{} : it->second;
    }
    static test::LoCellStyle styleOf(const Seen& s, const test::LoCell& c)
    {
        // An empty or unknown style name yields a default style, whose flags are all at their
        // defaults.
        const auto it = s.styles.cellStyles.find(c.style);
        return it == s.styles.cellStyles.end() ? test::LoCellStyle{} : it->second;
    }

    // s_docs[name] creates the document on first use. Later calls with the same name append
    // further sheets in call order, which is how "layout" ends up with six sheets. Each builder's
    // single sheet is index 0 of its own book.
    static void add(const std::string& name, const BookBuilder& b, const std::string& sheetName)
    {
        OdsSheet s;
        s.name = sheetName;
        s.book = b.book;
        s.sheetIndex = 0;
        s_docs[name].sheets.push_back(s);
    }

    // Values: one row per kind.
    static void buildValues()
    {
        BookBuilder b;
        b.number(0, 0, 3.25);
        b.number(0, 1, 0.125, b.style("0.0%"));
        b.number(0, 2, -12.5, b.style("\"$\"#,##0.00"));
        b.number(0, 3, 45000, b.style("yyyy-mm-dd"));
        b.number(0, 4, 45000.75, b.style("m/d/yyyy h:mm"));
        b.number(0, 5, 0.5, b.style("h:mm:ss"));
        b.number(0, 6, 1.5, b.style("[h]:mm"));
        b.boolean(0, 7, true);
        b.boolean(0, 8, false);
        b.text(1, 0, "a  b");
        b.text(1, 1, "line1\nline2");
        b.text(1, 2, " lead");
        b.text(1, 3, "tab\there");
        b.text(1, 4, "<&> \xC3\xA9\xE2\x82\xAC");
        b.error(1, 5, ErrorCode::Div0);
        b.error(1, 6, ErrorCode::NA);
        b.error(1, 7, ErrorCode::Spill);
        b.number(1, 8, 1e-300);
        b.number(1, 9, -0.1);
        const uint32_t date = b.style("yyyy-mm-dd");
        // Serials 1, 59 and 61 are expected to read 1900-01-01, 1900-02-28 and 1900-03-01. Serial
        // 60 is Excel's nonexistent 1900-02-29, so 61 must land on March 1.
        b.number(2, 0, 1, date);
        b.number(2, 1, 59, date);
        b.number(2, 2, 61, date);
        b.number(3, 0, 7);
        // The formula goes on the cell just written. This unbalanced one is expected to keep its
        // cached value 7 at (3,0).
        b.formula("SUM(((");
        b.number(4, 0, 5);
        b.number(4, 1, 10);
        b.formula("A5*2");
        b.number(5, 0, 10);
        // The extent given here is expected to cover (5,0) and (5,1), so (5,1) shows its value but
        // carries no formula of its own.
        b.formula("A5:B5*2", FormulaKind::Array, 1, 2);
        b.number(5, 1, 20);
        add("values", b, "Values");
    }

    static void buildLayoutAndStyles()
    {
        BookBuilder b;
        Sheet& s = b.sheet();
        b.text(0, 0, "merged");
        // Rows 0–1 and columns 0–2 inclusive, which LibreOffice reports as rowSpan 2 and colSpan
        // 3.
        s.merges.push_back({0, 0, 1, 2});
        // Widths are in points. Column 2 is left out, so the test expects it at 48 pt. Column 3's
        // true flag is read back as a hidden column.
        s.columns.push_back({0, 0, 30, false, 0, false});
        s.columns.push_back({1, 1, 100, false, 0, false});
        s.columns.push_back({3, 3, 60, true, 0, false});
        RowInfo tall;
        tall.row = 4;
        tall.heightPt = 40;
        tall.customHeight = true;
        s.rows.push_back(tall);
        RowInfo hidden;
        hidden.row = 6;
        hidden.hidden = true;
        s.rows.push_back(hidden);
        b.number(4, 0, 1);
        // Row 7 lies past the hidden row 6, and its value must still be found there. Row 5,
        // between them, must not become hidden.
        b.number(7, 0, 2);
        s.frozenRows = 1;
        add("layout", b, "Layout");

        // Styles: one cell per fact.
        BookBuilder st;
        Font bold, italic, big, red, under;
        bold.bold = true;
        italic.italic = true;
        big.sizePt = 16;
        red.color = Color::fromRgb(0xFF0000);
        under.underline = Underline::Single;
        under.strike = true;
        int col = 0;
        // Each font differs from the default in one fact and gets its own style, one cell per
        // column.
        for (const Font* f : {&bold, &italic, &big, &red, &under})
            st.text(0, static_cast<uint32_t>(col++), "font", st.style("General", f));
        auto& styles = st.book->styles;
        const uint32_t fill = st.style("General");
        styles.fills.push_back(Fill{Color::fromRgb(0xFFFF00)});
        // Index 1 is taken to be the fill pushed just above.
        styles.cellStyles[fill].fill = 1;
        const uint32_t border = st.style("General");
        Border line;
        line.bottom = {BorderStyle::Thin, Color::fromRgb(0x0000FF)};
        // The thick top border has the automatic colour, so only its solid style is checked.
        line.top = {BorderStyle::Thick, Color{}};
        styles.borders.push_back(line);
        styles.cellStyles[border].border = 1;
        const uint32_t centered = st.style("General");
        styles.cellStyles[centered].hAlign = HAlign::Center;
        styles.cellStyles[centered].vAlign = VAlign::Top;
        styles.cellStyles[centered].wrap = true;
        styles.cellStyles[centered].rotation = 45;
        st.text(1, 0, "fill", fill);
        st.text(1, 1, "border", border);
        st.text(1, 2, "centred", centered);
        add("layout", st, "Styles");

        // Sheet properties, and a sheet into which nothing was pasted.
        BookBuilder props;
        props.text(0, 0, "hidden");
        props.sheet().visibility = SheetVisibility::Hidden;
        props.sheet().tabColor = "00B050";
        add("layout", props, "Hidden");
        BookBuilder rtl;
        rtl.text(0, 0, "rtl");
        rtl.sheet().rightToLeft = true;
        add("layout", rtl, "Rtl");
        // A sheet with no book, written without any cells. LibreOffice must still list it in fifth
        // place.
        s_docs["layout"].sheets.push_back({"Empty", nullptr, 0});

        // Comments and links.
        BookBuilder notes;
        notes.text(0, 0, "target");
        notes.text(2, 2, "external");
        notes.text(3, 2, "internal");
        // The comment sits at (1,1) with a two-line text, and the test expects the newline to
        // survive.
        notes.sheet().comments.push_back({1, 1, "Ann", "note\nsecond line", false, {}});
        Hyperlink ext;
        ext.range = {2, 2, 2, 2};
        // The & in the query has to be escaped in XML and come back unchanged.
        ext.target = "https://example.org/a?b=1&c=2";
        Hyperlink in;
        in.range = {3, 2, 3, 2};
        // A location in another sheet is expected back as the internal link "#Notes.A1".
        in.location = "Notes!A1";
        notes.sheet().hyperlinks = {ext, in};
        add("layout", notes, "Notes");
    }

    // Number formats: LibreOffice's own rendering of each value under our data style.
    struct FormatCase {
        const char* code;
        double value;
        const char* kind;  // the data style element LibreOffice keeps
        const char* shown; // LibreOffice's text for the value
    };
    static const std::vector<FormatCase>& formatCases()
    {
        // Row i of the "formats" sheet holds case i. For example, "#,##0," divides by a thousand,
        // so 1234567 shows as "1,235". "[h]:mm" counts elapsed hours, so 1.5 days shows as
        // "36:00".
        static const std::vector<FormatCase> cases = {
            {"0.00", 1234.5678, "number-style", "1234.57"},
            {"#,##0", 1234.5678, "number-style", "1,235"},
            {"#,##0,", 1234567, "number-style", "1,235"},
            {"0.0%", 0.25, "percentage-style", "25.0%"},
            {"0.00E+00", 1234.5, "number-style", "1.23E+03"},
            {"# ?/?", 1.5, "number-style", "1 1/2"},
            {"000-00-0000", 123456789, "number-style", "123-45-6789"},
            {"\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)", -5, "currency-style", "($5.00)"},
            {"0;-0;\"zero\"", 0, "number-style", "zero"},
            {"yyyy-mm-dd", 45000, "date-style", "2023-03-15"},
            {"d-mmm-yy", 45000, "date-style", "15-Mar-23"},
            {"dddd, mmmm d, yyyy", 45000, "date-style", "Wednesday, March 15, 2023"},
            {"h:mm AM/PM", 0.75, "time-style", "6:00 PM"},
            {"[h]:mm", 1.5, "time-style", "36:00"},
            {"mm:ss.0", 1.5 / 86400, "time-style", "00:01.5"},
            {"@", 12, "text-style", "12"},
        };
        return cases;
    }
    // Writes the cases in list order, one per row in column 0, the same order the test reads them
    // back in.
    static void buildFormats()
    {
        BookBuilder b;
        uint32_t row = 0;
        for (const FormatCase& c : formatCases())
            b.number(row++, 0, c.value, b.style(c.code));
        add("formats", b, "Formats");
    }

    // In the 1904 system serial 0 is expected to be 1904-01-01, and serial 43000 to be 2021-09-23.
    static void build1904()
    {
        BookBuilder b;
        b.book->date1904 = true;
        b.number(0, 0, 0, b.style("yyyy-mm-dd"));
        b.number(0, 1, 43000, b.style("yyyy-mm-dd"));
        add("dates1904", b, "Dates");
    }

    // Two cells at opposite corners of the largest grid, so the gap between them spans nearly
    // every row and column.
    static void buildSparse()
    {
        BookBuilder b;
        b.number(0, 0, 1);
        b.number(kMaxRows - 1, kMaxColumns - 1, 2);
        add("sparse", b, "Sparse");
    }

    // A workbook whose normal font has a colour of its own.
    static void buildColours()
    {
        BookBuilder b;
        b.book->styles.fonts[0].color = Color::fromRgb(0x1F497D);
        Font automatic = b.book->styles.fonts[0];
        automatic.color = Color{};
        Font red = automatic;
        red.color = Color::fromRgb(0xFF0000);
        b.text(0, 0, "normal");
        const uint32_t dark = b.style("General", &automatic);
        b.book->styles.fills.push_back(Fill{Color::fromRgb(0x17375E)});
        b.book->styles.cellStyles[dark].fill = 1;
        b.text(0, 1, "automatic", dark);
        b.text(0, 2, "red", b.style("General", &red));
        add("colours", b, "Colours");
    }

    // The font colour a cell shows: "auto" for the automatic colour.
    static std::string colorOf(const Seen& s, const test::LoCell& c)
    {
        std::string name = c.style.empty() ? "Default" : c.style;
        for (int depth = 0; depth < 8 && !name.empty(); ++depth) {
            const auto it = s.styles.cellStyles.find(name);
            if (it == s.styles.cellStyles.end())
                break;
            if (it->second.windowFontColor)
                return "auto";
            if (!it->second.color.empty())
                return it->second.color;
            name = it->second.parent;
        }
        return "auto";
    }

    // The model of each file, keyed by the file name without extension, with sheets in the order
    // add() appended them.
    static std::map<std::string, OdsDocument> s_docs;
    // The writer's report for each file, filled only when LibreOffice is available.
    static std::map<std::string, WriteReport> s_reports;
};

std::map<std::string, OdsDocument> LibreOfficeRoundTrip::s_docs;
std::map<std::string, WriteReport> LibreOfficeRoundTrip::s_reports;

TEST_F(LibreOfficeRoundTrip, ValuesAndTypes)
{
    const Seen s = seen("values");
    const auto& sh = sheet(s, "Values");
    struct Expect {
        int row, col;
        const char* type;
        const char* value;
        const char* text;
    };
    // A null field is not checked. The error cells are therefore checked by shown text only, and
    // their type is left open.
    const Expect expected[] = {
        {0, 0, "float", "3.25", nullptr},
        {0, 1, "percentage", "0.125", nullptr},
        {0, 2, "currency", "-12.5", nullptr},
        {0, 3, "date", "2023-03-15", nullptr},
        {0, 4, "date", "2023-03-15T18:00:00", nullptr},
        {0, 5, "time", "PT12H00M00S", nullptr},
        {0, 6, "time", "PT36H00M00S", nullptr},
        {0, 7, "boolean", "true", "TRUE"},
        {0, 8, "boolean", "false", "FALSE"},
        {1, 0, "string", nullptr, "a  b"},
        {1, 1, "string", nullptr, "line1\nline2"},
        {1, 2, "string", nullptr, " lead"},
        {1, 3, "string", nullptr, "tab\there"},
        {1, 4, "string", nullptr, "<&> \xC3\xA9\xE2\x82\xAC"},
        {1, 5, nullptr, nullptr, "#DIV/0!"},
        {1, 6, nullptr, nullptr, "#N/A"},
        {1, 7, "string", nullptr, "#SPILL!"},
        {1, 8, "float", "1E-300", nullptr},
        {1, 9, "float", "-0.1", nullptr},
        // Excel's calendar before 1900-03-01.
        {2, 0, "date", "1900-01-01", nullptr},
        {2, 1, "date", "1900-02-28", nullptr},
        {2, 2, "date", "1900-03-01", nullptr},
        // A formula that cannot be translated keeps its cached value.
        {3, 0, "float", "7", nullptr},
        {4, 1, "float", "10", nullptr},
        {5, 0, "float", "10", nullptr},
        {5, 1, "float", "20", nullptr},
    };
    for (const Expect& e : expected) {
        const test::LoCell c = cell(sh, e.row, e.col);
        // The row and column are printed with each mismatch, so a failing entry can be found in
        // the table.
        if (e.type) {
            EXPECT_EQ(c.valueType, e.type) << e.row << "," << e.col;
        }
        if (e.value) {
            EXPECT_EQ(c.value, e.value) << e.row << "," << e.col;
        }
        if (e.text) {
            EXPECT_EQ(c.text, e.text) << e.row << "," << e.col;
        }
    }
    // Errors stay errors: a formula of the error constant, which LibreOffice evaluates to it.
    EXPECT_EQ(cell(sh, 1, 5).formula, "of:=#DIV/0!");
    EXPECT_EQ(cell(sh, 1, 6).formula, "of:=#N/A");
    // Translated formulas arrive as formulas; an array formula keeps its extent.
    EXPECT_EQ(cell(sh, 4, 1).formula, "of:=[.A5]*2");
    EXPECT_EQ(cell(sh, 5, 0).formula, "of:=[.A5:.B5]*2");
    EXPECT_TRUE(cell(sh, 5, 1).formula.empty());
    // The values document is expected to produce exactly one warning from the writer.
    ASSERT_EQ(s_reports["values"].warnings.size(), 1u);
}

TEST_F(LibreOfficeRoundTrip, MergesWidthsHeightsAndHiddenRowsAndColumns)
{
    const Seen s = seen("layout");
    const auto& sh = sheet(s, "Layout");
    const test::LoCell anchor = cell(sh, 0, 0);
    EXPECT_EQ(anchor.text, "merged");
    EXPECT_EQ(anchor.colSpan, 3);
    EXPECT_EQ(anchor.rowSpan, 2);
    const auto& l = layout(s, "Layout");
    // Widths and heights are read back in inches, so points are divided by 72, with a tolerance of
    // 0.02 in.
    ASSERT_GE(l.columnWidthsIn.size(), 5u);
    EXPECT_NEAR(l.columnWidthsIn[0], 30 / 72.0, 0.02);
    EXPECT_NEAR(l.columnWidthsIn[1], 100 / 72.0, 0.02);
    EXPECT_NEAR(l.columnWidthsIn[2], 48 / 72.0, 0.02);
    EXPECT_EQ(l.hiddenColumns, (std::set<int>{3}));
    EXPECT_NEAR(l.rowHeightsIn.at(4), 40 / 72.0, 0.02);
    EXPECT_EQ(l.hiddenRows.count(6), 1u);
    EXPECT_EQ(l.hiddenRows.count(5), 0u);
    EXPECT_EQ(cell(sh, 7, 0).value, "2");
}

TEST_F(LibreOfficeRoundTrip, DefaultStyleKeepsTheNormalFontColour)
{
    const Seen s = seen("colours");
    const auto& sh = sheet(s, "Colours");
    // Expects the normal font's colour, automatic and red for the three cells in turn, matching
    // the lowercase form LibreOffice writes.
    EXPECT_EQ(colorOf(s, cell(sh, 0, 0)), "#1f497d");
    EXPECT_EQ(colorOf(s, cell(sh, 0, 1)), "auto");
    EXPECT_EQ(colorOf(s, cell(sh, 0, 2)), "#ff0000");
}

TEST_F(LibreOfficeRoundTrip, StyleFacts)
{
    const Seen s = seen("layout");
    const auto& sh = sheet(s, "Styles");
    EXPECT_TRUE(styleOf(s, cell(sh, 0, 0)).bold);
    EXPECT_TRUE(styleOf(s, cell(sh, 0, 1)).italic);
    EXPECT_NEAR(styleOf(s, cell(sh, 0, 2)).fontSizePt, 16, 0.01);
    EXPECT_EQ(styleOf(s, cell(sh, 0, 3)).color, "#ff0000");
    EXPECT_TRUE(styleOf(s, cell(sh, 0, 4)).underline);
    EXPECT_TRUE(styleOf(s, cell(sh, 0, 4)).strike);
    EXPECT_EQ(styleOf(s, cell(sh, 1, 0)).background, "#ffff00");
    const test::LoCellStyle border = styleOf(s, cell(sh, 1, 1));
    EXPECT_NE(border.borderBottom.find("#0000ff"), std::string::npos) << border.borderBottom;
    EXPECT_NE(border.borderTop.find("solid"), std::string::npos) << border.borderTop;
    // A side without a border may come back either absent or as "none", and both are accepted.
    EXPECT_TRUE(border.borderLeft.empty() || border.borderLeft == "none") << border.borderLeft;
    const test::LoCellStyle centred = styleOf(s, cell(sh, 1, 2));
    EXPECT_EQ(centred.textAlign, "center");
    EXPECT_EQ(centred.verticalAlign, "top");
    EXPECT_TRUE(centred.wrap);
    EXPECT_EQ(centred.rotation, 45);
}

TEST_F(LibreOfficeRoundTrip, SheetsCommentsAndLinks)
{
    const Seen s = seen("layout");
    std::vector<std::string> names;
    for (const auto& sh : s.cells.sheets)
        names.push_back(sh.name);
    // Sheet order must match the order of add() calls, including the empty sheet.
    EXPECT_EQ(names, (std::vector<std::string>{"Layout", "Styles", "Hidden", "Rtl", "Empty", "Notes"}));
    // Visibility, tab colour and direction are properties of the table style each sheet refers to.
    // at() throws if the style is missing.
    const test::LoTableStyle hidden = s.styles.tableStyles.at(layout(s, "Hidden").tableStyle);
    EXPECT_FALSE(hidden.display);
    EXPECT_EQ(hidden.tabColor, "#00b050");
    EXPECT_EQ(s.styles.tableStyles.at(layout(s, "Rtl").tableStyle).writingMode, "rl-tb");
    const auto& notes = layout(s, "Notes");
    ASSERT_EQ(notes.comments.size(), 1u);
    EXPECT_EQ(notes.comments.begin()->first, std::make_pair(1, 1));
    EXPECT_NE(notes.comments.begin()->second.find("note\nsecond line"), std::string::npos) << notes.comments.begin()->second;
    // Links are keyed by {row, column} of the cell that carries them.
    EXPECT_EQ(notes.hyperlinks.at({2, 2}), "https://example.org/a?b=1&c=2");
    EXPECT_EQ(notes.hyperlinks.at({3, 2}), "#Notes.A1");
}

TEST_F(LibreOfficeRoundTrip, NumberFormatsShowAsInTheWorkbook)
{
    const Seen s = seen("formats");
    const auto& sh = sheet(s, "Formats");
    int row = 0;
    for (const FormatCase& c : formatCases()) {
        const test::LoCell got = cell(sh, row++, 0);
        EXPECT_EQ(got.text, c.shown) << c.code;
        const std::string data = styleOf(s, got).dataStyle;
        const auto kind = s.styles.dataStyleKinds.find(data);
        // The data style's kind is looked up through the cell's style, and "(none)" is printed
        // when the cell has no known data style.
        EXPECT_TRUE(kind != s.styles.dataStyleKinds.end() && kind->second == c.kind)
            << c.code << ": " << (kind == s.styles.dataStyleKinds.end() ? "(none)" : kind->second);
    }
}

TEST_F(LibreOfficeRoundTrip, DatesOf1904WorkbooksAndFarCells)
{
    const Seen s = seen("dates1904");
    const auto& sh = sheet(s, "Dates");
    EXPECT_EQ(cell(sh, 0, 0).value, "1904-01-01");
    EXPECT_EQ(cell(sh, 0, 1).value, "2021-09-23");
    const Seen sparse = seen("sparse");
    const auto& sp = sheet(sparse, "Sparse");
    EXPECT_EQ(cell(sp, 0, 0).value, "1");
    // The far corner is read back at the last row and column, so nothing beyond the grid was
    // dropped or shifted.
    EXPECT_EQ(cell(sp, static_cast<int>(kMaxRows) - 1, static_cast<int>(kMaxColumns) - 1).value, "2");
}

} // namespace
} // namespace cw
