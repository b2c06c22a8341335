// What the two encryption readers share: the words for a damaged or unknown encryption, and the
// byte forms of passwords and block numbers that go into their hashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cw::crypto {

// Throws ReadError: the encryption information is damaged (what says how).
[[noreturn]] void encryptionDamaged(const std::string& what);
// Throws ReadError: the workbook is encrypted with a method (what) that cannot be opened.
[[noreturn]] void encryptionUnsupported(const std::string& what);

// A password as the UTF-16LE bytes the hashes take.
std::vector<uint8_t> utf16leBytes(std::u16string_view text);
// A 32-bit value as its four little-endian bytes.
std::vector<uint8_t> le32Bytes(uint32_t value);

} // namespace cw::crypto
