// The page styles of an OpenDocument spreadsheet as LibreOffice wrote it: for each sheet, the
// master page it prints with, its page layout's properties, its headers' and footers' text and
// the print ranges.
#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace cw::test {

// A header or footer region's text: fields as "{page-number}", "{page-count}", "{date}",
// "{time}", "{file-name}", "{sheet-name}"; paragraphs joined with "\n". props: the text
// properties of its spans' styles ("fo:font-size" -> "14pt"), merged.
struct LoRegion {
    std::string text;
    std::map<std::string, std::string> props;
};

struct LoSheetPage {
    std::string masterPage;
    std::map<std::string, std::string> layout; // style:page-layout-properties, e.g. "fo:page-width"
    std::map<std::string, std::string> header, footer; // header-style/footer-style properties
    // "header/left", "footer/center", "header-left/right", ... for each region written
    std::map<std::string, LoRegion> regions;
    std::string printRanges;
};

// Reads the pages of every sheet from the content.xml and styles.xml of one document. Throws
// std::runtime_error when it cannot.
std::map<std::string, LoSheetPage> readOdfPages(const QString& contentXml, const QString& stylesXml);

// The formatted runs of a sheet's cells, in order: each span's text with its text style's
// properties, and the text outside spans with none; "\n" between paragraphs of a cell, "|"
// between cells.
std::vector<LoRegion> readOdfCellRuns(const QString& contentXml, const std::string& sheet);

} // namespace cw::test
