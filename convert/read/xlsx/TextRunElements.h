// Text in formatted runs as SpreadsheetML writes it inside a shared string item and a note's
// text: either one <t>, or runs <r><rPr>font</rPr><t>text</t></r>; phonetic guides <rPh> are not
// part of the text. The runs' fonts join the workbook's fonts.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/excel/Colors.h"
#include "convert/read/package/XmlStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cw::xlsx {

// The fonts formatted runs name, each added to the workbook's fonts once.
class RunFonts {
public:
    explicit RunFonts(Styles& styles) : m_styles(styles) {}
    // The index of font in the workbook's fonts, added when new; nothing once the reader has
    // added its most fonts (the runs past it keep the font of what holds them).
    std::optional<uint32_t> index(const Font& font);

private:
    Styles& m_styles;
    std::unordered_map<std::string, uint32_t> m_index;
    size_t m_added = 0;
};

// The elements below one holder (<si>, <text>): the handler feeds it the tags deeper than the
// holder, and reads the text and runs when the holder ends.
class TextRunElements {
public:
    TextRunElements(RunFonts& fonts, const ColorResolver& colors) : m_fonts(fonts), m_colors(colors) {}

    // The holder starts at depth: forgets the last text.
    void begin(int depth);
    xml::Want start(const xml::StartTag& tag);
    void end(const xml::EndTag& tag);

    std::string& text() { return m_text; }
    // The runs, moved out; empty when none has a font of its own.
    std::vector<TextRun> takeRuns();

private:
    RunFonts& m_fonts;
    const ColorResolver& m_colors;
    int m_depth = 0;
    std::string m_text;
    std::vector<TextRun> m_runs;
    bool m_anyFont = false;
    bool m_inRunProperties = false;
    Font m_font;
    ColorSpec m_color;
};

} // namespace cw::xlsx
