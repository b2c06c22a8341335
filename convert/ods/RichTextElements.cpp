// Cell texts with formatted runs: one span per run in a font of its own, paragraphs at the
// line breaks. A text raised or lowered throughout is one run in its cell's font.
#include "convert/ods/SheetElements.h"

namespace cw {

const std::vector<TextRun>* SheetElements::richRuns(const Cell& cell)
{
    if (!m_book.richTexts.empty()) {
        const auto it = m_book.richTexts.find(cell.text);
        if (it != m_book.richTexts.end())
            return &it->second;
    }
    if (!m_shiftedFonts || cell.style >= m_shiftedFonts->size() || (*m_shiftedFonts)[cell.style] == UINT32_MAX)
        return nullptr;
    const uint32_t font = (*m_shiftedFonts)[cell.style];
    m_wholeRun.assign(1, TextRun{std::string(m_book.strings.get(cell.text)), font, true});
    return &m_wholeRun;
}

void SheetElements::richParagraphs(const std::vector<TextRun>& runs)
{
    m_x.raw("<text:p>");
    for (const TextRun& r : runs) {
        const uint32_t style = r.hasFont ? m_styles.textStyle(&m_book, r.font) : 0;
        const std::string_view text = r.text;
        size_t start = 0;
        for (;;) {
            const size_t nl = text.find('\n', start);
            const std::string_view one = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            if (!one.empty()) {
                if (style != 0) {
                    m_x.raw("<text:span text:style-name=\"T");
                    m_x.rawInt(style);
                    m_x.raw("\">");
                }
                line(one);
                if (style != 0)
                    m_x.raw("</text:span>");
            }
            if (nl == std::string_view::npos)
                break;
            m_x.raw("</text:p><text:p>");
            start = nl + 1;
        }
    }
    m_x.raw("</text:p>");
}

} // namespace cw
