// Rules that act on cells as LibreOffice sees them: small workbooks, one per family of rules
// (tests/data/rules, made by make_rules.py, the .xls ones saved by LibreOffice from the .xlsx), are
// converted, re-saved by LibreOffice in one batch, and what LibreOffice kept is read back from its
// own file.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "tests/ods/LibreOfficeBatch.h"
#include "tests/ods/OdsTestSupport.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace cw {
namespace {

// The converted file of fixture "name.xlsx" is "name.ods", of "name.xls" "name-xls.ods" (and so on
// for the binary workbook, made by make_xlsb_rules.py).
const char* const kFixtures[] = {"conditional.xlsx", "validation.xlsx", "filter.xlsx",     "damaged.xlsx",
                                 "conditional.xls",  "validation.xls",  "sheetfilter.xls", "conditional.xlsb"};

std::string stem(const std::string& file)
{
    const size_t dot = file.rfind('.');
    const std::string ext = file.substr(dot + 1);
    return ext == "xlsx" ? file.substr(0, dot) : file.substr(0, dot) + "-" + ext;
}

std::shared_ptr<Workbook> fixture(const std::string& file)
{
    return readWorkbook(test::testDataFile(QString::fromStdString("rules/" + file)).toStdString());
}

// The start tags of one element, in document order.
std::vector<std::string> tags(const std::string& xml, const std::string& element)
{
    std::vector<std::string> out;
    const std::regex re("<" + element + "[ >/][^>]*>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

std::string attribute(const std::string& tag, const std::string& name)
{
    std::smatch m;
    if (std::regex_search(tag, m, std::regex(" " + name + "=\"([^\"]*)\"")))
        return m[1];
    return {};
}

class RulesLibreOffice : public test::LibreOfficeBatch<RulesLibreOffice> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        if (!test::libreOfficeAvailable())
            return;
        QStringList inputs;
        for (const char* name : kFixtures) {
            const auto book = fixture(name);
            OdsDocument doc;
            for (uint32_t i = 0; i < book->sheets.size(); ++i)
                doc.sheets.push_back(OdsSheet{book->sheets[i].name, book, i});
            const QString file = s_dir->filePath(QString::fromStdString(stem(name)) + ".ods");
            writeOds(doc, file.toStdString());
            inputs << file;
        }
        s_converted = test::libreOfficeConvert(inputs, s_dir->filePath(QStringLiteral("lo")), QStringLiteral("ods"), 600);
    }
    // A part of LibreOffice's re-saved file.
    static std::string seen(const std::string& name, const std::string& part = "content.xml")
    {
        return test::zipEntry(s_dir->filePath(QString::fromStdString("lo/" + name + ".ods")).toStdString(), part);
    }
    // The workbook's red style as LibreOffice kept it: bold dark red on light red, underlined in
    // dark red.
    static void expectRedStyle(const std::string& name, const std::string& style)
    {
        const std::string styles = seen(name, "styles.xml");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(styles, m, std::regex("<style:style [^>]*name=\"" + style + "\"[^>]*>(.*?)</style:style>")))
            << style;
        const std::string body = m[1];
        EXPECT_NE(body.find("fo:background-color=\"#ffc7ce\""), std::string::npos) << body;
        EXPECT_NE(body.find("fo:color=\"#9c0006\""), std::string::npos) << body;
        EXPECT_NE(body.find("fo:font-weight=\"bold\""), std::string::npos) << body;
        EXPECT_NE(body.find("fo:border-bottom=\"0.74pt solid #9c0006\""), std::string::npos) << body;
    }
    // The workbook's green style as LibreOffice kept it: its number format, a percentage of one decimal.
    static void expectPercentStyle(const std::string& name, const std::string& style)
    {
        const std::string styles = seen(name, "styles.xml");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(styles, m, std::regex("<style:style [^>]*name=\"" + style + "\"[^>]*>"))) << style;
        const std::string dataStyle = attribute(m[0], "style:data-style-name");
        ASSERT_FALSE(dataStyle.empty()) << m[0];
        ASSERT_TRUE(std::regex_search(styles, m,
                                      std::regex("<number:percentage-style style:name=\"" + dataStyle
                                                 + "\"[^>]*>(.*?)</number:percentage-style>")))
            << dataStyle;
        EXPECT_NE(std::string(m[1]).find("number:decimal-places=\"1\""), std::string::npos) << m[1];
    }

    // Every family of conditional.xlsx's rules as LibreOffice kept them from the converted workbook
    // name.
    static void expectEveryConditionFamily(const std::string& name)
    {
        const std::string content = seen(name);
        const auto formats = tags(content, "calcext:conditional-format");
        std::vector<std::string> ranges;
        for (const auto& f : formats)
            ranges.push_back(attribute(f, "calcext:target-range-address"));
        const std::vector<std::string> expected = {"Data.A1:Data.A4", "Data.B1:Data.B4", "Data.C1:Data.C4", "Data.D1:Data.D4",
                                                   "Data.E1:Data.E4", "Data.F1:Data.F4", "Data.G1:Data.G4", "Data.H1:Data.H4",
                                                   "Data.I1:Data.I4", "Data.J1:Data.J4", "Data.K1:Data.K4"};
        EXPECT_EQ(ranges, expected);

        const auto conditions = tags(content, "calcext:condition");
        std::vector<std::string> values;
        for (const auto& c : conditions)
            values.push_back(attribute(c, "calcext:value"));
        // Column A's two rules come in priority order: the between rule (priority 1) first.
        const std::vector<std::string> expectedValues = {"between(5,10)", "&lt;0", "formula-is(MOD([.B1];2)=1)",
                                                         "begins-with(&quot;apple&quot;)", "top-elements(2)", "below-average",
                                                         "duplicate", "is-error"};
        EXPECT_EQ(values, expectedValues);
        EXPECT_NE(content.find("<calcext:color-scale-entry calcext:value=\"0\" calcext:type=\"minimum\" calcext:color=\"#f8696b\"/>"),
                  std::string::npos);
        EXPECT_NE(content.find("calcext:positive-color=\"#638ec6\""), std::string::npos);
        EXPECT_NE(content.find("calcext:icon-set-type=\"3Arrows\""), std::string::npos);
        EXPECT_NE(content.find("calcext:date=\"this-month\""), std::string::npos);

        // The red-if-negative rule applies the workbook's red style.
        ASSERT_GE(conditions.size(), 2u);
        expectRedStyle(name, attribute(conditions[1], "calcext:apply-style-name"));
    }
};

TEST_F(RulesLibreOffice, ConditionalFormatsKeepRangesKindsPrioritiesAndStyles)
{
    expectEveryConditionFamily("conditional");
    const auto conditions = tags(seen("conditional"), "calcext:condition");
    ASSERT_FALSE(conditions.empty());
    expectPercentStyle("conditional", attribute(conditions[0], "calcext:apply-style-name"));
}

TEST_F(RulesLibreOffice, BinaryWorkbooksKeepEveryConditionFamily)
{
    expectEveryConditionFamily("conditional-xlsb");
}

TEST_F(RulesLibreOffice, LegacyWorkbooksKeepCellValueAndFormulaRules)
{
    // A legacy workbook holds the cell-value and formula rules (LibreOffice saved only those).
    const std::string content = seen("conditional-xls");
    std::vector<std::string> ranges, values;
    for (const auto& f : tags(content, "calcext:conditional-format"))
        ranges.push_back(attribute(f, "calcext:target-range-address"));
    const auto conditions = tags(content, "calcext:condition");
    for (const auto& c : conditions)
        values.push_back(attribute(c, "calcext:value"));
    EXPECT_EQ(ranges, (std::vector<std::string>{"Data.A1:Data.A4", "Data.B1:Data.B4"}));
    EXPECT_EQ(values, (std::vector<std::string>{"between(5,10)", "&lt;0", "formula-is(MOD([.B1];2)=1)"}));
    ASSERT_GE(conditions.size(), 2u);
    expectRedStyle("conditional-xls", attribute(conditions[1], "calcext:apply-style-name"));
}

// Rows 3 and 6, hidden by the filter, are filtered rather than hidden.
void expectRowsFiltered(const std::string& content)
{
    const auto rows = tags(test::firstTableRows(content), "table:table-row");
    size_t filtered = 0, collapsed = 0;
    for (const auto& r : rows) {
        filtered += attribute(r, "table:visibility") == "filter";
        collapsed += attribute(r, "table:visibility") == "collapse";
    }
    EXPECT_EQ(filtered, 2u);
    EXPECT_EQ(collapsed, 0u);
}

void expectValidations(const std::string& content)
{
    const auto validations = tags(content, "table:content-validation");
    ASSERT_EQ(validations.size(), 8u);
    struct Case {
        const char* condition;
        const char* base;
    };
    const Case cases[] = {
        {"of:cell-content-is-in-list(&quot;apple&quot;;&quot;banana&quot;;&quot;cherry&quot;)", "Data.A2"},
        {"of:cell-content-is-in-list([.$A$1:.$C$1])", "Data.A12"},
        {"of:cell-content-is-whole-number() and cell-content-is-between(1,40)", "Data.B2"},
        {"of:cell-content-is-decimal-number() and cell-content()&gt;0", "Data.C2"},
        {"of:cell-content-is-date() and cell-content()&gt;=45292", "Data.D2"},
        {"of:cell-content-is-time() and cell-content()&lt;0.5", "Data.E2"},
        {"of:cell-content-text-length()&lt;=5", "Data.F2"},
        {"of:is-true-formula(MOD([.G2];2)=0)", "Data.G2"},
    };
    for (size_t i = 0; i < validations.size(); ++i) {
        EXPECT_EQ(attribute(validations[i], "table:condition"), cases[i].condition);
        EXPECT_EQ(attribute(validations[i], "table:base-cell-address"), cases[i].base);
    }
    EXPECT_EQ(attribute(validations[0], "table:allow-empty-cell"), "true");
    EXPECT_NE(content.find("<table:help-message table:title=\"Fruit\" table:display=\"true\"><text:p>Pick one</text:p>"),
              std::string::npos);
    EXPECT_NE(content.find("<table:error-message table:message-type=\"stop\" table:title=\"No\" table:display=\"true\">"
                           "<text:p>Not a fruit</text:p>"),
              std::string::npos);
    EXPECT_NE(content.find("table:message-type=\"warning\""), std::string::npos);
    EXPECT_NE(content.find("table:message-type=\"information\""), std::string::npos);

    // The cells carry their validation: A2:A10 the list, G12 the custom rule.
    const std::string rows = test::firstTableRows(content);
    size_t listCells = 0;
    for (const auto& cell : tags(rows, "table:table-cell")) {
        if (attribute(cell, "table:content-validation-name") == attribute(validations[0], "table:name")) {
            const std::string repeat = attribute(cell, "table:number-columns-repeated");
            listCells += repeat.empty() ? 1 : std::stoul(repeat);
        }
    }
    EXPECT_GE(listCells, 1u);
}

TEST_F(RulesLibreOffice, ValidationsKeepKindsListsAndMessages)
{
    for (const char* name : {"validation", "validation-xls"}) {
        SCOPED_TRACE(name);
        expectValidations(seen(name));
    }
}

TEST_F(RulesLibreOffice, AutofiltersKeepRangesCriteriaAndFilteredRows)
{
    const std::string content = seen("filter");
    const auto ranges = tags(content, "table:database-range");
    std::string sheetFilter, table;
    for (const auto& r : ranges) {
        if (attribute(r, "table:name") == "Stock")
            table = r;
        else if (attribute(r, "table:target-range-address") == "Data.A1:Data.C8")
            sheetFilter = r;
    }
    ASSERT_FALSE(sheetFilter.empty()) << content;
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(attribute(sheetFilter, "table:display-filter-buttons"), "true");
    EXPECT_EQ(attribute(table, "table:target-range-address"), "Data.F1:Data.G8");
    EXPECT_EQ(attribute(table, "table:display-filter-buttons"), "true");

    const auto conditions = tags(content, "table:filter-condition");
    std::vector<std::string> seenConditions;
    for (const auto& c : conditions)
        seenConditions.push_back(attribute(c, "table:field-number") + " " + attribute(c, "table:operator") + " "
                                 + attribute(c, "table:value"));
    const std::vector<std::string> expected = {"1 &gt;= 10", "1 &lt; 50", "0 = apple", "1 &gt; 2"};
    for (const std::string& e : expected)
        EXPECT_NE(std::find(seenConditions.begin(), seenConditions.end(), e), seenConditions.end()) << e;
    // The top 5 of the third column: LibreOffice keeps the count (it saves the operator again as its
    // own comparison).
    EXPECT_NE(std::find_if(seenConditions.begin(), seenConditions.end(),
                           [](const std::string& c) { return c.rfind("2 ", 0) == 0 && c.size() > 2 && c.back() == '5'; }),
              seenConditions.end());
    EXPECT_NE(content.find("<table:filter-set-item table:value=\"cherry\"/>"), std::string::npos);

    expectRowsFiltered(content);
}

TEST_F(RulesLibreOffice, LegacyAutofiltersKeepRangeCriteriaAndFilteredRows)
{
    // LibreOffice saved the first column's criteria: apple or cherry.
    const std::string content = seen("sheetfilter-xls");
    const auto ranges = tags(content, "table:database-range");
    ASSERT_EQ(ranges.size(), 1u) << content;
    EXPECT_EQ(attribute(ranges[0], "table:target-range-address"), "Data.A1:Data.C8");
    EXPECT_EQ(attribute(ranges[0], "table:display-filter-buttons"), "true");
    std::vector<std::string> conditions;
    for (const auto& c : tags(content, "table:filter-condition"))
        conditions.push_back(attribute(c, "table:field-number") + " " + attribute(c, "table:operator") + " "
                             + attribute(c, "table:value"));
    EXPECT_EQ(conditions, (std::vector<std::string>{"0 = apple", "0 = cherry"}));
    EXPECT_NE(content.find("<table:filter-or>"), std::string::npos);
    expectRowsFiltered(content);
}

TEST_F(RulesLibreOffice, DamagedRulesAreLeftOutAndTheRestKept)
{
    const std::string content = seen("damaged");
    const auto formats = tags(content, "calcext:conditional-format");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(attribute(formats[0], "calcext:target-range-address"), "Data.B1:Data.B4");
    const auto validations = tags(content, "table:content-validation");
    ASSERT_EQ(validations.size(), 1u);
    EXPECT_EQ(attribute(validations[0], "table:base-cell-address"), "Data.C1");
    EXPECT_TRUE(tags(content, "table:database-range").empty());
}

TEST(SheetRules, DamagedRulesLeaveANoteEach)
{
    const auto book = fixture("damaged.xlsx");
    std::vector<std::string> notes;
    for (const Note& n : book->notes)
        notes.push_back(n.what);
    const std::vector<std::string> expected = {"an autofilter with a damaged range left out",
                                               "1 conditional format with a damaged range or formula left out",
                                               "1 data validation with a damaged range or formula left out"};
    EXPECT_EQ(notes, expected);
    const SheetRules& rules = book->sheets[0].rules;
    ASSERT_EQ(rules.conditionalFormats.size(), 1u);
    EXPECT_EQ(rules.conditionalFormats[0].rules[0].format, -1); // its differential format does not exist
    EXPECT_FALSE(rules.autoFilter);
}

} // namespace
} // namespace cw
