#include "convert/read/excel/PageText.h"

#include <cctype>

namespace cw::excel {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

class PageTextParser {
public:
    explicit PageTextParser(std::string_view code) : m_code(code) {}

    PageText run()
    {
        m_part = &m_text.center; // text before any section code is centred
        while (m_pos < m_code.size()) {
            const char c = m_code[m_pos++];
            if (c != '&' || m_pos >= m_code.size()) {
                m_pending.push_back(c);
                continue;
            }
            code(m_code[m_pos++]);
        }
        flush();
        return std::move(m_text);
    }

private:
    void code(char c)
    {
        switch (c) {
        case '&': m_pending.push_back('&'); return;
        case 'L': section(&m_text.left); return;
        case 'C': section(&m_text.center); return;
        case 'R': section(&m_text.right); return;
        case 'P': field(PageField::Page); skipPageOffset(); return;
        case 'N': field(PageField::Pages); return;
        case 'D': field(PageField::Date); return;
        case 'T': field(PageField::Time); return;
        case 'Z': field(PageField::FilePath); return;
        case 'F': field(PageField::FileName); return;
        case 'A': field(PageField::SheetName); return;
        case 'B': toggle(m_format.bold); return;
        case 'I': toggle(m_format.italic); return;
        case 'U': m_format.doubleUnderline = false; toggle(m_format.underline); return;
        case 'E': m_format.underline = false; toggle(m_format.doubleUnderline); return;
        case 'S': toggle(m_format.strike); return;
        case 'X': m_format.subscript = false; toggle(m_format.superscript); return;
        case 'Y': m_format.superscript = false; toggle(m_format.subscript); return;
        case '"': font(); return;
        case 'K': color(); return;
        default:
            if (isDigit(c)) {
                size(c);
                return;
            }
            // &G (a picture), &O (outline), &H (shadow) and unknown codes show nothing.
            return;
        }
    }

    // Ends the text gathered so far as a run with the current format.
    void flush()
    {
        if (m_pending.empty())
            return;
        std::vector<PageTextRun>& runs = *m_part;
        if (!runs.empty() && runs.back().field == PageField::None && sameFormat(runs.back(), m_format)) {
            runs.back().text += m_pending;
        } else {
            PageTextRun r = m_format;
            r.text = std::move(m_pending);
            runs.push_back(std::move(r));
        }
        m_pending.clear();
    }

    static bool sameFormat(const PageTextRun& a, const PageTextRun& b)
    {
        return a.fontName == b.fontName && a.sizePt == b.sizePt && a.color == b.color && a.bold == b.bold
               && a.italic == b.italic && a.underline == b.underline && a.doubleUnderline == b.doubleUnderline
               && a.strike == b.strike && a.superscript == b.superscript && a.subscript == b.subscript;
    }

    void section(std::vector<PageTextRun>* part)
    {
        flush();
        m_part = part;
        m_format = PageTextRun{}; // each part starts in the default font
    }

    void field(PageField f)
    {
        flush();
        PageTextRun r = m_format;
        r.field = f;
        m_part->push_back(std::move(r));
    }

    void skipPageOffset()
    {
        // &P+3 and &P-1 shift the page number; the offset is not kept.
        if (m_pos + 1 < m_code.size() && (m_code[m_pos] == '+' || m_code[m_pos] == '-') && isDigit(m_code[m_pos + 1])) {
            ++m_pos;
            while (m_pos < m_code.size() && isDigit(m_code[m_pos]))
                ++m_pos;
        }
    }

    void toggle(bool& flag)
    {
        flush();
        flag = !flag;
    }

    // &"Name,Style": the font name ("-": the default) and its style words.
    void font()
    {
        const size_t end = m_code.find('"', m_pos);
        const std::string_view spec = m_code.substr(m_pos, end == std::string_view::npos ? std::string_view::npos : end - m_pos);
        m_pos = end == std::string_view::npos ? m_code.size() : end + 1;
        flush();
        const size_t comma = spec.find(',');
        const std::string_view name = spec.substr(0, comma);
        m_format.fontName = name == "-" ? std::string() : std::string(name);
        if (comma != std::string_view::npos) {
            std::string style(spec.substr(comma + 1));
            for (char& ch : style)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            m_format.bold = style.find("bold") != std::string::npos;
            m_format.italic = style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos;
        }
    }

    // &KRRGGBB, or &KttSnnn (a theme colour with a tint), which keeps the default colour.
    void color()
    {
        flush();
        if (m_pos + 6 <= m_code.size()) {
            const std::string_view hex = m_code.substr(m_pos, 6);
            bool allHex = true;
            for (char ch : hex)
                allHex = allHex && isHex(ch);
            if (allHex) {
                m_format.color.clear();
                for (char ch : hex)
                    m_format.color.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
                m_pos += 6;
                return;
            }
            if (isDigit(hex[0]) && isDigit(hex[1]) && (hex[2] == 'S' || hex[2] == '+' || hex[2] == '-')) {
                m_format.color.clear();
                m_pos += 6;
            }
        }
    }

    void size(char first)
    {
        uint32_t points = static_cast<uint32_t>(first - '0');
        while (m_pos < m_code.size() && isDigit(m_code[m_pos]) && points < 10000)
            points = points * 10 + static_cast<uint32_t>(m_code[m_pos++] - '0');
        flush();
        // Excel offers 1 to 409 points; anything else keeps the size it had.
        if (points >= 1 && points <= 409)
            m_format.sizePt = points;
    }

    std::string_view m_code;
    size_t m_pos = 0;
    PageText m_text;
    std::vector<PageTextRun>* m_part = nullptr;
    PageTextRun m_format;
    std::string m_pending;
};

} // namespace

PageText parsePageText(std::string_view code, bool* clipped)
{
    if (clipped)
        *clipped = code.size() > kMaxPageTextBytes;
    if (code.size() > kMaxPageTextBytes) {
        size_t n = kMaxPageTextBytes;
        while (n > 0 && (static_cast<unsigned char>(code[n]) & 0xC0) == 0x80)
            --n; // not inside a UTF-8 sequence
        code = code.substr(0, n);
    }
    return PageTextParser(code).run();
}

} // namespace cw::excel
