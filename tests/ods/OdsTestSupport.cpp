/*
 * Test helpers that build a one-sheet workbook in memory and then inspect the `.ods` package the
 * writer produces. BookBuilder owns a shared Workbook. Cells, styles and formulas are appended to
 * it, and `document()` wraps it in an OdsDocument without copying the book. The free functions
 * then open the written zip with libzip, pull entries out as strings, cut out the first table's
 * rows, or check that a text parses as XML with QXmlStreamReader.
 */
#include "tests/ods/OdsTestSupport.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cw::test {

// Every builder starts with exactly one sheet named "Sheet1", because `sheet()` and `document()`
// always work on `sheets.front()` and sheet index 0.
BookBuilder::BookBuilder() : book(std::make_shared<Workbook>())
{
    book->sheets.emplace_back();
    book->sheets.front().name = "Sheet1";
}

// Number formats are shared by text: k ends at the first equal entry, or at the old size if a new
// one is appended. Fonts and cell styles are always appended, so two calls with equal arguments
// give the same numFmt but two different style indices.
uint32_t BookBuilder::style(const std::string& numberFormat, const Font* font)
{
    CellStyle cs;
    auto& formats = book->styles.numberFormats;
    size_t k = 0;
    while (k < formats.size() && formats[k] != numberFormat)
        ++k;
    if (k == formats.size())
        formats.push_back(numberFormat);
    cs.numFmt = static_cast<uint32_t>(k);
    if (font) {
        book->styles.fonts.push_back(*font);
        cs.font = static_cast<uint32_t>(book->styles.fonts.size() - 1);
    }
    book->styles.cellStyles.push_back(cs);
    return static_cast<uint32_t>(book->styles.cellStyles.size() - 1);
}

// The returned reference points into `sheet().cells`. It stays valid only until the next cell is
// pushed, because that push may reallocate the vector.
Cell& BookBuilder::add(uint32_t row, uint32_t col, CellType type, uint32_t style)
{
    Cell c;
    c.row = row;
    c.col = col;
    c.type = type;
    c.style = style;
    sheet().cells.push_back(c);
    return sheet().cells.back();
}

Cell& BookBuilder::number(uint32_t row, uint32_t col, double value, uint32_t style)
{
    Cell& c = add(row, col, CellType::Number, style);
    c.number = value;
    return c;
}

Cell& BookBuilder::text(uint32_t row, uint32_t col, const std::string& value, uint32_t style)
{
    Cell& c = add(row, col, CellType::Text, style);
    // The cell keeps a handle from the book's string table, not the text itself.
    c.text = book->strings.add(value);
    return c;
}

Cell& BookBuilder::boolean(uint32_t row, uint32_t col, bool value)
{
    Cell& c = add(row, col, CellType::Boolean);
    c.boolean = value;
    return c;
}

Cell& BookBuilder::error(uint32_t row, uint32_t col, ErrorCode code)
{
    Cell& c = add(row, col, CellType::Error);
    c.error = code;
    return c;
}

// Precondition: at least one cell was added, since the formula goes onto `cells.back()`. It
// records that cell's index and position as its origin, and rows and cols give the size of the
// formula's range.
void BookBuilder::formula(const std::string& text, FormulaKind kind, uint32_t rows, uint32_t cols)
{
    Cell& c = sheet().cells.back();
    c.flags |= Cell::kHasFormula;
    Formula f;
    f.cell = static_cast<uint32_t>(sheet().cells.size() - 1);
    f.text = book->formulaTexts.add(text);
    f.originRow = c.row;
    f.originCol = static_cast<uint16_t>(c.col);
    f.kind = kind;
    f.rows = rows;
    f.cols = cols;
    sheet().formulas.push_back(f);
}

// The sheet shares ownership of the book, so later changes made through the builder show up in
// every OdsDocument it has returned.
OdsDocument BookBuilder::document(const std::string& name) const
{
    OdsDocument doc;
    OdsSheet s;
    s.name = name;
    s.book = book;
    s.sheetIndex = 0;
    doc.sheets.push_back(s);
    return doc;
}

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_close(z); }
};

// ZIP_CHECKCONS makes libzip check the archive's consistency on open. A failure throws with
// libzip's error code, and the returned pointer closes the archive when it goes out of scope.
std::unique_ptr<zip_t, ZipCloser> openZip(const std::string& path)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!z)
        throw std::runtime_error("cannot open zip " + path + " (libzip error " + std::to_string(error) + ")");
    return std::unique_ptr<zip_t, ZipCloser>(z);
}

} // namespace

// Entries come back in archive index order, which lets a test check that the mime type entry is
// first.
std::vector<ZipEntryInfo> zipEntries(const std::string& path)
{
    auto z = openZip(path);
    std::vector<ZipEntryInfo> out;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({st.name, st.size, st.comp_size, st.comp_method});
    }
    return out;
}

// The whole entry is read into a string of its stated uncompressed size. A read that returns fewer
// bytes than that throws instead of returning partial data.
std::string zipEntry(const std::string& path, const std::string& name)
{
    auto z = openZip(path);
    zip_stat_t st;
    if (zip_stat(z.get(), name.c_str(), 0, &st) != 0)
        throw std::runtime_error("no entry " + name + " in " + path);
    zip_file_t* f = zip_fopen(z.get(), name.c_str(), 0);
    if (!f)
        throw std::runtime_error("cannot open " + name + " in " + path);
    std::string data(st.size, '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got != static_cast<zip_int64_t>(st.size))
        throw std::runtime_error("cannot read " + name + " in " + path);
    return data;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `find` from npos returns npos, so a missing start tag carries through. The result runs from the
// first row up to, but not including, the table's closing tag, and it is empty if any of the three
// is missing.
std::string firstTableRows(const std::string& xml)
{
    const size_t table = xml.find("<table:table ");
    const size_t row = xml.find("<table:table-row", table);
    const size_t end = xml.find("</table:table>", row);
    if (table == std::string::npos || row == std::string::npos || end == std::string::npos)
        return {};
    return xml.substr(row, end - row);
}

bool wellFormed(const std::string& xml, std::string* error)
{
    // `fromRawData` does not copy, so `xml` must outlive the reader. That holds here because the
    // reader is local.
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    // Reading stops at the end or at the first error, and then hasError() tells which.
    while (!reader.atEnd())
        reader.readNext();
    // The error text is filled in only on failure and only if the caller passed somewhere to put
    // it.
    if (reader.hasError() && error)
        *error = reader.errorString().toStdString() + " at line " + std::to_string(reader.lineNumber()) + " column "
                 + std::to_string(reader.columnNumber());
    return !reader.hasError();
}

} // namespace cw::test
