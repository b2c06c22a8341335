/*
 * Collects and writes the automatic styles of a content document. Cell, column, row, table and
 * data styles are deduplicated as books are added, and each gets a 1-based id that later code
 * turns into a style name. addBook() turns each used cell style of a workbook into a property
 * body. Identical bodies across all workbooks share one "ce" style, and the per-style references
 * it returns carry that id with the data style's kind and currency. setDefaultFont() should come
 * first, since font, size and colour pieces only state how they differ from the default.
 * writeAutomaticStyles() writes everything collected at the end.
 */
#include "convert/ods/OdsStyles.h"

#include "convert/ods/DataStyles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace cw {

std::string colorText(uint32_t rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return buf;
}

// An empty result means no border on that side. Unset colours come out black. A double line also
// reports its three inner widths through doubleWidths when asked.
std::string borderText(const BorderLine& line, std::string* doubleWidths)
{
    const char* width = "0.74pt";
    const char* style = "solid";
    switch (line.style) {
    case BorderStyle::None: return {};
    case BorderStyle::Thin: break;
    case BorderStyle::Hair: width = "0.26pt"; break;
    case BorderStyle::Medium: width = "1.76pt"; break;
    case BorderStyle::Thick: width = "2.49pt"; break;
    case BorderStyle::Dashed: style = "dashed"; break;
    case BorderStyle::Dotted: style = "dotted"; break;
    case BorderStyle::Double:
        width = "1.1pt";
        style = "double";
        if (doubleWidths)
            *doubleWidths = "0.26pt 0.58pt 0.26pt";
        break;
    case BorderStyle::DashDot:
    // Dash-dot and dash-dot-dot lines, and the medium dashed variants below, map to plain dashed
    // lines; the medium ones are only wider.
    case BorderStyle::DashDotDot: style = "dashed"; break;
    case BorderStyle::MediumDashed:
    case BorderStyle::MediumDashDot:
    case BorderStyle::MediumDashDotDot:
    case BorderStyle::SlantDashDot: width = "1.76pt"; style = "dashed"; break;
    }
    return std::string(width) + " " + style + " " + colorText(line.color.set ? line.color.rgb : 0);
}

namespace {

// Fixed decimals, then trailing zeros and a bare point are dropped. With 2 decimals 12.50 gives
// "12.5" and 11 gives "11". A negative value that rounds to zero gives "0", not "-0".
std::string number(double v, int decimals = 4)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s(buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0" || s.empty())
        s = "0";
    return s;
}

// An attribute appended to a style body being built.
void attr(std::string& out, std::string_view name, std::string_view value)
{
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    appendEscaped(out, value, true);
    out.push_back('"');
}

// Names containing a space, comma or apostrophe are wrapped in single quotes with their
// apostrophes dropped, e.g. 'Times New Roman'; others pass through unchanged.
std::string fontFamilyValue(const std::string& name)
{
    if (name.find_first_of(" ,'") == std::string::npos)
        return name;
    std::string quoted = "'";
    for (char c : name) {
        if (c != '\'')
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

} // namespace

void OdsStyles::setDefaultFont(const Font& font)
{
    m_defaultFont = font;
    // An empty name or a size outside (0, 1000) falls back to Calibri at 11pt. The default face is
    // registered first, so it heads the font-face list.
    if (m_defaultFont.name.empty())
        m_defaultFont.name = "Calibri";
    if (!(m_defaultFont.sizePt > 0 && m_defaultFont.sizePt < 1000))
        m_defaultFont.sizePt = 11;
    fontFace(m_defaultFont.name);
}

const std::string& OdsStyles::fontFace(const std::string& name)
{
    // Font faces are kept unique and in first-use order; the returned name is the stored copy.
    auto it = m_fontFaceIndex.find(name);
    if (it == m_fontFaceIndex.end()) {
        it = m_fontFaceIndex.emplace(name, m_fontFaces.size()).first;
        m_fontFaces.push_back(name);
    }
    return m_fontFaces[it->second];
}

// Each distinct format code is written once into its own text buffer. The name N(k) matches the id
// k it gets, even when nothing was written. In that case the kind becomes General and the caller
// gets 0, meaning no data style.
uint32_t OdsStyles::dataStyleFor(const std::string& code, NumberFormatKind& kind, uint16_t& currency)
{
    auto it = m_dataStyleByCode.find(code);
    if (it == m_dataStyleByCode.end()) {
        DataStyle d;
        d.code = code;
        StringSink sink;
        {
            XmlWriter xml(sink, 1024); // a workbook may have a great many formats: no chunk-sized buffer each
            const std::string name = "N" + std::to_string(m_dataStyles.size() + 1);
            DataStyleInfo info = writeDataStyle(xml, code, name);
            xml.flush();
            d.written = info.written;
            d.kind = info.written ? info.kind : NumberFormatKind::General;
            // Currencies are numbered from 1 in first-seen order across the whole document; 0
            // means the format has none.
            if (!info.currencyCode.empty()) {
                size_t k = 0;
                while (k < m_currencies.size() && m_currencies[k] != info.currencyCode)
                    ++k;
                if (k == m_currencies.size())
                    m_currencies.push_back(info.currencyCode);
                d.currency = static_cast<uint16_t>(k + 1);
            }
        }
        d.xml = std::move(sink.text);
        m_dataStyles.push_back(std::move(d));
        it = m_dataStyleByCode.emplace(code, static_cast<uint32_t>(m_dataStyles.size())).first;
    }
    const DataStyle& d = m_dataStyles[it->second - 1];
    kind = d.kind;
    currency = d.currency;
    return d.written ? it->second : 0;
}

// The text is built once per font index and cached in pieces, which lives for one addBook call. An
// out-of-range index uses font 0.
const OdsStyles::BodyPieces::FontPiece& OdsStyles::fontPiece(const Workbook& book, uint32_t index, BodyPieces& pieces)
{
    const Styles& st = book.styles;
    if (index >= st.fonts.size())
        index = 0;
    if (pieces.fonts.size() < st.fonts.size())
        pieces.fonts.resize(st.fonts.size());
    BodyPieces::FontPiece& piece = pieces.fonts[index];
    if (piece.built)
        return piece;
    piece.built = true;
    const Font& font = st.fonts[index];
    std::string& text = piece.text;
    // The font name and size are stated only when they differ from the default. Each property is
    // repeated for the Asian and complex scripts.
    if (font.name != m_defaultFont.name && !font.name.empty()) {
        const std::string& face = fontFace(font.name);
        attr(text, "style:font-name", face);
        attr(text, "style:font-name-asian", face);
        attr(text, "style:font-name-complex", face);
    }
    if (font.sizePt > 0 && font.sizePt < 1000 && std::fabs(font.sizePt - m_defaultFont.sizePt) > 1e-9) {
        const std::string size = number(font.sizePt, 2) + "pt";
        attr(text, "fo:font-size", size);
        attr(text, "style:font-size-asian", size);
        attr(text, "style:font-size-complex", size);
    }
    if (font.bold) {
        attr(text, "fo:font-weight", "bold");
        attr(text, "style:font-weight-asian", "bold");
        attr(text, "style:font-weight-complex", "bold");
    }
    if (font.italic) {
        attr(text, "fo:font-style", "italic");
        attr(text, "style:font-style-asian", "italic");
        attr(text, "style:font-style-complex", "italic");
    }
    if (font.underline != Underline::None) {
        attr(text, "style:text-underline-style", "solid");
        if (font.underline == Underline::Double || font.underline == Underline::DoubleAccounting)
            attr(text, "style:text-underline-type", "double");
        attr(text, "style:text-underline-width", "auto");
        attr(text, "style:text-underline-color", "font-color");
    }
    if (font.strike) {
        attr(text, "style:text-line-through-style", "solid");
        attr(text, "style:text-line-through-type", "single");
    }
    // The default style carries the default font's colour: a style says only how it differs, an
    // automatic colour included (LibreOffice's automatic colour turns light on dark fills).
    const Color& defaultColor = m_defaultFont.color;
    // colorSize records how many bytes the colour attributes took. cellStyleBody uses it to tell a
    // font piece that sets only colour apart from one that sets more.
    const size_t beforeColor = text.size();
    if (font.color.set) {
        if (!defaultColor.set || ((font.color.rgb ^ defaultColor.rgb) & 0xFFFFFFu) != 0)
            attr(text, "fo:color", colorText(font.color.rgb));
    } else if (defaultColor.set) {
        attr(text, "style:use-window-font-color", "true");
    }
    piece.colorSize = text.size() - beforeColor;
    piece.colorSet = font.color.set;
    if (font.vertAlign == VertAlignRun::Superscript)
        attr(text, "style:text-position", "super 58%");
    else if (font.vertAlign == VertAlignRun::Subscript)
        attr(text, "style:text-position", "sub 58%");
    return piece;
}

namespace {

// The border attributes of a cell style.
std::string borderPiece(const Border& border)
{
    std::string cell;
    std::string w[4];
    const std::string sides[4] = {borderText(border.left, &w[0]), borderText(border.right, &w[1]),
                                  borderText(border.top, &w[2]), borderText(border.bottom, &w[3])};
    if (!sides[0].empty() && sides[0] == sides[1] && sides[0] == sides[2] && sides[0] == sides[3]) {
        attr(cell, "fo:border", sides[0]);
        if (!w[0].empty())
            attr(cell, "style:border-line-width", w[0]);
    } else {
        static const char* const names[4] = {"fo:border-left", "fo:border-right", "fo:border-top", "fo:border-bottom"};
        static const char* const widths[4] = {"style:border-line-width-left", "style:border-line-width-right",
                                              "style:border-line-width-top", "style:border-line-width-bottom"};
        for (int i = 0; i < 4; ++i) {
            if (sides[i].empty())
                continue;
            attr(cell, names[i], sides[i]);
            if (!w[i].empty())
                attr(cell, widths[i], w[i]);
        }
    }
    const std::string down = borderText(border.diagonalDown, nullptr);
    const std::string up = borderText(border.diagonalUp, nullptr);
    if (!down.empty())
        attr(cell, "style:diagonal-tl-br", down);
    if (!up.empty())
        attr(cell, "style:diagonal-bl-tr", up);
    return cell;
}

} // namespace

// The body is the attribute text after the family: the data style as attributes of style:style, a
// '>', then up to three property elements. It is returned empty when the style sets nothing, and
// then addBook gives the cell no automatic style. An unknown fill uses the first fill, and an
// unknown border uses border 0.
const std::string& OdsStyles::cellStyleBody(const Workbook& book, const CellStyle& cs, uint32_t dataStyle,
                                            bool& setsNothing, BodyPieces& pieces)
{
    const Styles& st = book.styles;
    const Fill& fill = cs.fill < st.fills.size() ? st.fills[cs.fill] : st.fills.front();
    const uint32_t borderIndex = cs.border < st.borders.size() ? cs.border : 0;

    std::string& head = pieces.head;
    head.clear();
    if (dataStyle != 0)
        attr(head, "style:data-style-name", "N" + std::to_string(dataStyle));

    std::string& cell = pieces.cell;
    cell.clear();
    if (fill.background.set)
        attr(cell, "fo:background-color", colorText(fill.background.rgb));
    if (pieces.borders.size() < st.borders.size())
        pieces.borders.resize(st.borders.size());
    // Border texts are cached per border index for the book, so many styles sharing a border build
    // it once.
    std::optional<std::string>& border = pieces.borders[borderIndex];
    if (!border)
        border = borderPiece(st.borders[borderIndex]);
    cell += *border;
    if (cs.wrap)
        attr(cell, "fo:wrap-option", "wrap");
    switch (cs.vAlign) {
    case VAlign::Top: attr(cell, "style:vertical-align", "top"); break;
    case VAlign::Center:
    case VAlign::Justify:
    case VAlign::Distributed: attr(cell, "style:vertical-align", "middle"); break;
    case VAlign::Bottom: break;
    }
    // Rotation 255 means stacked vertical text. Angles from -90 to 90 become 0 to 359, e.g. -45
    // becomes 315; other values are ignored.
    if (cs.rotation == 255) {
        attr(cell, "style:direction", "ttb");
    } else if (cs.rotation != 0 && cs.rotation >= -90 && cs.rotation <= 90) {
        attr(cell, "style:rotation-angle", std::to_string(cs.rotation < 0 ? 360 + cs.rotation : cs.rotation));
        attr(cell, "style:rotation-align", "none");
    }
    if (cs.shrinkToFit)
        attr(cell, "style:shrink-to-fit", "true");
    if (cs.hAlign != HAlign::General)
        attr(cell, "style:text-align-source", "fix");
    if (cs.hAlign == HAlign::Fill)
        attr(cell, "style:repeat-content", "true");
    // Written only when the cell differs from the locked, formula-visible default.
    if (!cs.locked || cs.formulaHidden)
        attr(cell, "style:cell-protect", !cs.locked ? (cs.formulaHidden ? "formula-hidden" : "none")
                                                    : "protected formula-hidden");

    std::string& para = pieces.para;
    para.clear();
    switch (cs.hAlign) {
    case HAlign::Left:
    case HAlign::Fill: attr(para, "fo:text-align", "start"); break;
    case HAlign::Center:
    case HAlign::CenterContinuous: attr(para, "fo:text-align", "center"); break;
    case HAlign::Right: attr(para, "fo:text-align", "end"); break;
    case HAlign::Justify:
    case HAlign::Distributed: attr(para, "fo:text-align", "justify"); break;
    case HAlign::General: break;
    }
    // Each indent level is 9pt of left margin, e.g. indent 2 gives "18pt".
    if (cs.indent > 0)
        attr(para, "fo:margin-left", number(cs.indent * 9.0, 2) + "pt");

    const BodyPieces::FontPiece& font = fontPiece(book, cs.font, pieces);
    const std::string& text = font.text;
    // setsNothing holds when the only thing written is the automatic-colour marker. That marker is
    // used when the default font has a colour and this font has none.
    setsNothing = head.empty() && cell.empty() && para.empty() && text.size() == font.colorSize && !font.colorSet;
    std::string& body = pieces.body;
    body.clear();
    if (head.empty() && cell.empty() && para.empty() && text.empty())
        return body;
    body += head;
    body.push_back('>');
    const auto element = [&body](std::string_view name, const std::string& attributes) {
        if (attributes.empty())
            return;
        body += name;
        body += attributes;
        body += "/>";
    };
    element("<style:table-cell-properties", cell);
    element("<style:paragraph-properties", para);
    element("<style:text-properties", text);
    return body;
}

std::string_view OdsStyles::TextArena::add(std::string_view text)
{
    // A new block starts when none exists or the text would overflow the current one. The returned
    // views stay valid because blocks are never moved or reused.
    if (m_blocks.empty() || text.size() > m_blockBytes - m_used) {
        // Blocks start small, for the many workbooks with a few styles, and double up to the
        // size of a huge page.
        m_blockBytes = m_blocks.empty() ? kFirstBlockBytes : std::min(m_blockBytes * 2, kBlockBytes);
        if (text.size() > m_blockBytes) {
            // A text longer than a block gets one of its own; the next text starts a new one.
            m_blocks.push_back(allocateBigBlock<char>(text.size()));
            std::memcpy(m_blocks.back().get(), text.data(), text.size());
            // Marking the oversized block full makes the next add start a fresh block.
            m_used = m_blockBytes;
            return {m_blocks.back().get(), text.size()};
        }
        m_blocks.push_back(allocateBigBlock<char>(m_blockBytes));
        m_used = 0;
    }
    char* at = m_blocks.back().get() + m_used;
    std::memcpy(at, text.data(), text.size());
    m_used += text.size();
    return {at, text.size()};
}

const std::vector<CellStyleRef>& OdsStyles::addBook(const Workbook& book, const std::vector<bool>& used)
{
    // try_emplace lets a workbook be added again: the same reference list is extended, and only
    // newly used styles are filled.
    auto [it, inserted] = m_books.try_emplace(&book);
    std::vector<CellStyleRef>& refs = it->second;
    const auto& styles = book.styles.cellStyles;
    if (refs.size() < styles.size())
        refs.resize(styles.size());
    // The reserve is an upper bound, one new body per used style.
    m_cellStyleByHash.reserve(m_cellStyleByHash.size() + static_cast<size_t>(std::count(used.begin(), used.end(), true)));
    BodyPieces pieces;
    for (size_t i = 0; i < styles.size(); ++i) {
        if (i >= used.size() || !used[i])
            continue;
        const CellStyle& cs = styles[i];
        const std::string& code = cs.numFmt < book.styles.numberFormats.size() ? book.styles.numberFormats[cs.numFmt]
                                                                               : book.styles.numberFormats.front();
        CellStyleRef ref;
        const uint32_t data = dataStyleFor(code, ref.kind, ref.currency);
        const Font& font = cs.font < book.styles.fonts.size() ? book.styles.fonts[cs.font] : book.styles.fonts.front();
        // tall marks styles whose content may need taller rows: wrapping, rotated text, or a font
        // more than half a point above the default.
        ref.tall = cs.wrap || cs.rotation != 0 || font.sizePt > m_defaultFont.sizePt + 0.5;
        const std::string& body = cellStyleBody(book, cs, data, ref.setsNothing, pieces);
        if (!body.empty()) {
            const size_t hash = std::hash<std::string>{}(body);
            uint32_t id = 0;
            // Equal hashes are confirmed by comparing the stored text, so a collision cannot merge
            // different bodies. Ids are 1-based positions in m_cellStyles, written as "ce" plus
            // the id.
            for (auto [at, end] = m_cellStyleByHash.equal_range(hash); at != end && id == 0; ++at) {
                if (m_cellStyles[at->second - 1] == body)
                    id = at->second;
            }
            if (id == 0) {
                m_cellStyles.push_back(m_cellStyleTexts.add(body));
                id = static_cast<uint32_t>(m_cellStyles.size());
                m_cellStyleByHash.emplace(hash, id);
            }
            ref.autoStyle = id;
        }
        refs[i] = ref;
    }
    return refs;
}

const std::vector<CellStyleRef>* OdsStyles::bookStyles(const Workbook* book) const
{
    const auto it = m_books.find(book);
    return it == m_books.end() ? nullptr : &it->second;
}

uint32_t OdsStyles::columnStyle(double widthPt)
{
    // NaN, negative or huge widths become 48pt. Widths are keyed in hundredths of a point, so
    // 48.004 and 48 share one "co" style.
    if (!(widthPt >= 0 && widthPt < 10000))
        widthPt = 48;
    const auto key = static_cast<int64_t>(std::llround(widthPt * 100));
    auto it = m_columnByWidth.find(key);
    if (it != m_columnByWidth.end())
        return it->second;
    m_columnWidths.push_back(widthPt);
    const auto id = static_cast<uint32_t>(m_columnWidths.size());
    m_columnByWidth.emplace(key, id);
    return id;
}

uint32_t OdsStyles::rowStyle(double heightPt, bool custom)
{
    if (!(heightPt >= 0 && heightPt < 10000))
        heightPt = 15;
    // The height in hundredths, doubled, with the custom flag in the low bit. 15pt custom gives
    // 3001 and 15pt fitted gives 3000, so they stay distinct.
    const auto key = static_cast<int64_t>(std::llround(heightPt * 100)) * 2 + (custom ? 1 : 0);
    auto it = m_rowByKey.find(key);
    if (it != m_rowByKey.end())
        return it->second;
    m_rows.push_back({heightPt, custom});
    const auto id = static_cast<uint32_t>(m_rows.size());
    m_rowByKey.emplace(key, id);
    return id;
}

uint32_t OdsStyles::addRowBreakStyle(uint32_t rowStyle)
{
    // 0 or an unknown id comes back unchanged. Otherwise a copy with a page break is appended once
    // per original style and reused afterwards.
    if (rowStyle == 0 || rowStyle > m_rows.size())
        return rowStyle;
    if (const auto it = m_rowBreakOf.find(rowStyle); it != m_rowBreakOf.end())
        return it->second;
    RowStyle broken = m_rows[rowStyle - 1];
    broken.pageBreak = true;
    m_rows.push_back(broken);
    const auto id = static_cast<uint32_t>(m_rows.size());
    m_rowBreakOf.emplace(rowStyle, id);
    return id;
}

uint32_t OdsStyles::addColumnBreakStyle(uint32_t columnStyle)
{
    if (columnStyle == 0 || columnStyle > m_columnWidths.size())
        return columnStyle;
    if (const auto it = m_columnBreakOf.find(columnStyle); it != m_columnBreakOf.end())
        return it->second;
    m_columnWidths.push_back(m_columnWidths[columnStyle - 1]);
    // The break flags grow only when a break style is added, so they can be shorter than the
    // widths; writeAutomaticStyles treats the missing ones as no break.
    m_columnPageBreak.resize(m_columnWidths.size(), false);
    m_columnPageBreak.back() = true;
    const auto id = static_cast<uint32_t>(m_columnWidths.size());
    m_columnBreakOf.emplace(columnStyle, id);
    return id;
}

// This only looks up what addRowBreakStyle made; a style without a break copy is returned as is.
uint32_t OdsStyles::rowBreakStyle(uint32_t rowStyle) const
{
    const auto it = m_rowBreakOf.find(rowStyle);
    return it == m_rowBreakOf.end() ? rowStyle : it->second;
}

uint32_t OdsStyles::columnBreakStyle(uint32_t columnStyle) const
{
    const auto it = m_columnBreakOf.find(columnStyle);
    return it == m_columnBreakOf.end() ? columnStyle : it->second;
}

uint32_t OdsStyles::tableStyle(bool visible, bool rightToLeft, const std::string& tabColor, const std::string& masterPage)
{
    // A linear search: tables with equal visibility, direction, tab colour and master page share
    // one "ta" style.
    for (size_t i = 0; i < m_tables.size(); ++i) {
        const TableStyle& t = m_tables[i];
        if (t.visible == visible && t.rightToLeft == rightToLeft && t.tabColor == tabColor && t.masterPage == masterPage)
            return static_cast<uint32_t>(i + 1);
    }
    m_tables.push_back({visible, rightToLeft, tabColor, masterPage});
    return static_cast<uint32_t>(m_tables.size());
}

void OdsStyles::writeFontFaces(XmlWriter& xml) const
{
    xml.start("office:font-face-decls");
    for (const std::string& name : m_fontFaces) {
        xml.start("style:font-face");
        xml.attr("style:name", name);
        xml.attr("svg:font-family", fontFamilyValue(name));
        xml.end();
    }
    xml.end();
}

void OdsStyles::writeDefaultTextProperties(XmlWriter& xml) const
{
    const std::string size = number(m_defaultFont.sizePt, 2) + "pt";
    xml.start("style:text-properties");
    xml.attr("style:font-name", m_defaultFont.name);
    xml.attr("fo:font-size", size);
    xml.attr("style:font-name-asian", m_defaultFont.name);
    xml.attr("style:font-size-asian", size);
    xml.attr("style:font-name-complex", m_defaultFont.name);
    xml.attr("style:font-size-complex", size);
    xml.end();
}

void OdsStyles::writeDefaultStyleProperties(XmlWriter& xml) const
{
    // Without a default colour there is nothing to write, and fontPiece then never adds the
    // automatic-colour marker.
    if (!m_defaultFont.color.set)
        return;
    xml.start("style:text-properties");
    xml.attr("fo:color", colorText(m_defaultFont.color.rgb));
    xml.end();
}

// Styles whose bodies (everything after the family's attributes) are kept as text, named
// prefix + 1, prefix + 2, ...
template <typename Bodies>
void OdsStyles::writeStyleList(XmlWriter& xml, std::string_view prefix, std::string_view attributes, const Bodies& bodies)
{
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Any start tag the writer still holds is closed before the raw text, which the writer
        // does not track. The attributes text opens with a quote that closes style:name.
        xml.closeStartTag();
        xml.raw("<style:style style:name=\"");
        xml.raw(prefix);
        xml.rawInt(static_cast<int64_t>(i + 1));
        xml.raw(attributes);
        xml.raw(bodies[i]);
        xml.raw("</style:style>");
        xml.maybeFlush();
    }
}

void OdsStyles::writeAutomaticStyles(XmlWriter& xml) const
{
    for (size_t i = 0; i < m_columnWidths.size(); ++i) {
        const std::string name = "co" + std::to_string(i + 1);
        xml.start("style:style");
        xml.attr("style:name", name);
        xml.attr("style:family", "table-column");
        xml.start("style:table-column-properties");
        xml.attr("fo:break-before", i < m_columnPageBreak.size() && m_columnPageBreak[i] ? "page" : "auto");
        // Lengths are written in inches, 72 points to the inch.
        xml.attrLength("style:column-width", m_columnWidths[i] / 72.0, "in");
        xml.end();
        xml.end();
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const std::string name = "ro" + std::to_string(i + 1);
        xml.start("style:style");
        xml.attr("style:name", name);
        xml.attr("style:family", "table-row");
        xml.start("style:table-row-properties");
        xml.attrLength("style:row-height", m_rows[i].heightPt / 72.0, "in");
        xml.attr("fo:break-before", m_rows[i].pageBreak ? "page" : "auto");
        xml.attr("style:use-optimal-row-height", m_rows[i].custom ? "false" : "true");
        xml.end();
        xml.end();
    }
    for (size_t i = 0; i < m_tables.size(); ++i) {
        const TableStyle& t = m_tables[i];
        const std::string name = "ta" + std::to_string(i + 1);
        xml.start("style:style");
        xml.attr("style:name", name);
        xml.attr("style:family", "table");
        xml.attr("style:master-page-name", t.masterPage);
        xml.start("style:table-properties");
        xml.attr("table:display", t.visible ? "true" : "false");
        xml.attr("style:writing-mode", t.rightToLeft ? "rl-tb" : "lr-tb");
        // Only a six-character tab colour is written, prefixed with '#' and lowercased.
        if (t.tabColor.size() == 6)
        {
            std::string color = "#" + t.tabColor;
            for (char& c : color)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            xml.attr("table:tab-color", color);
        }
        xml.end();
        xml.end();
    }
    // The data styles were written into text by dataStyleFor, so they are copied in verbatim here,
    // in id order.
    for (const DataStyle& d : m_dataStyles)
        xml.raw(d.xml);
    writeStyleList(xml, "ce", "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"", m_cellStyles);
    writeStyleList(xml, "T", "\" style:family=\"text\"", m_textStyles);
}

} // namespace cw
