#include "convert/read/WorkbookReader.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

using namespace cw;

namespace {

std::string fixture(const char* name)
{
    return test::testDataFile(QStringLiteral("encrypted/") + QString::fromLatin1(name)).toStdString();
}

double numberAt(const Sheet& sheet, uint32_t row, uint32_t col)
{
    for (const Cell& c : sheet.cells) {
        if (c.row == row && c.col == col && c.type == CellType::Number)
            return c.number;
    }
    return -1;
}

} // namespace

// Encrypted with Excel's default password: opened as Excel opens them, without asking.
TEST(EncryptedWorkbook, DefaultPasswordOpens)
{
    for (const char* name : {"agile-default.xlsx", "standard-default.xlsx"}) {
        SCOPED_TRACE(name);
        std::shared_ptr<Workbook> book;
        ASSERT_NO_THROW(book = readWorkbook(fixture(name)));
        ASSERT_EQ(book->sheets.size(), 2u);
        EXPECT_EQ(book->sheets[0].name, "Accounts");
        EXPECT_EQ(book->sheets[1].name, "Notes");
        EXPECT_DOUBLE_EQ(numberAt(book->sheets[0], 1, 1), 1200.5);
    }
}

// Encrypted with a password of the user's: refused with a message that says so.
TEST(EncryptedWorkbook, UserPasswordIsReported)
{
    for (const char* name : {"agile-secret.xlsx", "standard-secret.xlsx", "rc4-secret.xls"}) {
        SCOPED_TRACE(name);
        try {
            readWorkbook(fixture(name));
            ADD_FAILURE() << "opened without the password";
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find("password-protected"), std::string::npos) << e.what();
        }
    }
}

// Damaged encryption descriptions fail clearly instead of crashing or hanging.
TEST(EncryptedWorkbook, DamagedDescriptionsFailClearly)
{
    const std::vector<unsigned char> package(64, 0);
    const struct {
        const char* what;
        std::vector<unsigned char> info;
    } cases[] = {
        {"too short", {4, 0}},
        {"unknown version", {9, 0, 9, 0, 0, 0, 0, 0}},
        {"agile, not XML", {4, 0, 4, 0, 0x40, 0, 0, 0, '<', 'x'}},
        {"standard, header cut", {3, 0, 2, 0, 0x24, 0, 0, 0, 0xff, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(crypto::decryptPackage(c.info, package, crypto::kExcelDefaultPassword), ReadError);
    }
    std::string spin = "        <encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
                       "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
                       "<keyData saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
                       "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"AAAAAAAAAAAAAAAAAAAAAA==\"/>"
                       "<keyEncryptors><keyEncryptor uri=\"x\"><p:encryptedKey spinCount=\"4000000000\" saltSize=\"16\" "
                       "blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                       "hashAlgorithm=\"SHA512\" saltValue=\"AAAAAAAAAAAAAAAAAAAAAA==\" encryptedVerifierHashInput=\"\" "
                       "encryptedVerifierHashValue=\"\" encryptedKeyValue=\"\"/></keyEncryptor></keyEncryptors></encryption>";
    std::vector<unsigned char> info(spin.begin(), spin.end());
    info[0] = 4, info[1] = 0, info[2] = 4, info[3] = 0;
    try {
        crypto::decryptPackage(info, package, crypto::kExcelDefaultPassword);
        ADD_FAILURE() << "a spin count of four billion must be refused";
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("spin count"), std::string::npos) << e.what();
    }
}
