// The automatic styles of an .ods document: cell styles deduplicated across the pasted workbooks
// (looked up per workbook and style index in O(1)), their data styles, and the column, row and
// table styles. Everything is registered before content.xml is written, since the styles come
// first in it.
#pragma once

#include "convert/model/BigArray.h"
#include "convert/model/NumberFormat.h"
#include "convert/model/Workbook.h"
#include "convert/ods/XmlWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace cw {

// "#rrggbb".
std::string colorText(uint32_t rgb);
// A border line as fo:border gives it ("0.74pt solid #000000"), empty for none; a double line also
// sets doubleWidths (style:border-line-width) when asked.
std::string borderText(const BorderLine& line, std::string* doubleWidths);

// What the writer needs to know about one cell style of a workbook.
struct CellStyleRef {
    uint32_t autoStyle = 0; // 0: the document's default style, else "ce<n>"
    NumberFormatKind kind = NumberFormatKind::General;
    uint16_t currency = 0;  // 0: none, else index + 1 into OdsStyles::currencyCode
    bool tall = false;      // wrapped, turned or larger than the default font: its row must fit it
    bool setsNothing = true; // no format, font property or font colour of its own (the default colour included)
};

class OdsStyles {
public:
    // The first workbook's default font (its name, size and colour) becomes the document's default.
    void setDefaultFont(const Font& font);
    const Font& defaultFont() const { return m_defaultFont; }

    // Registers the used cell styles of a workbook (used[i] for style i); returns the workbook's
    // table, indexed by style.
    const std::vector<CellStyleRef>& addBook(const Workbook& book, const std::vector<bool>& used);
    const std::vector<CellStyleRef>* bookStyles(const Workbook* book) const;

    uint32_t columnStyle(double widthPt);            // "co<n>"
    uint32_t rowStyle(double heightPt, bool fixed);   // "ro<n>"; fixed: no fitting to the content
    // The same row or column style with a manual page break before it: registers it (call before
    // the styles are written), or looks it up (the style itself when none was registered).
    uint32_t addRowBreakStyle(uint32_t rowStyle);
    uint32_t addColumnBreakStyle(uint32_t columnStyle);
    uint32_t rowBreakStyle(uint32_t rowStyle) const;
    uint32_t columnBreakStyle(uint32_t columnStyle) const;
    // "ta<n>"; masterPage: the master page the sheet prints with.
    uint32_t tableStyle(bool visible, bool rightToLeft, const std::string& tabColor,
                        const std::string& masterPage = "Default");

    // Text styles "T<n>" for the fonts of a workbook's formatted runs (TextStyles.cpp).
    void addTextStyles(const Workbook& book);
    // The text style of a run in the font; 0 when the run keeps the cell's font.
    uint32_t textStyle(const Workbook* book, uint32_t font) const;
    // By cell style: the font of a style whose text is raised or lowered throughout (super- or
    // subscript), which a cell shows only as a run of that font, else UINT32_MAX; null when the
    // workbook has no such style.
    const std::vector<uint32_t>* shiftedFonts(const Workbook* book) const;

    const std::string& currencyCode(uint16_t currency) const { return m_currencies[currency - 1u]; }

    void writeFontFaces(XmlWriter& xml) const;
    void writeAutomaticStyles(XmlWriter& xml) const;
    // The default cell style's text properties (for styles.xml).
    void writeDefaultTextProperties(XmlWriter& xml) const;
    // The properties of the "Default" cell style, on which cells without a style of their own and
    // every automatic style build (LibreOffice takes the font colour from there, not from the
    // default cell style's properties).
    void writeDefaultStyleProperties(XmlWriter& xml) const;

private:
    template <typename Bodies>
    static void writeStyleList(XmlWriter& xml, std::string_view prefix, std::string_view attributes, const Bodies& bodies);
    uint32_t dataStyleFor(const std::string& code, NumberFormatKind& kind, uint16_t& currency);
    // Pieces of the style bodies that depend on one record of a workbook's font or border table
    // only: a workbook with many thousands of styles built from a few dozen fonts and borders
    // builds each piece once.
    struct BodyPieces {
        struct FontPiece {
            bool built = false;
            std::string text;     // the text properties
            size_t colorSize = 0; // of which the colour takes this many characters
            bool colorSet = false; // the font gives a colour of its own
        };
        std::vector<FontPiece> fonts;
        std::vector<std::optional<std::string>> borders;
        // Reused from style to style.
        std::string head, cell, para, body;
    };
    const BodyPieces::FontPiece& fontPiece(const Workbook& book, uint32_t index, BodyPieces& pieces);
    // The style's attributes and properties; empty when it is the default style. setsNothing: it
    // does not even give a font colour. pieces: what earlier styles of the same workbook built; the
    // body lives in it until the next call.
    const std::string& cellStyleBody(const Workbook& book, const CellStyle& style, uint32_t dataStyle, bool& setsNothing,
                                     BodyPieces& pieces);
    const std::string& fontFace(const std::string& name);

    Font m_defaultFont;
    std::unordered_map<const Workbook*, std::vector<CellStyleRef>> m_books;

    struct DataStyle {
        std::string code;
        NumberFormatKind kind = NumberFormatKind::General;
        uint16_t currency = 0;
        bool written = false;
        std::string xml;
    };
    std::vector<DataStyle> m_dataStyles; // id = index + 1
    std::unordered_map<std::string, uint32_t> m_dataStyleByCode;
    std::vector<std::string> m_currencies;

    // Texts kept back to back in blocks that never move, so views into them stay valid: a
    // workbook's styles may add up to tens of megabytes, which then are neither copied as a buffer
    // grows nor spread over a heap allocation each.
    class TextArena {
    public:
        std::string_view add(std::string_view text);

    private:
        static constexpr size_t kFirstBlockBytes = size_t(16) << 10;
        static constexpr size_t kBlockBytes = kBigBlockBytes;
        std::vector<BigBlock<char>> m_blocks;
        size_t m_blockBytes = 0; // the size of the last block
        size_t m_used = 0;       // in the last block
    };
    TextArena m_cellStyleTexts;
    std::vector<std::string_view> m_cellStyles; // bodies; id = index + 1
    // Ids by the hash of their bodies (the bodies themselves are kept once, in m_cellStyles).
    std::unordered_multimap<size_t, uint32_t> m_cellStyleByHash;

    std::vector<std::string> m_fontFaces;
    std::unordered_map<std::string, size_t> m_fontFaceIndex;

    std::vector<double> m_columnWidths;
    std::unordered_map<int64_t, uint32_t> m_columnByWidth;
    std::vector<bool> m_columnPageBreak; // by column style index, when any has one
    std::unordered_map<uint32_t, uint32_t> m_columnBreakOf, m_rowBreakOf;
    struct RowStyle { double heightPt; bool custom; bool pageBreak = false; };
    std::vector<RowStyle> m_rows;
    std::unordered_map<int64_t, uint32_t> m_rowByKey;
    struct TableStyle { bool visible; bool rightToLeft; std::string tabColor; std::string masterPage; };
    std::vector<TableStyle> m_tables;
    std::unordered_map<const Workbook*, std::vector<uint32_t>> m_textStyleOfFont; // by font index
    std::unordered_map<const Workbook*, std::vector<uint32_t>> m_shiftedFont;     // by cell style
    std::vector<std::string> m_textStyles; // bodies: the text properties element; id = index + 1
    std::unordered_map<std::string, uint32_t> m_textStyleByBody;
};

} // namespace cw
