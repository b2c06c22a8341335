/*
 * Converts count UTF-16LE units at data (2 × count bytes) to UTF-8, joining each surrogate pair
 * into one code point and passing every other unit above ASCII to appendUtf8.
 */
#include "convert/read/biff/ByteCursor.h"

#include "convert/read/base/Utf8.h"

namespace cw::biff {

void appendUtf16le(std::string& out, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A high surrogate with no low one after it stays unpaired, so appendUtf8 turns it into
        // U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const uint32_t low = static_cast<uint32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i
                // skips the low unit just used.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, c);
    }
}

} // namespace cw::biff
