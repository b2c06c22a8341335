#include "convert/read/crypto/OfficeCrypto.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/biff/ByteCursor.h"
#include "convert/read/crypto/CryptoBytes.h"

#include "core/base/Crypto.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace cw::crypto {

namespace {

using Bytes = std::vector<unsigned char>;

// Far above what Excel writes (100,000): a larger count would only make opening hang.
constexpr uint32_t kMaxSpinCount = 10'000'000;
constexpr size_t kSegment = 4096;

[[noreturn]] void damaged(const std::string& what)
{
    encryptionDamaged(what);
}

[[noreturn]] void unsupported(const std::string& what)
{
    encryptionUnsupported(what);
}

uint32_t le32(const Bytes& b, size_t at)
{
    try {
        return biff::ByteCursor(b).u32At(at);
    } catch (const biff::ShortRead&) {
        damaged("it ends early");
    }
}

uint64_t le64(const Bytes& b, size_t at)
{
    return uint64_t(le32(b, at)) | uint64_t(le32(b, at + 4)) << 32;
}

Bytes concat(const Bytes& a, const Bytes& b)
{
    Bytes out(a);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}


// A hash of the scheme's choice; a hash the platform lacks makes the workbook one that cannot be opened.
class SchemeHash {
public:
    explicit SchemeHash(HashKind kind) : m_hasher(make(kind)) {}
    size_t size() const { return m_hasher->size(); }
    Bytes operator()(const Bytes& data) const { return hash({data}); }
    // h = hash(salt + password), then spinCount times h = hash(iterator + h).
    Bytes passwordHash(const Bytes& salt, std::u16string_view password, uint32_t spinCount) const
    {
        Bytes h = hash({salt, utf16leBytes(password)});
        std::array<unsigned char, 4> iterator{};
        for (uint32_t i = 0; i < spinCount; ++i) {
            iterator = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i >> 16),
                        static_cast<unsigned char>(i >> 24)};
            guarded([&] { m_hasher->hashInto({iterator, h}, h.data()); });
        }
        return h;
    }

private:
    template <class Work>
    static void guarded(const Work& work)
    {
        try {
            work();
        } catch (const std::runtime_error&) {
            throw ReadError(FailureReason::Unsupported, "the workbook is encrypted and the hash it needs is not available");
        }
    }
    static std::unique_ptr<Hasher> make(HashKind kind)
    {
        std::unique_ptr<Hasher> hasher;
        guarded([&] { hasher = std::make_unique<Hasher>(kind); });
        return hasher;
    }
    Bytes hash(std::initializer_list<std::span<const uint8_t>> parts) const
    {
        Bytes out;
        guarded([&] { out = (*m_hasher)(parts); });
        return out;
    }

    std::unique_ptr<Hasher> m_hasher;
};

// Decrypts whole blocks without padding: CBC from iv, or ECB when cbc is false.
void decrypt(const Bytes& key, const unsigned char* iv, bool cbc, const unsigned char* in, size_t size, unsigned char* out)
{
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        unsupported("an AES key of " + std::to_string(key.size() * 8) + " bits");
    if (!aesDecrypt(key, cbc ? iv : nullptr, in, size, out))
        damaged("a block does not decrypt");
}

Bytes decrypt(const Bytes& key, const Bytes& iv, bool cbc, const Bytes& data)
{
    if (data.empty() || data.size() % 16 != 0)
        damaged("an encrypted value is not a whole number of blocks");
    Bytes out(data.size());
    decrypt(key, iv.data(), cbc, data.data(), data.size(), out.data());
    return out;
}

Bytes fit(Bytes data, size_t size, unsigned char filler)
{
    data.resize(size, filler);
    return data;
}

// ---- the standard scheme (AES in ECB mode, SHA-1) ----

std::optional<Bytes> decryptStandard(const Bytes& info, const Bytes& package, std::u16string_view password)
{
    const uint32_t headerSize = le32(info, 8);
    const size_t header = 12;
    if (headerSize < 32 || header + headerSize > info.size())
        damaged("the header has a wrong size");
    const uint32_t algorithm = le32(info, header + 8);
    const uint32_t hashAlgorithm = le32(info, header + 12);
    const uint32_t keyBits = le32(info, header + 16);
    if (algorithm != 0x660E && algorithm != 0x660F && algorithm != 0x6610)
        unsupported("the cipher " + std::to_string(algorithm));
    if (hashAlgorithm != 0 && hashAlgorithm != 0x8004)
        unsupported("the hash " + std::to_string(hashAlgorithm));
    const size_t verifier = header + headerSize;
    const uint32_t saltSize = le32(info, verifier);
    if (saltSize != 16 || verifier + 4 + 16 + 16 + 4 + 32 > info.size())
        damaged("the verifier has a wrong size");
    const Bytes salt(info.begin() + verifier + 4, info.begin() + verifier + 20);
    const Bytes encryptedVerifier(info.begin() + verifier + 20, info.begin() + verifier + 36);
    const uint32_t verifierHashSize = le32(info, verifier + 36);
    const Bytes encryptedVerifierHash(info.begin() + verifier + 40, info.begin() + verifier + 72);

    const SchemeHash sha1(HashKind::Sha1);
    const Bytes h = sha1(concat(sha1.passwordHash(salt, password, 50000), le32Bytes(0)));
    Bytes x1(64, 0x36), x2(64, 0x5C);
    for (size_t i = 0; i < h.size(); ++i) {
        x1[i] ^= h[i];
        x2[i] ^= h[i];
    }
    const Bytes key = fit(concat(sha1(x1), sha1(x2)), keyBits / 8, 0);

    const Bytes plainVerifier = decrypt(key, {}, false, encryptedVerifier);
    const Bytes verifierHash = decrypt(key, {}, false, encryptedVerifierHash);
    if (verifierHashSize > verifierHash.size())
        damaged("the verifier hash has a wrong size");
    const Bytes expected = sha1(plainVerifier);
    if (!std::equal(expected.begin(), expected.begin() + std::min<size_t>(verifierHashSize, expected.size()), verifierHash.begin()))
        return std::nullopt;

    if (package.size() < 8)
        damaged("the package ends early");
    const uint64_t size = le64(package, 0);
    const size_t encrypted = (package.size() - 8) / 16 * 16;
    if (size > encrypted)
        damaged("the package is shorter than it says");
    Bytes out(encrypted);
    if (encrypted > 0)
        decrypt(key, nullptr, false, package.data() + 8, encrypted, out.data());
    out.resize(size);
    return out;
}

// ---- the agile scheme (XML description, CBC, any SHA) ----

struct AgileParameters {
    XML_Parser parser = nullptr;
    std::map<std::string, std::string> keyData;
    std::map<std::string, std::string> passwordKey;
    bool hasPasswordKey = false;
};

void XMLCALL agileStart(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* p = static_cast<AgileParameters*>(user);
    std::string element(name);
    const size_t sep = element.rfind('|');
    const std::string ns = sep == std::string::npos ? "" : element.substr(0, sep);
    const std::string local = sep == std::string::npos ? element : element.substr(sep + 1);
    std::map<std::string, std::string>* target = nullptr;
    if (local == "keyData" && ns == "http://schemas.microsoft.com/office/2006/encryption")
        target = &p->keyData;
    else if (local == "encryptedKey" && ns == "http://schemas.microsoft.com/office/2006/keyEncryptor/password") {
        target = &p->passwordKey;
        p->hasPasswordKey = true;
    }
    if (!target)
        return;
    for (size_t i = 0; attributes[i]; i += 2)
        (*target)[attributes[i]] = attributes[i + 1];
}

// A description that declares entities is refused: no expansion tricks.
void XMLCALL refuseEntity(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*)
{
    XML_StopParser(static_cast<AgileParameters*>(user)->parser, XML_FALSE);
}

Bytes base64(const std::string& text)
{
    std::optional<Bytes> bytes = base64Decode(text);
    if (!bytes)
        damaged("a value is not base64");
    return std::move(*bytes);
}

const std::string& attribute(const std::map<std::string, std::string>& map, const char* name)
{
    const auto it = map.find(name);
    if (it == map.end())
        damaged(std::string("the attribute ") + name + " is missing");
    return it->second;
}

uint32_t number(const std::map<std::string, std::string>& map, const char* name)
{
    const std::string& text = attribute(map, name);
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || (v = v * 10 + static_cast<uint64_t>(c - '0')) > UINT32_MAX)
            damaged(std::string("the attribute ") + name + " is no number");
    }
    return static_cast<uint32_t>(v);
}

HashKind hashNamed(const std::string& name)
{
    if (name == "SHA1" || name == "SHA-1")
        return HashKind::Sha1;
    if (name == "SHA256")
        return HashKind::Sha256;
    if (name == "SHA384")
        return HashKind::Sha384;
    if (name == "SHA512")
        return HashKind::Sha512;
    unsupported("the hash " + name);
}

std::optional<Bytes> decryptAgile(const Bytes& info, const Bytes& package, std::u16string_view password)
{
    AgileParameters p;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, '|'), XML_ParserFree);
    p.parser = parser.get();
    XML_SetUserData(parser.get(), &p);
    XML_SetStartElementHandler(parser.get(), agileStart);
    XML_SetEntityDeclHandler(parser.get(), refuseEntity);
    if (XML_Parse(parser.get(), reinterpret_cast<const char*>(info.data() + 8), static_cast<int>(info.size() - 8), XML_TRUE) != XML_STATUS_OK)
        damaged("its description is not well-formed");
    if (p.keyData.empty())
        damaged("the key data are missing");
    if (!p.hasPasswordKey)
        unsupported("a certificate instead of a password");
    for (const auto* map : {&p.keyData, &p.passwordKey}) {
        if (attribute(*map, "cipherAlgorithm") != "AES")
            unsupported("the cipher " + attribute(*map, "cipherAlgorithm"));
        if (attribute(*map, "cipherChaining") != "ChainingModeCBC")
            unsupported("the chaining mode " + attribute(*map, "cipherChaining"));
    }
    const SchemeHash keyHash(hashNamed(attribute(p.passwordKey, "hashAlgorithm")));
    const SchemeHash dataHash(hashNamed(attribute(p.keyData, "hashAlgorithm")));
    const uint32_t spinCount = number(p.passwordKey, "spinCount");
    if (spinCount > kMaxSpinCount)
        damaged("its spin count of " + std::to_string(spinCount) + " exceeds the limit of " + std::to_string(kMaxSpinCount));
    const size_t keyBytes = number(p.passwordKey, "keyBits") / 8;
    const size_t blockSize = number(p.passwordKey, "blockSize");
    const size_t dataBlockSize = number(p.keyData, "blockSize");
    if (blockSize != 16 || dataBlockSize != 16)
        damaged("its block size is not that of AES");
    const Bytes passwordSalt = base64(attribute(p.passwordKey, "saltValue"));
    const Bytes keySalt = base64(attribute(p.keyData, "saltValue"));

    const Bytes h = keyHash.passwordHash(passwordSalt, password, spinCount);
    const auto derive = [&](std::initializer_list<unsigned char> block) {
        return fit(keyHash(concat(h, Bytes(block))), keyBytes, 0x36);
    };
    const Bytes iv = fit(passwordSalt, blockSize, 0x36);
    const Bytes verifierInput = decrypt(derive({0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79}), iv, true,
                                        base64(attribute(p.passwordKey, "encryptedVerifierHashInput")));
    const Bytes verifierHash = decrypt(derive({0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e}), iv, true,
                                       base64(attribute(p.passwordKey, "encryptedVerifierHashValue")));
    const size_t saltSize = number(p.passwordKey, "saltSize");
    if (saltSize > verifierInput.size() || verifierHash.size() < keyHash.size())
        damaged("the verifier has a wrong size");
    const Bytes expected = keyHash(Bytes(verifierInput.begin(), verifierInput.begin() + saltSize));
    if (!std::equal(expected.begin(), expected.end(), verifierHash.begin()))
        return std::nullopt;
    const Bytes secret = fit(decrypt(derive({0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6}), iv, true,
                                     base64(attribute(p.passwordKey, "encryptedKeyValue"))),
                             number(p.keyData, "keyBits") / 8, 0);

    if (package.size() < 8)
        damaged("the package ends early");
    const uint64_t size = le64(package, 0);
    const size_t encrypted = package.size() - 8;
    if (size > encrypted)
        damaged("the package is shorter than it says");
    Bytes out(encrypted);
    for (size_t offset = 0, index = 0; offset < encrypted; offset += kSegment, ++index) {
        const size_t length = std::min(kSegment, encrypted - offset) / 16 * 16;
        if (length == 0)
            break;
        const Bytes segmentIv = fit(dataHash(concat(keySalt, le32Bytes(static_cast<uint32_t>(index)))), dataBlockSize, 0x36);
        decrypt(secret, segmentIv.data(), true, package.data() + 8 + offset, length, out.data() + offset);
    }
    out.resize(size);
    return out;
}

} // namespace

std::optional<std::vector<unsigned char>> decryptPackage(const std::vector<unsigned char>& info,
                                                         const std::vector<unsigned char>& package,
                                                         std::u16string_view password)
{
    if (info.size() < 8)
        damaged("it is too short");
    const unsigned major = info[0] | unsigned(info[1]) << 8;
    const unsigned minor = info[2] | unsigned(info[3]) << 8;
    if (major == 4 && minor == 4)
        return decryptAgile(info, package, password);
    if ((major == 2 || major == 3 || major == 4) && minor == 2)
        return decryptStandard(info, package, password);
    if ((major == 3 || major == 4) && minor == 3)
        unsupported("an extensible encryption scheme");
    damaged("its version " + std::to_string(major) + "." + std::to_string(minor) + " is unknown");
}

} // namespace cw::crypto
