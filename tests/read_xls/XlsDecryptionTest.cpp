// Encrypted record streams: the XOR obfuscation's key material, FILEPASS records that are damaged
// or of unknown kinds, and encrypted streams that are cut short or hold flipped bytes.
#include "convert/read/WorkbookReader.h"
#include "convert/read/cfb/CompoundFile.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "convert/read/xls/XlsDecryption.h"
#include "convert/read/xls/XlsReader.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace cw;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes u32(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}; }
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes cut(Bytes b, size_t size)
{
    b.resize(size);
    return b;
}
Bytes record(uint16_t type, const Bytes& data) { return cat({u16(type), u16(static_cast<uint16_t>(data.size())), data}); }

// The record stream of an encrypted fixture.
Bytes fixtureStream(const char* name)
{
    const std::string path = test::testDataFile(QStringLiteral("encrypted/") + QString::fromLatin1(name)).toStdString();
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const cfb::CompoundFile cf(file);
    const cfb::Entry* stream = cf.find("Workbook");
    if (!stream)
        stream = cf.find("Book");
    return stream ? cf.readStream(*stream) : Bytes{};
}

// An RC4 CryptoAPI FILEPASS: the header fields given, a 16-byte salt and a 20-byte hash unless
// changed.
Bytes cryptoApi(uint32_t headerSize, uint32_t algorithm, uint32_t keyBits, uint32_t saltSize = 16, uint32_t hashSize = 20)
{
    const Bytes header = cat({u32(4), u32(0), u32(algorithm), u32(0x8004), u32(keyBits), u32(1), u32(0), u32(0)});
    return cat({u16(1), u16(4), u16(2), u32(4), u32(headerSize), header, u32(saltSize), Bytes(32, 0), u32(hashSize),
                Bytes(20, 0)});
}

} // namespace

TEST(XlsDecryption, XorObfuscationOfAKnownPassword)
{
    const xls::XorObfuscation x = xls::xorObfuscation(u"abc");
    EXPECT_EQ(x.key, 20810);
    EXPECT_EQ(x.verifier, 52250);
    const std::array<uint8_t, 16> expected = {0xAC, 0xCC, 0xA4, 0xAB, 0xD6, 0xBA, 0xC3, 0xBA,
                                              0xD6, 0xA3, 0x2B, 0x45, 0xD3, 0x79, 0x29, 0xBB};
    EXPECT_EQ(x.array, expected);
    // Characters past the fifteenth do not count.
    EXPECT_EQ(xls::xorObfuscation(u"VelvetSweatshop and more").array, xls::xorObfuscation(u"VelvetSweatshop").array);
}

// Damaged FILEPASS records and unknown kinds of encryption fail with a message, never a crash.
TEST(XlsDecryption, DamagedFilePassFailsClearly)
{
    const struct {
        const char* what;
        int biff;
        Bytes filePass;
        const char* expected;
    } cases[] = {
        {"empty", 8, {}, "damaged"},
        {"BIFF5, cut", 5, {1, 2}, "damaged"},
        {"XOR, cut", 8, cat({u16(0), u16(1)}), "damaged"},
        {"unknown method", 8, cat({u16(2), Bytes(60, 0)}), "cannot be opened"},
        {"unknown RC4 version", 8, cat({u16(1), u16(5), u16(5), Bytes(60, 0)}), "cannot be opened"},
        {"RC4, cut in the verifier", 8, cat({u16(1), u16(1), u16(1), Bytes(30, 0)}), "damaged"},
        {"CryptoAPI, header larger than the record", 8, cryptoApi(0xFFFFFFFF, 0x6801, 128), "damaged"},
        {"CryptoAPI, header too small", 8, cryptoApi(8, 0x6801, 128), "damaged"},
        {"CryptoAPI, AES", 8, cryptoApi(32, 0x660E, 128), "cannot be opened"},
        {"CryptoAPI, 256-bit key", 8, cryptoApi(32, 0x6801, 256), "damaged"},
        {"CryptoAPI, 41-bit key", 8, cryptoApi(32, 0x6801, 41), "damaged"},
        {"CryptoAPI, 32-bit key", 8, cryptoApi(32, 0x6801, 32), "damaged"},
        {"CryptoAPI, huge salt", 8, cryptoApi(32, 0x6801, 128, 0x10000), "damaged"},
        {"CryptoAPI, 32-byte hash", 8, cryptoApi(32, 0x6801, 128, 16, 32), "damaged"},
        {"CryptoAPI, cut in the salt", 8, cut(cryptoApi(32, 0x6801, 128), 52), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            xls::RecordDecryptor::open(c.filePass, c.biff, crypto::kExcelDefaultPassword);
            ADD_FAILURE() << "accepted";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // A well-formed record for another password is simply not opened.
    EXPECT_EQ(xls::RecordDecryptor::open(cryptoApi(32, 0x6801, 0), 8, crypto::kExcelDefaultPassword), nullptr);

    // A second FILEPASS would decrypt the rest twice.
    const xls::XorObfuscation x = xls::xorObfuscation(crypto::kExcelDefaultPassword);
    const Bytes filePass = record(0x002F, cat({u16(0), u16(x.key), u16(x.verifier)}));
    const Bytes twice = cat({record(0x0809, cat({u16(0x0600), u16(5), Bytes(12, 0)})), filePass, filePass});
    try {
        xls::readBiffStream(std::span<const uint8_t>(twice));
        ADD_FAILURE() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("encrypted twice"), std::string::npos) << e.what();
    }
}

// Encrypted streams cut short or with flipped bytes fail with ReadError or read what they can,
// whether decrypted in place or in a copy; a read-only buffer is left as it was.
TEST(XlsDecryption, DamagedEncryptedStreamsFailClearly)
{
    for (const char* name : {"rc4-default.xls", "cryptoapi-default.xls", "xor-default.xls", "xor95-default.xls"}) {
        SCOPED_TRACE(name);
        const Bytes stream = fixtureStream(name);
        ASSERT_GT(stream.size(), 400u);
        const Bytes untouched = stream;
        EXPECT_EQ(xls::readBiffStream(std::span<const uint8_t>(stream))->sheets.size(), 2u);
        EXPECT_EQ(stream, untouched);
        EXPECT_EQ(xls::readBiffStream(Bytes(stream))->sheets.size(), 2u);

        // Cuts in the BOF, in FILEPASS and in the encrypted globals.
        for (size_t cut : {size_t(10), size_t(30), stream.size() / 5, stream.size() / 2}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_THROW(xls::readBiffStream(std::span<const uint8_t>(part)), ReadError);
            EXPECT_THROW(xls::readBiffStream(Bytes(part)), ReadError);
        }
        for (size_t at = 24; at < stream.size(); at += stream.size() / 7) {
            SCOPED_TRACE("flipped at " + std::to_string(at));
            Bytes flipped = stream;
            flipped[at] ^= 0x5A;
            try {
                xls::readBiffStream(std::move(flipped));
            } catch (const ReadError&) {
            }
        }
    }
}

// Workbooks that Excel itself encrypted, with RC4 of both kinds, whose password is known: they
// decrypt with it into workbooks that read.
TEST(XlsDecryption, ExcelsOwnEncryptionDecrypts)
{
    CW_REQUIRE_CORPUS();
    const struct {
        const char* name;
        const char* text; // how the first shared string begins
    } cases[] = {
        {"edr__Test_git_issue_242_std_rc4_pwd_password.xls", "Password: password"}, // CryptoAPI
        {"poi__password.xls", "A ZIP bomb is a variant"},                           // MD5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::corpusFile(QString::fromLatin1(c.name)).toStdString();
        std::ifstream in(path, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const cfb::CompoundFile cf(file);
        const cfb::Entry* entry = cf.find("Workbook");
        ASSERT_NE(entry, nullptr);
        Bytes stream = cf.readStream(*entry);
        // FILEPASS follows the BOF.
        const size_t at = 4 + static_cast<size_t>(stream[2] | stream[3] << 8);
        ASSERT_EQ(stream[at], 0x2F);
        const size_t length = static_cast<size_t>(stream[at + 2] | stream[at + 3] << 8);
        const std::span<const uint8_t> filePass(stream.data() + at + 4, length);
        EXPECT_EQ(xls::RecordDecryptor::open(filePass, 8, crypto::kExcelDefaultPassword), nullptr);
        auto decryptor = xls::RecordDecryptor::open(filePass, 8, u"password");
        ASSERT_NE(decryptor, nullptr);
        decryptor->decrypt(stream, at + 4 + length);
        stream[at] = 0x77; // no longer encrypted: an unknown record the reader passes over
        std::shared_ptr<Workbook> book;
        ASSERT_NO_THROW(book = xls::readBiffStream(std::move(stream)));
        ASSERT_FALSE(book->sheets.empty());
        ASSERT_GT(book->strings.size(), 0u);
        EXPECT_EQ(std::string(book->strings.get(0)).rfind(c.text, 0), 0u) << book->strings.get(0);
    }
}
