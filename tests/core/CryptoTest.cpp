// The cryptography seam against published test vectors: every hash and both AES modes the
// decryption needs, so that the Windows build's BCrypt and Linux's libcrypto give the same bytes.
#include "core/base/Crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cw;

namespace {

std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace

TEST(Crypto, HashesGiveTheStandardDigests)
{
    struct Case {
        HashKind kind;
        const char* abc;
    };
    const Case cases[] = {
        {HashKind::Md5, "900150983cd24fb0d6963f7d28e17f72"},
        {HashKind::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HashKind::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {HashKind::Sha384, "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {HashKind::Sha512, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
                           "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    const std::vector<uint8_t> a = bytesOf("a"), bc = bytesOf("bc"), empty;
    for (const Case& c : cases) {
        const Hasher hash(c.kind);
        EXPECT_EQ(hash.size(), fromHex(c.abc).size());
        // Parts hash as one text, empty parts included; the hasher serves again and again.
        EXPECT_EQ(hash({a, empty, bc}), fromHex(c.abc));
        EXPECT_EQ(hash({bytesOf("abc")}), fromHex(c.abc));
        // Hashing into the buffer that holds an input (the password spin does).
        std::vector<uint8_t> h(hash.size(), 0x61);
        std::vector<uint8_t> expected = hash({h});
        hash.hashInto({h}, h.data());
        EXPECT_EQ(h, expected);
    }
}

TEST(Crypto, AesDecryptsEcbAndCbcWithoutPadding)
{
    // The block cipher examples of the AES standard, one per key size.
    const std::string plain = "00112233445566778899aabbccddeeff";
    const struct {
        const char* key;
        const char* cipher;
    } blocks[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& b : blocks) {
        std::vector<uint8_t> out(16);
        ASSERT_TRUE(aesDecrypt(fromHex(b.key), nullptr, fromHex(b.cipher).data(), 16, out.data())) << b.key;
        EXPECT_EQ(out, fromHex(plain)) << b.key;
    }
    // CBC, two blocks (the modes' recommendation, AES-128 example).
    const std::vector<uint8_t> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::vector<uint8_t> iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const std::vector<uint8_t> cipher = fromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    std::vector<uint8_t> out(32);
    ASSERT_TRUE(aesDecrypt(key, iv.data(), cipher.data(), cipher.size(), out.data()));
    EXPECT_EQ(out, fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"));
    // A key of a wrong size or a part of a block is refused, not guessed at.
    EXPECT_FALSE(aesDecrypt(fromHex("0001020304"), nullptr, cipher.data(), 16, out.data()));
    EXPECT_FALSE(aesDecrypt(key, nullptr, cipher.data(), 15, out.data()));
}

TEST(Crypto, Base64RoundTripsAndRefusesWhatIsNotBase64)
{
    const struct {
        const char* text;
        const char* base64;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(bytesOf(c.text)), c.base64);
        EXPECT_EQ(base64Decode(c.base64), bytesOf(c.text)) << c.base64;
    }
    EXPECT_EQ(base64Decode("Zm9v\r\nYmFy"), bytesOf("foobar"));
    for (const char* wrong : {"Zm9", "Zm9v!A==", "Z===", "=Zm9"})
        EXPECT_FALSE(base64Decode(wrong).has_value()) << wrong;
}
