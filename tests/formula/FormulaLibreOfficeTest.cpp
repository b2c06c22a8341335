// LibreOffice reads the translated formulas: a flat document holding the fixture's cells, its
// names and every translated formula is loaded, recalculated and saved again by LibreOffice, which
// must keep each formula as written and compute the value expected of it. A second document calls
// every function of the translation table, whose names LibreOffice must know.
#include "convert/formula/FormulaTranslator.h"
#include "convert/formula/FunctionNames.h"
#include "tests/formula/FormulaFixture.h"
#include "tests/ods/LibreOfficeBatch.h"
#include "tests/support/LibreOffice.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::test;

namespace {

std::string xmlEscaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

// What one cell of the flat document holds.
struct FodsCell {
    std::string formula; // "of:=..." or empty
    std::string text;    // a text cell when not empty
    double number = 0;
};

using FodsSheet = std::map<std::pair<uint32_t, uint32_t>, FodsCell>; // (row, col)

struct FodsSheetSpec {
    std::string name;
    FodsSheet cells;
    std::string namedExpressions; // table:named-range and table:named-expression elements
};

void writeFods(const QString& path, const std::vector<FodsSheetSpec>& sheets, const std::string& globalNames)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>)";
    for (const FodsSheetSpec& sheet : sheets) {
        xml += "<table:table table:name=\"" + xmlEscaped(sheet.name) + "\">";
        uint32_t nextRow = 0;
        auto it = sheet.cells.begin();
        while (it != sheet.cells.end()) {
            const uint32_t row = it->first.first;
            if (row > nextRow)
                xml += "<table:table-row table:number-rows-repeated=\"" + std::to_string(row - nextRow) + "\"><table:table-cell/></table:table-row>";
            xml += "<table:table-row>";
            uint32_t nextCol = 0;
            for (; it != sheet.cells.end() && it->first.first == row; ++it) {
                const uint32_t col = it->first.second;
                if (col > nextCol)
                    xml += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(col - nextCol) + "\"/>";
                const FodsCell& cell = it->second;
                xml += "<table:table-cell";
                if (!cell.formula.empty())
                    xml += " table:formula=\"" + xmlEscaped(cell.formula) + "\"";
                if (!cell.text.empty()) {
                    xml += " office:value-type=\"string\"><text:p>" + xmlEscaped(cell.text) + "</text:p></table:table-cell>";
                } else {
                    char number[32];
                    std::snprintf(number, sizeof number, "%.17g", cell.number);
                    xml += std::string(" office:value-type=\"float\" office:value=\"") + number + "\"/>";
                }
                nextCol = col + 1;
            }
            xml += "</table:table-row>";
            nextRow = row + 1;
        }
        if (sheet.cells.empty())
            xml += "<table:table-row><table:table-cell/></table:table-row>";
        if (!sheet.namedExpressions.empty())
            xml += "<table:named-expressions>" + sheet.namedExpressions + "</table:named-expressions>";
        xml += "</table:table>";
    }
    if (!globalNames.empty())
        xml += "<table:named-expressions>" + globalNames + "</table:named-expressions>";
    xml += "</office:spreadsheet></office:body></office:document>\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.data(), static_cast<qint64>(xml.size()));
}

std::string nameElement(const DefinedName& name, const TranslatedName& translated)
{
    if (translated.isRange)
        return "<table:named-range table:name=\"" + xmlEscaped(name.name) + "\" table:base-cell-address=\""
            + xmlEscaped(translated.baseCell) + "\" table:cell-range-address=\"" + xmlEscaped(translated.expression)
            + "\"/>";
    return "<table:named-expression table:name=\"" + xmlEscaped(name.name) + "\" table:base-cell-address=\""
        + xmlEscaped(translated.baseCell) + "\" table:expression=\"of:=" + xmlEscaped(translated.expression) + "\"/>";
}

// The fixture with its translated formulas and names.
void writeFixtureDocument(const QString& path)
{
    const Workbook book = formulaFixtureBook();
    std::vector<FodsSheetSpec> sheets(book.sheets.size());
    for (size_t s = 0; s < book.sheets.size(); ++s) {
        sheets[s].name = book.sheets[s].name;
        for (const Cell& cell : book.sheets[s].cells) {
            FodsCell& out = sheets[s].cells[{cell.row, cell.col}];
            if (cell.type == CellType::Text)
                out.text = book.strings.get(cell.text);
            else
                out.number = cell.number;
        }
    }
    const auto& cases = formulaCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const CasePlace place = casePlace(book, i);
        FodsCell& out = sheets[place.sheet].cells[{place.row, place.col}];
        ASSERT_TRUE(out.formula.empty() && out.text.empty()) << "two cases in one cell: " << cases[i].formula;
        out.formula = cases[i].expected;
    }
    std::string globalNames;
    FormulaTranslator translator(book);
    for (uint32_t i = 0; i < book.names.size(); ++i) {
        const TranslatedName name = translator.translateName(book.names[i]);
        if (!name.ok)
            continue;
        if (book.names[i].sheet >= 0)
            sheets[static_cast<size_t>(book.names[i].sheet)].namedExpressions += nameElement(book.names[i], name);
        else
            globalNames += nameElement(book.names[i], name);
    }
    writeFods(path, sheets, globalNames);
}

// Every function of the table, called with one argument.
void writeFunctionDocument(const QString& path)
{
    std::vector<FodsSheetSpec> sheets(1);
    sheets[0].name = "Functions";
    uint32_t row = 0;
    for (const FunctionName& f : functionNames())
        sheets[0].cells[{row++, 0}].formula = "of:=" + std::string(f.openFormula) + "(1)";
    writeFods(path, sheets, {});
}

bool sameValue(const LoCell& cell, const std::string& expected)
{
    if (!expected.empty() && expected[0] == '#')
        return cell.text == expected;
    if (cell.valueType == "float" || cell.valueType == "percentage") {
        char* end = nullptr;
        const double wanted = std::strtod(expected.c_str(), &end);
        if (end == expected.c_str() || *end != '\0')
            return false;
        const double got = std::strtod(cell.value.c_str(), nullptr);
        return std::fabs(got - wanted) <= 1e-9 * std::max(1.0, std::fabs(wanted));
    }
    return cell.value == expected || (cell.value.empty() && cell.text == expected);
}

class FormulaLibreOffice : public LibreOfficeBatch<FormulaLibreOffice> {
protected:
    static void SetUpTestSuite()
    {
        if (!libreOfficeAvailable())
            return;
        s_dir = new QTemporaryDir;
        const QString fixture = s_dir->filePath(QStringLiteral("fixture.fods"));
        const QString functions = s_dir->filePath(QStringLiteral("functions.fods"));
        writeFixtureDocument(fixture);
        writeFunctionDocument(functions);
        const QString out = s_dir->filePath(QStringLiteral("out"));
        s_converted = libreOfficeConvert({fixture, functions}, out, QStringLiteral("fods"), 600, true);
        if (s_converted) {
            s_fixture = new LoDocument(readFods(out + QStringLiteral("/fixture.fods")));
            s_functions = new LoDocument(readFods(out + QStringLiteral("/functions.fods")));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        delete s_functions;
        LibreOfficeBatch::TearDownTestSuite();
    }

    static inline LoDocument* s_fixture = nullptr;
    static inline LoDocument* s_functions = nullptr;
};

TEST_F(FormulaLibreOffice, KeepsEachFormulaAndComputesItsValue)
{
    const Workbook book = formulaFixtureBook();
    ASSERT_EQ(s_fixture->sheets.size(), book.sheets.size());
    const auto& cases = formulaCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const FormulaCase& c = cases[i];
        const CasePlace place = casePlace(book, i);
        const auto& cells = s_fixture->sheets[place.sheet].cells;
        const auto it = cells.find({static_cast<int>(place.row), static_cast<int>(place.col)});
        ASSERT_NE(it, cells.end()) << c.formula;
        EXPECT_EQ(it->second.formula, c.savedAs ? c.savedAs : c.expected) << c.formula;
        if (c.value) {
            EXPECT_TRUE(sameValue(it->second, c.value))
                << c.formula << ": LibreOffice computed " << it->second.valueType << " " << it->second.value << " \""
                << it->second.text << "\", expected " << c.value;
        }
    }
}

TEST_F(FormulaLibreOffice, KnowsEveryFunctionOfTheTable)
{
    ASSERT_EQ(s_functions->sheets.size(), 1u);
    const auto& cells = s_functions->sheets[0].cells;
    int row = 0;
    for (const FunctionName& f : functionNames()) {
        const auto it = cells.find({row++, 0});
        ASSERT_NE(it, cells.end()) << f.openFormula;
        // A function LibreOffice does not know comes back in lower case; one it knows keeps its
        // name (it may add default arguments).
        const std::string expected = "of:=" + std::string(f.openFormula) + "(";
        EXPECT_EQ(it->second.formula.substr(0, expected.size()), expected) << f.workbook;
    }
}

} // namespace
