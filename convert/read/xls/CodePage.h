// Single- and double-byte Windows and Macintosh code pages of BIFF2-5 text, decoded to UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cw::xls {

class CodePage {
public:
    // Windows-1252 until set() names another.
    CodePage();
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // The code page number of the CODEPAGE record. Unknown numbers keep Windows-1252.
    void set(uint16_t codePage);
    uint16_t number() const { return m_number; }

    // Appends the bytes decoded to UTF-8.
    void decode(const uint8_t* data, size_t size, std::string& out) const;

private:
    struct Converter;
    uint16_t m_number = 1252;
    const uint16_t* m_table = nullptr; // 128 entries for bytes 0x80-0xFF of a single-byte page
    std::unique_ptr<Converter> m_converter; // for multi-byte pages
};

} // namespace cw::xls
