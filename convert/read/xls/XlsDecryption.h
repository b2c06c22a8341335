// Opening legacy record streams that are encrypted with a password (a FILEPASS record after the
// first BOF): XOR obfuscation (BIFF5 and BIFF8), RC4 with an MD5 key, and RC4 with a SHA-1 key
// made through CryptoAPI. Excel opens such a workbook without asking when its password is Excel's
// built-in default, so the reader decrypts with that password.
//
// Record headers stay plain, as do a few records (BOF, FILEPASS, and the records of shared and
// revision-tracked workbooks that Excel reads before asking for a password) and the sheet offsets
// of BOUNDSHEET; the rest of every record's data is encrypted according to its offset in the stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace cw::xls {

// The XOR obfuscation of a password: the key and verifier that FILEPASS stores, and the 16 bytes
// that the record data are combined with. Only the first 15 characters of a password count.
struct XorObfuscation {
    uint16_t key = 0;
    uint16_t verifier = 0;
    std::array<uint8_t, 16> array{};
};
XorObfuscation xorObfuscation(std::u16string_view password);

class RecordDecryptor {
public:
    // The decryptor that a FILEPASS record's data describe, for a BIFF5 or BIFF8 stream, or nothing
    // when the password does not open the workbook. Throws ReadError when the record is damaged or
    // describes an encryption the program does not know.
    static std::unique_ptr<RecordDecryptor> open(std::span<const uint8_t> filePass, int biff,
                                                 std::u16string_view password);
    virtual ~RecordDecryptor() = default;

    // Decrypts, in place, the records that begin at `from` (just after FILEPASS) up to the end of
    // the stream. A last record that runs past the end is decrypted as far as it goes.
    void decrypt(std::span<uint8_t> stream, size_t from);

protected:
    // Decrypts `size` bytes that stand at `offset` in the stream, in a record whose data are
    // `recordLength` bytes long. Calls come in increasing order of offset.
    virtual void apply(uint8_t* data, size_t size, size_t offset, size_t recordLength) = 0;
};

} // namespace cw::xls
