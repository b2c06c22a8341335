#include "core/base/Crypto.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace cw {

namespace {

size_t digestSize(HashKind kind)
{
    switch (kind) {
    case HashKind::Md5: return 16;
    case HashKind::Sha1: return 20;
    case HashKind::Sha256: return 32;
    case HashKind::Sha384: return 48;
    case HashKind::Sha512: return 64;
    }
    return 0;
}

[[noreturn]] void unavailable(const char* what)
{
    throw std::runtime_error(std::string("the cryptography library cannot provide ") + what);
}

} // namespace

#ifdef _WIN32

namespace {

const wchar_t* algorithmName(HashKind kind)
{
    switch (kind) {
    case HashKind::Md5: return BCRYPT_MD5_ALGORITHM;
    case HashKind::Sha1: return BCRYPT_SHA1_ALGORITHM;
    case HashKind::Sha256: return BCRYPT_SHA256_ALGORITHM;
    case HashKind::Sha384: return BCRYPT_SHA384_ALGORITHM;
    case HashKind::Sha512: return BCRYPT_SHA512_ALGORITHM;
    }
    return BCRYPT_SHA1_ALGORITHM;
}

bool ok(NTSTATUS status)
{
    return status >= 0;
}

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    explicit Algorithm(const wchar_t* name)
    {
        if (!ok(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0)))
            handle = nullptr;
    }
    ~Algorithm()
    {
        if (handle)
            BCryptCloseAlgorithmProvider(handle, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
};

} // namespace

struct Hasher::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ~State()
    {
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Hasher::Hasher(HashKind kind) : m_state(std::make_unique<State>()), m_size(digestSize(kind))
{
    if (!ok(BCryptOpenAlgorithmProvider(&m_state->algorithm, algorithmName(kind), nullptr, 0))) {
        m_state->algorithm = nullptr;
        unavailable("a hash the workbook needs");
    }
}

void Hasher::hashInto(std::initializer_list<std::span<const uint8_t>> parts, uint8_t* out) const
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool good = ok(BCryptCreateHash(m_state->algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    for (const auto& part : parts) {
        if (good && !part.empty())
            good = ok(BCryptHashData(hash, const_cast<PUCHAR>(part.data()), static_cast<ULONG>(part.size()), 0));
    }
    good = good && ok(BCryptFinishHash(hash, out, static_cast<ULONG>(m_size), 0));
    if (hash)
        BCryptDestroyHash(hash);
    if (!good)
        unavailable("a hash the workbook needs");
}

bool aesDecrypt(std::span<const uint8_t> key, const uint8_t* iv, const uint8_t* in, size_t size, uint8_t* out)
{
    if ((key.size() != 16 && key.size() != 24 && key.size() != 32) || size % 16 != 0 || size > ULONG_MAX)
        return false;
    if (size == 0)
        return true;
    Algorithm aes(BCRYPT_AES_ALGORITHM);
    const wchar_t* mode = iv ? BCRYPT_CHAIN_MODE_CBC : BCRYPT_CHAIN_MODE_ECB;
    if (!aes.handle
        || !ok(BCryptSetProperty(aes.handle, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                                 static_cast<ULONG>((std::wcslen(mode) + 1) * sizeof(wchar_t)), 0)))
        return false;
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!ok(BCryptGenerateSymmetricKey(aes.handle, &handle, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                       static_cast<ULONG>(key.size()), 0)))
        return false;
    uint8_t chain[16] = {};
    if (iv)
        std::memcpy(chain, iv, sizeof chain);
    ULONG written = 0;
    const bool good = ok(BCryptDecrypt(handle, const_cast<PUCHAR>(in), static_cast<ULONG>(size), nullptr, iv ? chain : nullptr,
                                       iv ? sizeof chain : 0, out, static_cast<ULONG>(size), &written, 0))
                      && written == size;
    BCryptDestroyKey(handle);
    return good;
}

#else

namespace {

const EVP_MD* digestOf(HashKind kind)
{
    switch (kind) {
    case HashKind::Md5: return EVP_md5();
    case HashKind::Sha1: return EVP_sha1();
    case HashKind::Sha256: return EVP_sha256();
    case HashKind::Sha384: return EVP_sha384();
    case HashKind::Sha512: return EVP_sha512();
    }
    return nullptr;
}

const EVP_CIPHER* aesCipher(size_t keyBytes, bool cbc)
{
    switch (keyBytes) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
    }
}

} // namespace

struct Hasher::State {
    const EVP_MD* md = nullptr;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Hasher::Hasher(HashKind kind) : m_state(std::make_unique<State>()), m_size(digestSize(kind))
{
    m_state->md = digestOf(kind);
    if (!m_state->md || !m_state->context)
        unavailable("a hash the workbook needs");
}

void Hasher::hashInto(std::initializer_list<std::span<const uint8_t>> parts, uint8_t* out) const
{
    EVP_MD_CTX* context = m_state->context.get();
    bool good = EVP_DigestInit_ex(context, m_state->md, nullptr) == 1;
    for (const auto& part : parts)
        good = good && EVP_DigestUpdate(context, part.data(), part.size()) == 1;
    unsigned int length = 0;
    if (!good || EVP_DigestFinal_ex(context, out, &length) != 1 || length != m_size)
        unavailable("a hash the workbook needs");
}

bool aesDecrypt(std::span<const uint8_t> key, const uint8_t* iv, const uint8_t* in, size_t size, uint8_t* out)
{
    const EVP_CIPHER* cipher = aesCipher(key.size(), iv != nullptr);
    if (!cipher || size % 16 != 0 || size > static_cast<size_t>(INT32_MAX))
        return false;
    if (size == 0)
        return true;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    return context && EVP_DecryptInit_ex(context.get(), cipher, nullptr, key.data(), iv) == 1
           && EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1
           && EVP_DecryptUpdate(context.get(), out, &length, in, static_cast<int>(size)) == 1
           && EVP_DecryptFinal_ex(context.get(), out + length, &tail) == 1;
}

#endif

Hasher::~Hasher() = default;

std::vector<uint8_t> Hasher::operator()(std::initializer_list<std::span<const uint8_t>> parts) const
{
    std::vector<uint8_t> out(m_size);
    hashInto(parts, out.data());
    return out;
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string base64Encode(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (n > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (n > 2)
            group |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text)
{
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            digits += c;
    }
    if (digits.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=')
        ++padding;
    std::vector<uint8_t> out;
    out.reserve(digits.size() / 4 * 3);
    for (size_t i = 0; i < digits.size(); i += 4) {
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const bool pad = i + k >= digits.size() - padding;
            const int v = pad ? 0 : sextet(digits[i + k]);
            if (v < 0)
                return std::nullopt;
            group = group << 6 | static_cast<uint32_t>(v);
        }
        out.push_back(static_cast<uint8_t>(group >> 16));
        out.push_back(static_cast<uint8_t>(group >> 8));
        out.push_back(static_cast<uint8_t>(group));
    }
    out.erase(out.end() - static_cast<std::ptrdiff_t>(std::min(padding, out.size())), out.end());
    return out;
}

} // namespace cw
