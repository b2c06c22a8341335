#include "convert/read/xlsx/XlsxParts.h"

#include <unordered_map>

namespace cw::xlsx {

namespace {

// The most fonts formatted runs add to a workbook; runs past it keep the cell's font.
constexpr size_t kMaxRunFonts = 4096;

// <sst><si> holds either one <t> or rich-text runs <r><rPr/><t/></r>; phonetic runs <rPh> are
// guide text for East Asian readings and not part of the cell's text. Runs with a font of their
// own are kept as the text's formatted runs, their fonts added to the workbook's fonts.
class SharedStringsHandler final : public xml::Handler {
public:
    SharedStringsHandler(Workbook& book, const ColorResolver& colors) : m_book(book), m_pool(book.strings), m_colors(colors) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return xml::Want::Skip;
        switch (tag.depth) {
        case 1:
            if (tag.local == "sst") {
                uint32_t count = 0;
                if (parseUint(tag.attr("uniqueCount").value_or(""), count))
                    m_pool.reserve(m_pool.size() + std::min<uint32_t>(count, 1u << 20), 0);
                return xml::Want::Children;
            }
            return xml::Want::Skip;
        case 2:
            if (tag.local != "si")
                return xml::Want::Skip;
            m_text.clear();
            m_runs.clear();
            m_anyFont = false;
            return xml::Want::Children;
        case 3:
            if (tag.local == "t")
                return xml::Want::Text;
            if (tag.local == "r") {
                m_runs.emplace_back();
                return xml::Want::Children;
            }
            return xml::Want::Skip;
        case 4:
            if (tag.local == "rPr" && !m_runs.empty()) {
                m_font = Font{};
                m_color = ColorSpec{};
                m_inRunProperties = true;
                return xml::Want::Children;
            }
            return tag.local == "t" ? xml::Want::Text : xml::Want::Skip;
        case 5:
            if (m_inRunProperties)
                readFontProperty(tag, m_font, m_color);
            return xml::Want::Skip;
        default:
            return xml::Want::Skip;
        }
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.ns != xml::Ns::Spreadsheet)
            return;
        if (tag.local == "t") {
            const size_t before = m_text.size();
            appendDecoded(m_text, tag.text);
            if (tag.depth == 4 && !m_runs.empty())
                m_runs.back().text.append(m_text, before, std::string::npos);
        } else if (tag.depth == 4 && tag.local == "rPr" && m_inRunProperties) {
            m_inRunProperties = false;
            m_font.color = m_colors.resolve(m_color);
            if (const auto font = fontIndex(m_font)) {
                m_runs.back().font = *font;
                m_runs.back().hasFont = true;
                m_anyFont = true;
            }
        } else if (tag.depth == 2 && tag.local == "si") {
            const uint32_t index = m_pool.add(m_text);
            if (m_anyFont && m_runs.size() > 0)
                m_book.richTexts[index] = std::move(m_runs);
            m_runs = {};
            ++m_count;
        }
    }

    uint32_t count() const { return m_count; }

private:
    // The index of the font in the workbook's fonts, added when new.
    std::optional<uint32_t> fontIndex(const Font& font)
    {
        std::vector<Font>& fonts = m_book.styles.fonts;
        if (m_fontIndex.empty()) {
            for (size_t i = 0; i < fonts.size(); ++i)
                m_fontIndex.try_emplace(key(fonts[i]), static_cast<uint32_t>(i));
        }
        const auto [it, inserted] = m_fontIndex.try_emplace(key(font), static_cast<uint32_t>(fonts.size()));
        if (inserted) {
            if (m_added >= kMaxRunFonts) {
                m_fontIndex.erase(it);
                return std::nullopt;
            }
            ++m_added;
            fonts.push_back(font);
        }
        return it->second;
    }

    static std::string key(const Font& f)
    {
        std::string k = f.name;
        k += '\0';
        k += std::to_string(f.sizePt);
        k += static_cast<char>('0' + f.bold) ;
        k += static_cast<char>('0' + f.italic);
        k += static_cast<char>('0' + f.strike);
        k += static_cast<char>('0' + static_cast<int>(f.underline));
        k += static_cast<char>('0' + static_cast<int>(f.vertAlign));
        k += f.color.set ? std::to_string(f.color.rgb) : std::string("-");
        return k;
    }

    Workbook& m_book;
    StringPool& m_pool;
    const ColorResolver& m_colors;
    std::string m_text;
    std::vector<TextRun> m_runs;
    bool m_anyFont = false;
    bool m_inRunProperties = false;
    Font m_font;
    ColorSpec m_color;
    std::unordered_map<std::string, uint32_t> m_fontIndex;
    size_t m_added = 0;
    uint32_t m_count = 0;
};

} // namespace

uint32_t readSharedStrings(OpcPackage& package, const std::string& part, Workbook& book, const ColorResolver& colors)
{
    auto stream = package.zip().open(part);
    SharedStringsHandler handler(book, colors);
    if (!salvage::tolerate([&] { xml::parsePart(*stream, handler); }, "the shared strings part " + part + " is damaged"))
        salvage::lost("only the first " + std::to_string(handler.count()) + " shared strings were read");
    return handler.count();
}

} // namespace cw::xlsx
