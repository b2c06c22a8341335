#include "convert/read/xls/CodePage.h"

#include "convert/read/base/Utf8.h"
#include "convert/read/xls/CodePageTables.h"
#include "convert/read/xls/RecordReader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace cw::xls {

// Multi-byte pages (Japanese, Chinese, Korean) go through the system's converter.
struct CodePage::Converter {
#if defined(_WIN32)
    explicit Converter(uint16_t page) : codePage(page) {}
    bool valid() const { return true; }
    UINT codePage;
#else
    explicit Converter(const char* name) : cd(iconv_open("UTF-8", name)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd;
#endif
};

CodePage::CodePage() : m_table(singleByteTable(1252)) {}
CodePage::~CodePage() = default;

void CodePage::set(uint16_t codePage)
{
    if (const uint16_t* table = singleByteTable(codePage)) {
        m_number = codePage;
        m_table = table;
        m_converter.reset();
        return;
    }
    const char* name = nullptr;
    switch (codePage) {
    case 932: name = "CP932"; break;
    case 936: name = "CP936"; break;
    case 949: name = "CP949"; break;
    case 950: name = "CP950"; break;
    case 1361: name = "JOHAB"; break;
    case 10001: name = "SHIFT_JIS"; break;
    default: break;
    }
    if (!name)
        return; // 1200 (UTF-16, BIFF8) and unknown pages: byte strings stay Windows-1252
#if defined(_WIN32)
    auto converter = std::make_unique<Converter>(codePage);
#else
    auto converter = std::make_unique<Converter>(name);
#endif
    if (!converter->valid())
        return;
    m_number = codePage;
    m_table = nullptr;
    m_converter = std::move(converter);
}

void CodePage::decode(const uint8_t* data, size_t size, std::string& out) const
{
    if (m_table || !m_converter) {
        const uint16_t* table = m_table ? m_table : singleByteTable(1252);
        for (size_t i = 0; i < size; ++i) {
            const uint8_t b = data[i];
            if (b < 0x80)
                out += static_cast<char>(b);
            else
                appendUtf8(out, table[b - 0x80]);
        }
        return;
    }
#if defined(_WIN32)
    if (size == 0)
        return;
    const int n = MultiByteToWideChar(m_converter->codePage, 0, reinterpret_cast<const char*>(data), static_cast<int>(size),
                                      nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(m_converter->codePage, 0, reinterpret_cast<const char*>(data), static_cast<int>(size), wide.data(), n);
    appendUtf16le(out, reinterpret_cast<const uint8_t*>(wide.data()), wide.size());
#else
    iconv(m_converter->cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
    size_t inLeft = size;
    char buffer[1024];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof(buffer);
        const size_t r = iconv(m_converter->cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && dstLeft == sizeof(buffer)) {
            // An invalid or cut-off sequence: one replacement character for its lead byte.
            appendUtf8(out, 0xFFFD);
            ++in;
            --inLeft;
        }
    }
#endif
}

} // namespace cw::xls
