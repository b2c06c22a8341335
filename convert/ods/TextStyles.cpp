// Text styles for the formatted runs inside cells: the text properties of each run's font, as
// the cell styles build them, one style per distinct set of properties.
#include "convert/ods/OdsStyles.h"

namespace cw {

void OdsStyles::addTextStyles(const Workbook& book)
{
    if (book.richTexts.empty() || m_textStyleOfFont.count(&book))
        return;
    std::vector<uint32_t>& ofFont = m_textStyleOfFont[&book];
    ofFont.assign(book.styles.fonts.size(), 0);
    BodyPieces pieces;
    for (const auto& [text, runs] : book.richTexts) {
        for (const TextRun& r : runs) {
            if (!r.hasFont || r.font >= ofFont.size() || ofFont[r.font] != 0)
                continue;
            const std::string body = "><style:text-properties" + fontPiece(book, r.font, pieces).text + "/>";
            const auto [it, inserted] = m_textStyleByBody.try_emplace(body, static_cast<uint32_t>(m_textStyles.size() + 1));
            if (inserted)
                m_textStyles.push_back(body);
            ofFont[r.font] = it->second;
        }
    }
}

uint32_t OdsStyles::textStyle(const Workbook* book, uint32_t font) const
{
    const auto it = m_textStyleOfFont.find(book);
    return it == m_textStyleOfFont.end() || font >= it->second.size() ? 0 : it->second[font];
}

} // namespace cw
