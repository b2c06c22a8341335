#include "tests/read_xlsx/XlsxFixture.h"

#include <zip.h>

#include <stdexcept>

namespace cw::test {

std::vector<unsigned char> makeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool stored)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create a zip");
    for (const auto& [name, content] : entries) {
        // libzip copies the data when the archive is closed; keep it alive until then.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            throw std::runtime_error("cannot add " + name);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the zip");
    std::vector<unsigned char> bytes;
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    bytes.resize(stat.size);
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

std::string worksheetXml(const std::string& sheetData, const std::string& before, const std::string& after)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           + before + "<sheetData>" + sheetData + "</sheetData>" + after + "</worksheet>";
}

std::vector<unsigned char> XlsxParts::build() const
{
    std::map<std::string, std::string> all = parts;
    const auto setDefault = [&](const std::string& name, const std::string& content) {
        if (!all.count(name))
            all[name] = content;
    };
    setDefault("[Content_Types].xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
    setDefault("_rels/.rels",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"xl/workbook.xml\"/></Relationships>");
    std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string sheetList;
    const std::string relBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    for (size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relBase + "worksheet\" Target=\"worksheets/sheet" + n
                + ".xml\"/>";
        sheetList += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        const std::string& body = sheets[i];
        setDefault("xl/worksheets/sheet" + n + ".xml",
                   body.rfind("<worksheet", 0) == 0 || body.rfind("<?xml", 0) == 0 ? body : worksheetXml(body));
    }
    if (!sharedStrings.empty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + relBase + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        setDefault("xl/sharedStrings.xml",
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sharedStrings + "</sst>");
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rIdY\" Type=\"" + relBase + "styles\" Target=\"styles.xml\"/>";
        setDefault("xl/styles.xml", styles);
    }
    rels += "</Relationships>";
    setDefault("xl/_rels/workbook.xml.rels", rels);
    setDefault("xl/workbook.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                   + sheetList + "</sheets>" + workbookExtra + "</workbook>");
    std::vector<std::pair<std::string, std::string>> entries(all.begin(), all.end());
    return makeZip(entries);
}

} // namespace cw::test
