#include "convert/read/xls/XlsDecryption.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/biff/ByteCursor.h"
#include "convert/read/crypto/CryptoBytes.h"
#include "core/base/Crypto.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace cw::xls {

namespace {

using Bytes = std::vector<uint8_t>;

// Records that are never encrypted: BOF, FILEPASS, INTERFACEHDR, RRDHEAD, USREXCL, FILELOCK,
// RRDINFO. BOUNDSHEET keeps its first four bytes (the sheet's offset) plain.
constexpr std::array<uint16_t, 7> kPlainRecords = {0x0809, 0x002F, 0x00E1, 0x0138, 0x0194, 0x0195, 0x0196};
constexpr uint16_t kBoundSheet = 0x0085;

// RC4 re-keys at every 1024 bytes of the stream, with the block's number in the key.
constexpr size_t kRc4Block = 1024;

using crypto::encryptionUnsupported;
using Reader = biff::ByteCursor;

// The digest of the parts one after another.
Bytes digest(HashKind kind, std::initializer_list<std::span<const uint8_t>> parts)
{
    try {
        return Hasher(kind)(parts);
    } catch (const std::runtime_error&) {
        throw ReadError(FailureReason::Unsupported, "the workbook is encrypted and the hash it needs is not available");
    }
}

// RC4: a few lines of our own rather than the legacy provider that OpenSSL 3 keeps it in.
class Rc4 {
public:
    void setKey(std::span<const uint8_t> key)
    {
        for (size_t i = 0; i < 256; ++i)
            m_s[i] = static_cast<uint8_t>(i);
        uint8_t j = 0;
        for (size_t i = 0; i < 256; ++i) {
            j = static_cast<uint8_t>(j + m_s[i] + key[i % key.size()]);
            std::swap(m_s[i], m_s[j]);
        }
        m_i = m_j = 0;
    }
    uint8_t next()
    {
        m_i = static_cast<uint8_t>(m_i + 1);
        m_j = static_cast<uint8_t>(m_j + m_s[m_i]);
        std::swap(m_s[m_i], m_s[m_j]);
        return m_s[static_cast<uint8_t>(m_s[m_i] + m_s[m_j])];
    }
    void apply(uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            data[i] ^= next();
    }
    void skip(size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            next();
    }

private:
    std::array<uint8_t, 256> m_s{};
    uint8_t m_i = 0;
    uint8_t m_j = 0;
};

// RC4 over the stream in blocks, each keyed by its number: the MD5 scheme and the CryptoAPI one
// differ only in how a block's key is made.
class Rc4Decryptor : public RecordDecryptor {
protected:
    virtual Bytes blockKey(uint32_t block) const = 0;

    // True when the verifier, decrypted with block 0's key, hashes to the verifier hash.
    bool verify(std::span<const uint8_t> encryptedVerifier, std::span<const uint8_t> encryptedHash, HashKind md)
    {
        Rc4 rc4;
        rc4.setKey(blockKey(0));
        Bytes verifier(encryptedVerifier.begin(), encryptedVerifier.end());
        Bytes hash(encryptedHash.begin(), encryptedHash.end());
        rc4.apply(verifier.data(), verifier.size());
        rc4.apply(hash.data(), hash.size());
        const Bytes expected = digest(md, {verifier});
        return expected.size() >= hash.size() && std::equal(hash.begin(), hash.end(), expected.begin());
    }

    void apply(uint8_t* data, size_t size, size_t offset, size_t) override
    {
        while (size > 0) {
            const size_t block = offset / kRc4Block;
            if (block != m_block || offset < m_position) {
                m_rc4.setKey(blockKey(static_cast<uint32_t>(block)));
                m_block = block;
                m_position = block * kRc4Block;
            }
            m_rc4.skip(offset - m_position);
            const size_t n = std::min(size, (block + 1) * kRc4Block - offset);
            m_rc4.apply(data, n);
            data += n;
            size -= n;
            offset += n;
            m_position = offset;
        }
    }

private:
    Rc4 m_rc4;
    size_t m_block = SIZE_MAX;
    size_t m_position = 0; // the stream offset the keystream stands at
};

// RC4 with a 128-bit MD5 key made from the password and a salt.
class Md5Rc4Decryptor : public Rc4Decryptor {
public:
    Md5Rc4Decryptor(std::span<const uint8_t> salt, std::u16string_view password)
    {
        const Bytes h0 = digest(HashKind::Md5, {crypto::utf16leBytes(password)});
        Bytes buffer;
        for (int i = 0; i < 16; ++i) {
            buffer.insert(buffer.end(), h0.begin(), h0.begin() + 5);
            buffer.insert(buffer.end(), salt.begin(), salt.end());
        }
        const Bytes h1 = digest(HashKind::Md5, {buffer});
        m_base.assign(h1.begin(), h1.begin() + 5);
    }
    using Rc4Decryptor::verify;

protected:
    Bytes blockKey(uint32_t block) const override { return digest(HashKind::Md5, {m_base, crypto::le32Bytes(block)}); }

private:
    Bytes m_base;
};

// RC4 with a SHA-1 key of 40 to 128 bits made from a salt and the password. A 40-bit key is used
// as a 128-bit key whose last 88 bits are zero, as CryptoAPI does.
class CryptoApiRc4Decryptor : public Rc4Decryptor {
public:
    CryptoApiRc4Decryptor(std::span<const uint8_t> salt, std::u16string_view password, uint32_t keyBits)
        : m_base(digest(HashKind::Sha1, {salt, crypto::utf16leBytes(password)})), m_keyBytes(keyBits / 8)
    {
    }
    using Rc4Decryptor::verify;

protected:
    Bytes blockKey(uint32_t block) const override
    {
        Bytes key = digest(HashKind::Sha1, {m_base, crypto::le32Bytes(block)});
        key.resize(m_keyBytes);
        if (m_keyBytes == 5)
            key.resize(16, 0);
        return key;
    }

private:
    Bytes m_base;
    size_t m_keyBytes;
};

uint8_t rotateLeft(uint8_t v, int n) { return static_cast<uint8_t>(v << n | v >> (8 - n)); }

class XorDecryptor : public RecordDecryptor {
public:
    explicit XorDecryptor(const std::array<uint8_t, 16>& array) : m_array(array) {}

protected:
    // The array position of a byte follows its stream offset, shifted by its record's length.
    void apply(uint8_t* data, size_t size, size_t offset, size_t recordLength) override
    {
        for (size_t i = 0; i < size; ++i)
            data[i] = rotateLeft(data[i], 3) ^ m_array[(offset + recordLength + i) & 0x0F];
    }

private:
    std::array<uint8_t, 16> m_array;
};

std::unique_ptr<RecordDecryptor> openXor(Reader& r, std::u16string_view password)
{
    const uint16_t key = r.u16();
    const uint16_t verifier = r.u16();
    const XorObfuscation x = xorObfuscation(password);
    if (key != x.key || verifier != x.verifier)
        return nullptr;
    return std::make_unique<XorDecryptor>(x.array);
}

std::unique_ptr<RecordDecryptor> openMd5Rc4(Reader& r, std::u16string_view password)
{
    const auto salt = r.bytes(16);
    const auto verifier = r.bytes(16);
    const auto hash = r.bytes(16);
    auto d = std::make_unique<Md5Rc4Decryptor>(salt, password);
    if (!d->verify(verifier, hash, HashKind::Md5))
        return nullptr;
    return d;
}

std::unique_ptr<RecordDecryptor> openCryptoApiRc4(Reader& r, std::u16string_view password)
{
    r.u32(); // flags, repeated in the header
    const uint32_t headerSize = r.u32();
    if (headerSize < 32 || headerSize > r.remaining())
        crypto::encryptionDamaged("the encryption header has a wrong size");
    Reader header(r.bytes(headerSize));
    header.u32(); // flags
    header.u32(); // size of extra data
    const uint32_t algorithm = header.u32();
    const uint32_t hashAlgorithm = header.u32();
    uint32_t keyBits = header.u32();
    if (algorithm != 0 && algorithm != 0x6801)
        encryptionUnsupported("the cipher " + std::to_string(algorithm));
    if (hashAlgorithm != 0 && hashAlgorithm != 0x8004)
        encryptionUnsupported("the hash " + std::to_string(hashAlgorithm));
    if (keyBits == 0)
        keyBits = 40;
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0)
        crypto::encryptionDamaged("a key of " + std::to_string(keyBits) + " bits");
    const uint32_t saltSize = r.u32();
    if (saltSize != 16)
        crypto::encryptionDamaged("a salt of " + std::to_string(saltSize) + " bytes");
    const auto salt = r.bytes(16);
    const auto verifier = r.bytes(16);
    const uint32_t hashSize = r.u32();
    if (hashSize != 20)
        crypto::encryptionDamaged("a verifier hash of " + std::to_string(hashSize) + " bytes");
    const auto hash = r.bytes(20);
    auto d = std::make_unique<CryptoApiRc4Decryptor>(salt, password, keyBits);
    if (!d->verify(verifier, hash, HashKind::Sha1))
        return nullptr;
    return d;
}

// Password characters as the XOR obfuscation takes them: one byte each, the low one unless it is zero.
Bytes xorPasswordBytes(std::u16string_view password)
{
    Bytes out;
    for (char16_t c : password.substr(0, 15))
        out.push_back(static_cast<uint8_t>((c & 0xFF) != 0 ? c & 0xFF : c >> 8));
    return out;
}

// The RC4 methods of BIFF8 (type 1), by version.
std::unique_ptr<RecordDecryptor> openRc4(Reader& r, std::u16string_view password)
{
    const uint16_t type = r.u16();
    if (type == 0)
        return openXor(r, password);
    if (type != 1)
        encryptionUnsupported("an unknown method (" + std::to_string(type) + ")");
    const uint16_t major = r.u16();
    const uint16_t minor = r.u16();
    if (major == 1 && minor == 1)
        return openMd5Rc4(r, password);
    if ((major == 2 || major == 3 || major == 4) && minor == 2)
        return openCryptoApiRc4(r, password);
    encryptionUnsupported("RC4 of version " + std::to_string(major) + "." + std::to_string(minor));
}

} // namespace

XorObfuscation xorObfuscation(std::u16string_view password)
{
    static constexpr std::array<uint16_t, 15> kInitialCode = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C,
                                                              0x0E10, 0xF1CE, 0x313E, 0x1872, 0xE139,
                                                              0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
    static constexpr std::array<uint16_t, 105> kXorMatrix = {
        0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF,
        0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750,
        0x6EA0, 0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B,
        0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D,
        0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40,
        0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4,
        0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C, 0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD,
        0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC, 0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462,
        0x48C4};
    static constexpr std::array<uint8_t, 15> kPad = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                                     0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};
    const Bytes pw = xorPasswordBytes(password);
    XorObfuscation x;
    if (!pw.empty()) {
        // The key: a start value by length, then one matrix entry for each set bit of the
        // characters' low seven bits, last character first.
        x.key = kInitialCode[pw.size() - 1];
        size_t element = kXorMatrix.size() - 1;
        for (auto it = pw.rbegin(); it != pw.rend(); ++it) {
            uint8_t c = *it;
            for (int bit = 0; bit < 7; ++bit, --element) {
                if (c & 0x40)
                    x.key ^= kXorMatrix[element];
                c = static_cast<uint8_t>(c << 1);
            }
        }
        // The verifier: the length and the characters, last first, through a 15-bit rotation.
        uint16_t v = 0;
        for (size_t i = pw.size() + 1; i-- > 0;) {
            const uint8_t c = i == 0 ? static_cast<uint8_t>(pw.size()) : pw[i - 1];
            v = static_cast<uint16_t>((((v & 0x4000) ? 1 : 0) | ((v << 1) & 0x7FFF)) ^ c);
        }
        x.verifier = v ^ 0xCE4B;
    }
    // The array: the password padded to 16 bytes, each combined with a key byte and rotated.
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t c = i < pw.size() ? pw[i] : i - pw.size() < kPad.size() ? kPad[i - pw.size()] : 0;
        const uint8_t k = (i & 1) ? static_cast<uint8_t>(x.key >> 8) : static_cast<uint8_t>(x.key & 0xFF);
        x.array[i] = rotateLeft(static_cast<uint8_t>(c ^ k), 2);
    }
    return x;
}

std::unique_ptr<RecordDecryptor> RecordDecryptor::open(std::span<const uint8_t> filePass, int biff,
                                                       std::u16string_view password)
{
    try {
        Reader r(filePass);
        if (biff < 8)
            return openXor(r, password);
        return openRc4(r, password);
    } catch (const biff::ShortRead&) {
        crypto::encryptionDamaged("the FILEPASS record is too short");
    }
}

void RecordDecryptor::decrypt(std::span<uint8_t> stream, size_t from)
{
    size_t pos = from;
    while (stream.size() >= 4 && pos <= stream.size() - 4) {
        const biff::ByteCursor header(stream);
        const uint16_t type = header.u16At(pos);
        const size_t length = header.u16At(pos + 2);
        const size_t data = pos + 4;
        const size_t end = std::min(stream.size(), data + length);
        size_t first = data;
        if (std::find(kPlainRecords.begin(), kPlainRecords.end(), type) != kPlainRecords.end())
            first = end;
        else if (type == kBoundSheet)
            first = std::min(end, data + 4);
        if (first < end)
            apply(stream.data() + first, end - first, first, length);
        pos = data + length;
    }
}

} // namespace cw::xls
