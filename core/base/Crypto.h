// The digests and the cipher that encrypted workbooks and protection keys need, and base64. The
// platform's own library does the work: libcrypto on Linux, the Windows cryptography API (BCrypt)
// in the Windows build, which then carries no OpenSSL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

enum class HashKind : uint8_t { Md5, Sha1, Sha256, Sha384, Sha512 };

// A hash function, ready to hash many times over (a password hash spins it 100,000 times).
// Throws std::runtime_error when the platform cannot provide it.
class Hasher {
public:
    explicit Hasher(HashKind kind);
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    size_t size() const { return m_size; }
    // The digest of the parts one after another.
    std::vector<uint8_t> operator()(std::initializer_list<std::span<const uint8_t>> parts) const;
    // The same into out, which holds size() bytes.
    void hashInto(std::initializer_list<std::span<const uint8_t>> parts, uint8_t* out) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    size_t m_size = 0;
};

// Decrypts size bytes (whole 16-byte blocks) of in into out with AES, without padding: in CBC
// mode from iv when iv is given, in ECB mode otherwise. The key has 16, 24 or 32 bytes. False when
// the key or the length does not fit.
bool aesDecrypt(std::span<const uint8_t> key, const uint8_t* iv, const uint8_t* in, size_t size, uint8_t* out);

// Base64 (the standard alphabet, padded with '=').
std::string base64Encode(std::span<const uint8_t> bytes);
// The bytes of base64 text, or nothing when it is not base64. White space is skipped.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

} // namespace cw
