/*
 * These tests read encrypted workbook fixtures through readWorkbook and check three outcomes.
 * Files under the default password open, and legacy ones match their unencrypted counterparts.
 * Files under any other password fail with FailureReason::PasswordProtected. Malformed encryption
 * descriptions given directly to crypto::decryptPackage throw ReadError. The helpers locate a
 * fixture, pick a number out of a sheet, and render a workbook as text so that two reads can be
 * compared as strings.
 */
#include "convert/read/WorkbookReader.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace cw;

namespace {

std::string fixture(const char* name)
{
    // Fixtures live under the encrypted/ subdirectory of the test data. The path is converted to
    // std::string because readWorkbook takes one.
    return test::testDataFile(QStringLiteral("encrypted/") + QString::fromLatin1(name)).toStdString();
}

// It scans all cells linearly and matches position and Number type together, so a Text cell at
// that place is treated as absent.
double numberAt(const Sheet& sheet, uint32_t row, uint32_t col)
{
    for (const Cell& c : sheet.cells) {
        if (c.row == row && c.col == col && c.type == CellType::Number)
            return c.number;
    }
    // The result -1 cannot be mistaken for the fixtures' expected 1200.5, so a missing cell fails
    // the comparison.
    return -1;
}

// Everything the reader took from a workbook that decryption could spoil: sheets, cells with their
// values, formulas and number formats, merges and column widths.
std::string dump(const Workbook& book)
{
    std::ostringstream out;
    for (const Sheet& sheet : book.sheets) {
        out << "sheet " << sheet.name << "\n";
        // The formula cursor moves forward with the cells and is never reset. This assumes
        // sheet.formulas is sorted by cell index. Each formula is examined once, and those whose
        // index matches no visited cell are passed over silently.
        size_t formula = 0;
        for (size_t i = 0; i < sheet.cells.size(); ++i) {
            const Cell& c = sheet.cells[i];
            out << c.row << "," << c.col << " type " << int(c.type) << " ";
            if (c.type == CellType::Text)
                out << '"' << book.strings.get(c.text) << '"';
            else
                out << c.number;
            // The number format is found through two indirections, cell style then numFmt. A wrong
            // style index after decryption therefore changes the dump as well.
            out << " format " << book.styles.numberFormats[book.styles.cellStyles[c.style].numFmt];
            for (; formula < sheet.formulas.size() && sheet.formulas[formula].cell <= i; ++formula) {
                if (sheet.formulas[formula].cell == i)
                    out << " =" << book.formulaTexts.get(sheet.formulas[formula].text);
            }
            out << "\n";
        }
        for (const CellRange& m : sheet.merges)
            out << "merge " << m.firstRow << "," << m.firstCol << ":" << m.lastRow << "," << m.lastCol << "\n";
        for (const ColumnInfo& col : sheet.columns)
            out << "columns " << col.first << "-" << col.last << " " << col.widthPt << "\n";
    }
    return out.str();
}

} // namespace

// Encrypted with Excel's default password: opened as Excel opens them, without asking.
TEST(EncryptedWorkbook, DefaultPasswordOpens)
{
    // Both package-encrypted .xlsx forms and every legacy .xls scheme are tried under the default
    // password.
    for (const char* name : {"agile-default.xlsx", "standard-default.xlsx", "rc4-default.xls", "cryptoapi-default.xls",
                             "cryptoapi40-default.xls", "xor-default.xls", "xor95-default.xls"}) {
        SCOPED_TRACE(name);
        std::shared_ptr<Workbook> book;
        // EXPECT_NO_THROW rather than ASSERT keeps the loop going, so one failing scheme does not
        // hide the others.
        EXPECT_NO_THROW(book = readWorkbook(fixture(name)));
        // A null book or a wrong sheet count is reported once and skipped, so sheets[1] below is
        // never read out of range.
        if (!book || book->sheets.size() != 2) {
            ADD_FAILURE() << "not opened with its two sheets";
            continue;
        }
        EXPECT_EQ(book->sheets[0].name, "Accounts");
        EXPECT_EQ(book->sheets[1].name, "Notes");
        EXPECT_DOUBLE_EQ(numberAt(book->sheets[0], 1, 1), 1200.5);
    }
}

// A legacy workbook decrypts to exactly what its unencrypted original holds, in every scheme: the
// fixtures span several RC4 blocks, and records cross block boundaries.
TEST(EncryptedWorkbook, LegacyWorkbookDecryptsCompletely)
{
    // Each encrypted file is paired with its unencrypted twin. xor95 has its own twin, the others
    // share plain.xls.
    const struct {
        const char* encrypted;
        const char* plain;
    } cases[] = {
        {"rc4-default.xls", "plain.xls"},       {"cryptoapi-default.xls", "plain.xls"},
        {"cryptoapi40-default.xls", "plain.xls"}, {"xor-default.xls", "plain.xls"},
        {"xor95-default.xls", "plain95.xls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encrypted);
        // The expected dump comes from the plain file, read without any decryption.
        const std::string expected = dump(*readWorkbook(fixture(c.plain)));
        std::shared_ptr<Workbook> book;
        EXPECT_NO_THROW(book = readWorkbook(fixture(c.encrypted)));
        if (book) {
            EXPECT_EQ(dump(*book), expected);
        }
    }
    // This guards the fixture itself: without the formula in plain.xls, the comparisons above
    // would not cover formula text.
    EXPECT_NE(dump(*readWorkbook(fixture("plain.xls"))).find("=SUM(B2:B3)"), std::string::npos);
}

// Encrypted with a password of the user's: refused with a message that says so.
TEST(EncryptedWorkbook, UserPasswordIsReported)
{
    for (const char* name : {"agile-secret.xlsx", "standard-secret.xlsx", "rc4-secret.xls", "cryptoapi-secret.xls",
                             "xor-secret.xls", "xor95-secret.xls"}) {
        SCOPED_TRACE(name);
        // A ReadError with another reason fails the EXPECT_EQ. Any other exception type escapes
        // the loop and fails the test.
        try {
            readWorkbook(fixture(name));
            ADD_FAILURE() << "opened without the password";
        } catch (const ReadError& e) {
            EXPECT_EQ(e.reason(), FailureReason::PasswordProtected) << e.what();
        }
    }
}

// Real workbooks whose password is "password": still refused, not decrypted into nonsense.
TEST(EncryptedWorkbook, CorpusPasswordsAreReported)
{
    CW_REQUIRE_CORPUS();
    for (const char* name : {"edr__Test_git_issue_242_std_rc4_pwd_password.xls", "poi__password.xls"}) {
        SCOPED_TRACE(name);
        try {
            readWorkbook(test::corpusFile(QString::fromLatin1(name)).toStdString());
            ADD_FAILURE() << "opened without the password";
        } catch (const ReadError& e) {
            // The one place the words themselves are checked: the user reads this sentence.
            EXPECT_EQ(e.reason(), FailureReason::PasswordProtected);
            EXPECT_EQ(std::string(e.what()), "the workbook is password-protected");
        }
    }
}

// Damaged encryption descriptions fail clearly instead of crashing or hanging.
TEST(EncryptedWorkbook, DamagedDescriptionsFailClearly)
{
    // Only the description varies between cases; the package is a fixed 64 zero bytes.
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
        // Each info begins with two 16-bit little-endian numbers. The labels tie 4,4 to the agile
        // form and 3,2 to the standard one.
        EXPECT_THROW(crypto::decryptPackage(c.info, package, crypto::kExcelDefaultPassword), ReadError);
    }
    // The first eight spaces hold room for the binary prefix. Only the first four are overwritten
    // below; the other four stay spaces before the XML.
    std::string spin = "        <encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
                       "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
                       "<keyData saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
                       "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"AAAAAAAAAAAAAAAAAAAAAA==\"/>"
                       "<keyEncryptors><keyEncryptor uri=\"x\"><p:encryptedKey spinCount=\"4000000000\" saltSize=\"16\" "
                       "blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                       "hashAlgorithm=\"SHA512\" saltValue=\"AAAAAAAAAAAAAAAAAAAAAA==\" encryptedVerifierHashInput=\"\" "
                       "encryptedVerifierHashValue=\"\" encryptedKeyValue=\"\"/></keyEncryptor></keyEncryptors></encryption>";
    std::vector<unsigned char> info(spin.begin(), spin.end());
    // Writes the two version numbers 4 and 4, as in the "agile, not XML" case.
    info[0] = 4, info[1] = 0, info[2] = 4, info[3] = 0;
    try {
        crypto::decryptPackage(info, package, crypto::kExcelDefaultPassword);
        ADD_FAILURE() << "a spin count of four billion must be refused";
    } catch (const ReadError& e) {
        // Matching "spin count" in the message shows the refusal came from the iteration limit,
        // not from the empty key fields that follow.
        EXPECT_NE(std::string(e.what()).find("spin count"), std::string::npos) << e.what();
    }
}
