/*
 * Collects the text of one rich-text item, such as a shared string's <si>, with its formatted
 * runs, and gives run fonts indexes in the workbook's font list. begin records the item's depth;
 * start and end then classify tags by how far below it they are: a direct <t> or <r>, then a run's
 * <rPr> or <t>, then font properties. Every <t> adds to the item's text, and a run's <t> also adds
 * to that run. RunFonts::index reuses an equal existing font or appends a new one, up to
 * kMaxRunFonts added per RunFonts.
 */
#include "convert/read/xlsx/TextRunElements.h"

#include "convert/read/xlsx/XlsxParts.h"

namespace cw::xlsx {

namespace {

// The most fonts formatted runs add to a workbook from one part.
constexpr size_t kMaxRunFonts = 4096;

// The '\0' keeps a name ending in digits from running into the size; the flags become single digit
// characters and an unset colour is written as "-".
std::string fontKey(const Font& f)
{
    std::string k = f.name;
    k += '\0';
    k += std::to_string(f.sizePt);
    k += static_cast<char>('0' + f.bold);
    k += static_cast<char>('0' + f.italic);
    k += static_cast<char>('0' + f.strike);
    k += static_cast<char>('0' + static_cast<int>(f.underline));
    k += static_cast<char>('0' + static_cast<int>(f.vertAlign));
    k += f.color.set ? std::to_string(f.color.rgb) : std::string("-");
    return k;
}

} // namespace

std::optional<uint32_t> RunFonts::index(const Font& font)
{
    std::vector<Font>& fonts = m_styles.fonts;
    // The lookup is built from the existing fonts on first use; try_emplace keeps the first of
    // equal fonts.
    if (m_index.empty()) {
        for (size_t i = 0; i < fonts.size(); ++i)
            m_index.try_emplace(fontKey(fonts[i]), static_cast<uint32_t>(i));
    }
    // A new key takes fonts.size(), the index the font gets when it is appended.
    const auto [it, inserted] = m_index.try_emplace(fontKey(font), static_cast<uint32_t>(fonts.size()));
    if (inserted) {
        // Past the cap the new key is removed again and the run stays without a font.
        if (m_added >= kMaxRunFonts) {
            m_index.erase(it);
            return std::nullopt;
        }
        ++m_added;
        fonts.push_back(font);
    }
    return it->second;
}

void TextRunElements::begin(int depth)
{
    m_depth = depth;
    m_text.clear();
    m_runs.clear();
    m_anyFont = false;
    m_inRunProperties = false;
}

xml::Want TextRunElements::start(const xml::StartTag& tag)
{
    if (tag.ns != xml::Ns::Spreadsheet)
        return xml::Want::Skip;
    // Depth relative to the item: with <si> at 2, <r> is 1 below, <rPr> 2 and <b> 3.
    const int below = tag.depth - m_depth;
    if (below == 1) {
        if (tag.local == "t")
            return xml::Want::Text;
        if (tag.local == "r") {
            m_runs.emplace_back();
            return xml::Want::Children;
        }
        return xml::Want::Skip;
    }
    if (below == 2) {
        // Each run's properties start from a blank font and colour.
        if (tag.local == "rPr" && !m_runs.empty()) {
            m_font = Font{};
            m_color = ColorSpec{};
            m_inRunProperties = true;
            return xml::Want::Children;
        }
        // At this depth a <t> is a run's text.
        return tag.local == "t" ? xml::Want::Text : xml::Want::Skip;
    }
    if (below == 3 && m_inRunProperties)
        readFontProperty(tag, m_font, m_color);
    return xml::Want::Skip;
}

void TextRunElements::end(const xml::EndTag& tag)
{
    if (tag.ns != xml::Ns::Spreadsheet)
        return;
    const int below = tag.depth - m_depth;
    if (tag.local == "t") {
        // The run receives only the part this <t> added to the item's text.
        const size_t before = m_text.size();
        appendDecoded(m_text, tag.text);
        if (below == 2 && !m_runs.empty())
            m_runs.back().text.append(m_text, before, std::string::npos);
    } else if (below == 2 && tag.local == "rPr" && m_inRunProperties) {
        m_inRunProperties = false;
        // The colour is resolved once the properties end, then the font is looked up or added.
        m_font.color = m_colors.resolve(m_color);
        if (const auto font = m_fonts.index(m_font)) {
            m_runs.back().font = *font;
            m_runs.back().hasFont = true;
            m_anyFont = true;
        }
    }
}

std::vector<TextRun> TextRunElements::takeRuns()
{
    std::vector<TextRun> runs;
    // Runs are returned only when some run got a font; otherwise they are dropped and the item
    // counts as plain text.
    if (m_anyFont)
        runs.swap(m_runs);
    m_runs.clear();
    return runs;
}

} // namespace cw::xlsx
