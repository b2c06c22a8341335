#include "tests/read_xlsb/XlsbFixture.h"

#include "tests/read_xlsx/XlsxFixture.h"

#include <cstring>

namespace cw::test::xlsb {

std::string u8(uint8_t v)
{
    return std::string(1, static_cast<char>(v));
}

std::string u16(uint16_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string u32(uint32_t v)
{
    return u16(static_cast<uint16_t>(v & 0xFFFF)) + u16(static_cast<uint16_t>(v >> 16));
}

std::string f64(double v)
{
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

namespace {

std::string utf16(std::string_view utf8, uint32_t& units)
{
    std::string out;
    units = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = b;
        size_t n = 1;
        if (b >= 0xF0) {
            cp = b & 0x07;
            n = 4;
        } else if (b >= 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if (b >= 0xC0) {
            cp = b & 0x1F;
            n = 2;
        }
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += u16(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            out += u16(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
            units += 2;
        } else {
            out += u16(static_cast<uint16_t>(cp));
            ++units;
        }
    }
    return out;
}

} // namespace

std::string wide(std::string_view utf8)
{
    uint32_t units = 0;
    const std::string chars = utf16(utf8, units);
    return u32(units) + chars;
}

std::string shortWide(std::string_view utf8)
{
    uint32_t units = 0;
    const std::string chars = utf16(utf8, units);
    return u16(static_cast<uint16_t>(units)) + chars;
}

std::string cell(uint32_t col, uint32_t style)
{
    return u32(col) + u32(style);
}

std::string range(uint32_t firstRow, uint32_t lastRow, uint32_t firstCol, uint32_t lastCol)
{
    return u32(firstRow) + u32(lastRow) + u32(firstCol) + u32(lastCol);
}

std::string formula(const std::string& tokens, const std::string& extra)
{
    return u32(static_cast<uint32_t>(tokens.size())) + tokens + u32(static_cast<uint32_t>(extra.size())) + extra;
}

std::string record(uint16_t type, const std::string& data)
{
    std::string out;
    if (type < 0x80) {
        out += static_cast<char>(type);
    } else {
        out += static_cast<char>((type & 0x7F) | 0x80);
        out += static_cast<char>(type >> 7);
    }
    uint32_t size = static_cast<uint32_t>(data.size());
    do {
        uint8_t b = size & 0x7F;
        size >>= 7;
        if (size)
            b |= 0x80;
        out += static_cast<char>(b);
    } while (size);
    return out + data;
}

std::string rowHeader(uint32_t row, uint16_t twips, uint8_t flags, uint32_t style)
{
    return record(0, u32(row) + u32(style) + u16(twips) + u8(0) + u8(flags) + u8(0) + u32(0));
}

std::vector<unsigned char> zip(const std::map<std::string, std::string>& parts)
{
    std::vector<std::pair<std::string, std::string>> entries(parts.begin(), parts.end());
    return makeZip(entries);
}

std::vector<unsigned char> XlsbParts::build() const
{
    std::map<std::string, std::string> out;
    std::string types = "<?xml version='1.0'?><Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
                        "<Default Extension='rels' ContentType='application/vnd.openxmlformats-package.relationships+xml'/>"
                        "<Default Extension='xml' ContentType='application/xml'/>"
                        "<Override PartName='/xl/workbook.bin' "
                        "ContentType='application/vnd.ms-excel.sheet.binary.macroEnabled.main'/>";
    std::string rels = "<?xml version='1.0'?><Relationships "
                       "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>";
    const std::string kind = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string workbook = record(131) + record(143);
    for (size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        workbook += record(156, u32(0) + u32(static_cast<uint32_t>(i + 1)) + wide("rId" + n) + wide("Sheet" + n));
        rels += "<Relationship Id='rId" + n + "' Type='" + kind + "worksheet' Target='worksheets/sheet" + n + ".bin'/>";
        types += "<Override PartName='/xl/worksheets/sheet" + n + ".bin' ContentType='application/vnd.ms-excel.worksheet'/>";
        const auto head = sheetHead.find(i);
        const auto tail = sheetTail.find(i);
        out["xl/worksheets/sheet" + n + ".bin"] = record(129) + (head != sheetHead.end() ? head->second : "")
                                                   + record(145) + sheets[i] + record(146)
                                                   + (tail != sheetTail.end() ? tail->second : "") + record(130);
    }
    workbook += record(144) + workbookExtra + record(132);
    if (!sharedStrings.empty()) {
        const auto count = static_cast<uint32_t>(sharedStrings.size());
        std::string sst = record(159, u32(count) + u32(count));
        for (const std::string& s : sharedStrings)
            sst += record(19, u8(0) + wide(s));
        out["xl/sharedStrings.bin"] = sst + record(160);
        rels += "<Relationship Id='rIdStrings' Type='" + kind + "sharedStrings' Target='sharedStrings.bin'/>";
    }
    if (!styles.empty()) {
        out["xl/styles.bin"] = styles;
        rels += "<Relationship Id='rIdStyles' Type='" + kind + "styles' Target='styles.bin'/>";
    }
    out["xl/workbook.bin"] = workbook;
    out["xl/_rels/workbook.bin.rels"] = rels + "</Relationships>";
    out["[Content_Types].xml"] = types + "</Types>";
    out["_rels/.rels"] = "<?xml version='1.0'?><Relationships "
                         "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
                         "<Relationship Id='rId1' Type='" + kind + "officeDocument' Target='xl/workbook.bin'/>"
                         "</Relationships>";
    for (const auto& [name, content] : parts)
        out[name] = content;
    return zip(out);
}

} // namespace cw::test::xlsb
