// The cell formats (xf records) of a workbook's styles, as the .xlsx and .xlsb styles parts list
// them, put into the copy model's styles; and what the .xls reader shares with them: the
// number formats by id and the rule for an index past its list.
#pragma once

#include "convert/model/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw::excel {

// An index into a list of `size` entries, or 0 when it is past the list's end: the first entry
// of each of the model's style lists always exists and is the default.
constexpr uint32_t indexOrFirst(uint32_t index, size_t size)
{
    return index < size ? index : 0u;
}

// A file's own number format codes, by id.
using FormatCodes = std::unordered_map<uint32_t, std::string>;

// The code of number format `id`: the file's own code, else (when `builtins`) the built-in code of
// that id; empty when neither knows it.
std::string_view numberFormatCode(uint32_t id, const FormatCodes& own, bool builtins = true);

// The number formats cell formats refer to by id. Each id is entered into the model's list of
// format codes the first time a cell format asks for it, with numberFormatCode's code. An empty
// code is the list's first entry, General; a code the list holds already is not entered again.
class NumberFormatTable {
public:
    uint32_t indexOf(uint32_t id, std::vector<std::string>& list, const FormatCodes& own, bool builtins = true);
    // Forgets the ids asked for (the list is starting again).
    void clear();

private:
    uint32_t indexOfCode(std::string_view code, std::vector<std::string>& list);

    std::unordered_map<uint32_t, uint32_t> m_byId;
    std::unordered_map<std::string, uint32_t> m_byCode; // the first index of each code in the list
    size_t m_listSeen = 0;                               // how many of the list's entries m_byCode holds
};

// A cell format as a styles part lists it: the style with indexes into the part's font, fill and
// border lists, and the id of its number format.
struct RawXf {
    CellStyle style;
    uint32_t numFmtId = 0;
};

// What a styles part lists, its colours resolved, before it goes into the model.
struct StyleLists {
    FormatCodes formatCodes;
    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Border> borders;
    std::vector<RawXf> xfs;      // the cell formats
    std::vector<RawXf> styleXfs; // the cell style formats
};

// What the rest of the workbook needs of its styles.
struct StylesInfo {
    // The font of the workbook's normal style: it sets the width of a character for column widths.
    std::string defaultFontName = "Calibri";
    double defaultFontSize = 11;
};

// Puts a styles part's lists into styles. Its fonts, fills and borders replace the defaults when
// it gives any. Its number formats go through a NumberFormatTable whose first entry is the part's
// code for id 0, else General; its cell formats, when it lists any, become the cell styles, an
// index past its list pointing at the list's first entry. The normal style's font is that of the
// first cell style format, else the first font.
StylesInfo placeStyles(StyleLists& lists, Styles& styles);

} // namespace cw::excel
