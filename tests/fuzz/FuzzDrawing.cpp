// Any bytes as a drawing part or a chart part: they are put into a small workbook whose sheet
// shows the drawing (with a picture and a chart beside it) and the whole is read. The first byte
// chooses the part: even, the drawing; odd, the chart. The reader either reads the workbook or
// throws ReadError, and a bad drawing or chart never costs the workbook.
#include "convert/read/WorkbookReader.h"
#include "tests/fuzz/ReadOrRefuse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Computes the standard zip CRC-32 (reflected polynomial 0xEDB88320, start and final xor all
// ones), so each entry's headers carry the true checksum of its data.
uint32_t crc32(const std::string& data)
{
    // The 256-entry table is built once, on the first call: entry i is i shifted right eight
    // times, with the polynomial xored in after each shift that drops a 1 bit.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Takes one byte per step: the low byte of the running value xored with the input byte picks a
    // table entry, which is xored with the value shifted right by eight.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends value little-endian in the given count of bytes and drops any higher bytes, so put(out,
// 0x1234, 2) appends 0x34 then 0x12.
void put(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A zip of stored entries.
std::vector<unsigned char> storedZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // out gets each local header followed by its data; directory gets the matching central
    // records, which are appended only after every entry.
    std::vector<unsigned char> out, directory;
    for (const auto& [name, data] : entries) {
        // Where this entry's local header starts, written into its central record so the reader
        // can find the entry.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(data);
        // Both headers come from the same steps because they share most fields; the central record
        // alone adds one version field before them and five more fields after them, the last being
        // the local header's offset.
        for (auto* block : {&out, &directory}) {
            const bool central = block == &directory;
            put(*block, central ? 0x02014b50u : 0x04034b50u, 4);
            if (central)
                put(*block, 20, 2);
            put(*block, 20, 2);
            put(*block, 0, 2);
            // Method 0 keeps the data as it is, which is why the compressed and uncompressed sizes
            // written below are both data.size().
            put(*block, 0, 2); // stored
            put(*block, 0, 4); // time and date
            put(*block, crc, 4);
            put(*block, static_cast<uint32_t>(data.size()), 4);
            put(*block, static_cast<uint32_t>(data.size()), 4);
            put(*block, static_cast<uint32_t>(name.size()), 2);
            put(*block, 0, 2);
            if (central) {
                put(*block, 0, 2);
                put(*block, 0, 2);
                put(*block, 0, 2);
                put(*block, 0, 4);
                put(*block, offset, 4);
            }
            block->insert(block->end(), name.begin(), name.end());
        }
        out.insert(out.end(), data.begin(), data.end());
    }
    // The closing record gives the entry count twice (this disk and in all), the directory's size
    // and its offset, and an empty comment.
    const uint32_t directoryAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put(out, 0x06054b50u, 4);
    put(out, 0, 4);
    put(out, static_cast<uint32_t>(entries.size()), 2);
    put(out, static_cast<uint32_t>(entries.size()), 2);
    put(out, static_cast<uint32_t>(directory.size()), 4);
    put(out, directoryAt, 4);
    put(out, 0, 2);
    return out;
}

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rels(const std::string& body)
{
    return "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>" + body + "</Relationships>";
}

std::string rel(const char* id, const char* kind, const char* target)
{
    return std::string("<Relationship Id='") + id + "' Type='" + kRel + kind + "' Target='" + target + "'/>";
}

// A drawing with one anchor, from column 1 row 1 to column 5 row 9, whose graphic frame points
// through rId2 at the chart part; it is used as is whenever the chart is the fuzzed part.
const char* kDrawing =
    "<xdr:wsDr xmlns:xdr='http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing' "
    "xmlns:a='http://schemas.openxmlformats.org/drawingml/2006/main' "
    "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
    "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
    "<xdr:to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
    "<xdr:graphicFrame><xdr:nvGraphicFramePr><xdr:cNvPr id='2' name='Chart 1'/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
    "<xdr:xfrm/><a:graphic><a:graphicData uri='http://schemas.openxmlformats.org/drawingml/2006/chart'>"
    "<c:chart xmlns:c='http://schemas.openxmlformats.org/drawingml/2006/chart' r:id='rId2'/></a:graphicData></a:graphic>"
    "</xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // With empty input, chart is false and the empty string becomes the drawing part.
    const bool chart = size > 0 && (data[0] & 1) != 0;
    // The first byte only picks the part and is dropped from it; with size 0 the part is empty.
    const std::string input(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    // The relationships chain the root to the workbook, the sheet, the drawing and then the image
    // and the chart, so the fuzzed part is reached only through the sheet's drawing element.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
         "<Default Extension='xml' ContentType='application/xml'/>"
         "<Override PartName='/xl/workbook.xml' ContentType='application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml'/></Types>"},
        {"_rels/.rels", rels(rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                            "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
                            "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels(rel("rId1", "worksheet", "worksheets/sheet1.xml"))},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                                     "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
                                     "<sheetData><row r='1'><c r='A1'><v>1</v></c></row></sheetData><drawing r:id='rId1'/></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels(rel("rId1", "drawing", "../drawings/drawing1.xml"))},
        {"xl/drawings/drawing1.xml", chart ? std::string(kDrawing) : input},
        {"xl/drawings/_rels/drawing1.xml.rels",
         rels(rel("rId1", "image", "../media/image1.png") + rel("rId2", "chart", "../charts/chart1.xml"))},
        {"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 29)},
        {"xl/charts/chart1.xml", chart ? input : std::string("<c:chartSpace xmlns:c='http://schemas.openxmlformats.org/drawingml/2006/chart'/>")},
    };
    // A reader that fails with anything other than ReadError lets the error escape to the fuzzer.
    return readOrRefuse([&] { cw::readOoxmlPackage(storedZip(entries)); });
}
