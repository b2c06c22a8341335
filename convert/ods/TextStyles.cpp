// Text styles for the formatted runs inside cells and notes: the text properties of each run's
// font, as the cell styles build them, one style per distinct set of properties. A cell whose font
// is raised or lowered throughout is written as one run too: a cell style's text position is not
// shown.
#include "convert/ods/OdsStyles.h"

#include <algorithm>

namespace cw {

void OdsStyles::addTextStyles(const Workbook& book)
{
    if (m_textStyleOfFont.count(&book))
        return;
    const auto anyNoteRuns = [&] {
        for (const Sheet& sheet : book.sheets) {
            for (const Comment& c : sheet.comments) {
                if (!c.runs.empty())
                    return true;
            }
        }
        return false;
    };
    const auto shifted = [&](const CellStyle& style) {
        return style.font < book.styles.fonts.size()
               && book.styles.fonts[style.font].vertAlign != VertAlignRun::Baseline;
    };
    const bool anyShifted = std::any_of(book.styles.cellStyles.begin(), book.styles.cellStyles.end(), shifted);
    if (book.richTexts.empty() && !anyNoteRuns() && !anyShifted)
        return;
    std::vector<uint32_t>& ofFont = m_textStyleOfFont[&book];
    ofFont.assign(book.styles.fonts.size(), 0);
    BodyPieces pieces;
    const auto add = [&](const std::vector<TextRun>& runs) {
        for (const TextRun& r : runs) {
            if (!r.hasFont || r.font >= ofFont.size() || ofFont[r.font] != 0)
                continue;
            const std::string body = "><style:text-properties" + fontPiece(book, r.font, pieces).text + "/>";
            const auto [it, inserted] = m_textStyleByBody.try_emplace(body, static_cast<uint32_t>(m_textStyles.size() + 1));
            if (inserted)
                m_textStyles.push_back(body);
            ofFont[r.font] = it->second;
        }
    };
    for (const auto& [text, runs] : book.richTexts)
        add(runs);
    for (const Sheet& sheet : book.sheets) {
        for (const Comment& c : sheet.comments)
            add(c.runs);
    }
    if (!anyShifted)
        return;
    std::vector<uint32_t>& shiftedFont = m_shiftedFont[&book];
    shiftedFont.assign(book.styles.cellStyles.size(), UINT32_MAX);
    for (size_t i = 0; i < shiftedFont.size(); ++i) {
        const CellStyle& style = book.styles.cellStyles[i];
        if (shifted(style)) {
            add({TextRun{{}, style.font, true}});
            shiftedFont[i] = style.font;
        }
    }
}

const std::vector<uint32_t>* OdsStyles::shiftedFonts(const Workbook* book) const
{
    const auto it = m_shiftedFont.find(book);
    return it == m_shiftedFont.end() ? nullptr : &it->second;
}

uint32_t OdsStyles::textStyle(const Workbook* book, uint32_t font) const
{
    const auto it = m_textStyleOfFont.find(book);
    return it == m_textStyleOfFont.end() || font >= it->second.size() ? 0 : it->second[font];
}

} // namespace cw
