/*
 * Shared helpers for the decryption code: two throw ReadError with a fixed wording, and two turn
 * values into little-endian byte vectors.
 */
#include "convert/read/crypto/CryptoBytes.h"

#include "convert/read/base/ReadError.h"

namespace cw::crypto {

// Reported as Damaged; what is placed in parentheses.
void encryptionDamaged(const std::string& what)
{
    throw ReadError(FailureReason::Damaged, "the workbook is encrypted and its encryption information is damaged (" + what + ")");
}

void encryptionUnsupported(const std::string& what)
{
    throw ReadError(FailureReason::Unsupported, "the workbook is encrypted with " + what + ", which cannot be opened");
}

// Writes two bytes per UTF-16 unit, low byte first, with no terminator; surrogates are copied as
// they are.
std::vector<uint8_t> utf16leBytes(std::u16string_view text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

// Least significant byte first. Example: 0x12345678 gives 78 56 34 12.
std::vector<uint8_t> le32Bytes(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

} // namespace cw::crypto
