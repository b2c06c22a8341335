// Opening encrypted workbook packages: a compound file whose "EncryptionInfo" stream describes the
// encryption (the standard AES scheme or the agile scheme) and whose "EncryptedPackage" stream holds
// the zip package. Excel opens a workbook encrypted with its built-in default password without
// asking, so such workbooks are decrypted with it; any other password is the user's secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace cw::crypto {

// Excel's built-in password for workbooks that are encrypted without a password of the user's.
inline constexpr std::u16string_view kExcelDefaultPassword = u"VelvetSweatshop";

// The decrypted package, or nothing when the password does not open it. Throws ReadError when the
// encryption is damaged or of a kind the program does not know.
std::optional<std::vector<unsigned char>> decryptPackage(const std::vector<unsigned char>& encryptionInfo,
                                                         const std::vector<unsigned char>& encryptedPackage,
                                                         std::u16string_view password);

} // namespace cw::crypto
