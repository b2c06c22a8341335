// A batch of damaged, hostile and unusual inputs among good workbooks: every good one converts,
// every bad one fails its own step with a message naming the file, and the process ends normally.
#include "convert/read/WorkbookReader.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace cw::test;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A copy of a zip package with one part replaced (deflated, or stored as is).
QByteArray replacePart(const QByteArray& package, const char* part, const QByteArray& content, bool stored = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    writeFile(path, package);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (!zip)
        return {};
    zip_source_t* source = zip_source_buffer(zip, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
    const zip_int64_t index = zip_file_add(zip, part, source, ZIP_FL_OVERWRITE);
    if (stored && index >= 0)
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    zip_close(zip);
    return readAll(path);
}

// A deflate stream of `repeat` copies of `piece` between `head` and `tail`, made cheaply: each
// piece is compressed once after a full flush, which makes its compressed form independent of what
// came before, so the same bytes can be repeated.
QByteArray repeatedDeflate(const QByteArray& head, const QByteArray& piece, int repeat, const QByteArray& tail)
{
    const auto compress = [](const QByteArray& text, int flush, z_stream& z) {
        QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(text.size())) + 64), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.truncate(out.size() - static_cast<qsizetype>(z.avail_out));
        return out;
    };
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray stream = compress(head, Z_FULL_FLUSH, z);
    const QByteArray once = compress(piece, Z_FULL_FLUSH, z);
    stream.reserve(stream.size() + once.size() * repeat + 1024);
    for (int i = 0; i < repeat; ++i)
        stream += once;
    stream += compress(tail, Z_FINISH, z);
    deflateEnd(&z);
    return stream;
}

// A copy of a zip package whose part `name` holds the given deflate stream, with the checksum and
// size its headers claim.
QByteArray withDeflatedPart(const QByteArray& package, const char* name, const QByteArray& deflated, uint32_t crc,
                            uint32_t size)
{
    // Added stored, then marked as deflated.
    QByteArray bytes = replacePart(package, name, deflated, true);
    const auto put16 = [&](qsizetype at, uint16_t v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8);
    };
    const auto put32 = [&](qsizetype at, uint32_t v) {
        put16(at, uint16_t(v & 0xFFFF));
        put16(at + 2, uint16_t(v >> 16));
    };
    const QByteArray part(name);
    for (qsizetype at = bytes.indexOf(part); at >= 0; at = bytes.indexOf(part, at + 1)) {
        // Local header: signature, method at +8, checksum at +14, size at +22, name at +30;
        // central header: signature, method at +10, checksum at +16, size at +24, name at +46.
        const qsizetype local = at - 30, central = at - 46;
        if (local >= 0 && bytes.mid(local, 4) == QByteArray("PK\x03\x04", 4)) {
            put16(local + 8, 8);
            put32(local + 14, crc);
            put32(local + 22, size);
        } else if (central >= 0 && bytes.mid(central, 4) == QByteArray("PK\x01\x02", 4)) {
            put16(central + 10, 8);
            put32(central + 16, crc);
            put32(central + 24, size);
        }
    }
    return bytes;
}

// A zip whose worksheet inflates to 2 GiB of spaces, stored in 2 MB, with headers that claim
// it holds `claimed` bytes.
QByteArray zipBomb(const QByteArray& package, uint32_t claimed)
{
    const QByteArray deflated = repeatedDeflate(
        "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>",
        QByteArray(1 << 20, ' '), 2048, "</sheetData></worksheet>");
    return withDeflatedPart(package, "xl/worksheets/sheet1.xml", deflated, 0, claimed);
}

} // namespace

TEST(DamagedInput, BatchOfBadFilesAmongGoodOnes)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in")), out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(in);
    QDir().mkpath(out);
    const QByteArray xlsx = readAll(testDataFile(QStringLiteral("encrypted/plain.xlsx")));
    const QByteArray xls = readAll(testDataFile(QStringLiteral("encrypted/plain.xls")));
    ASSERT_FALSE(xlsx.isEmpty());
    ASSERT_FALSE(xls.isEmpty());

    // Damaged copies are recovered as far as they hold, or fail when nothing is left to read.
    QStringList good, bad, damaged;
    const auto add = [&](QStringList& list, const QString& name, const QByteArray& bytes) {
        writeFile(in + QLatin1Char('/') + name, bytes);
        list << in + QLatin1Char('/') + name;
    };
    add(good, QStringLiteral("good.xlsx"), xlsx);
    add(good, QStringLiteral("good.xls"), xls);
    add(good, QStringLiteral("good-again.xlsx"), readAll(testDataFile(QStringLiteral("encrypted/agile-default.xlsx"))));

    // Half-copied files. (The last bytes of a compound file may be padding of its last sector, so
    // the .xls is cut where its streams are.)
    for (const double at : {0.0005, 0.1, 0.5, 0.9, 0.999})
        add(damaged, QStringLiteral("cut-%1.xlsx").arg(at), xlsx.left(static_cast<qsizetype>(xlsx.size() * at)));
    for (const double at : {0.0005, 0.1, 0.5, 0.9})
        add(damaged, QStringLiteral("cut-%1.xls").arg(at), xls.left(static_cast<qsizetype>(xls.size() * at)));
    // Bytes flipped in the worksheet's compressed data (the zip's checksum no longer matches).
    const qsizetype sheetHeader = xlsx.indexOf("xl/worksheets/sheet1.xml") - 30; // its local header
    ASSERT_TRUE(sheetHeader >= 0 && xlsx.mid(sheetHeader, 4) == QByteArray("PK\x03\x04", 4));
    const auto u16 = [&](qsizetype at) { return int(uint8_t(xlsx[at])) | int(uint8_t(xlsx[at + 1])) << 8; };
    const qsizetype sheetData = sheetHeader + 30 + u16(sheetHeader + 26) + u16(sheetHeader + 28);
    const qsizetype sheetSize = u16(sheetHeader + 18) | qsizetype(u16(sheetHeader + 20)) << 16;
    ASSERT_GT(sheetSize, 16);
    for (int seed = 1; seed <= 3; ++seed) {
        QByteArray flipped = xlsx;
        for (int k = 0; k < 3; ++k)
            flipped[sheetData + (seed * 7 + k * 5) % sheetSize] ^= 0x5A;
        add(damaged, QStringLiteral("flipped-%1.xlsx").arg(seed), flipped);
    }
    add(bad, QStringLiteral("empty.xlsx"), QByteArray());
    add(damaged, QStringLiteral("empty-sheet-part.xlsx"), replacePart(xlsx, "xl/worksheets/sheet1.xml", QByteArray()));
    add(damaged, QStringLiteral("empty-workbook-part.xlsx"), replacePart(xlsx, "xl/workbook.xml", QByteArray()));
    add(bad, QStringLiteral("text.xlsx"), QByteArray("Name,Amount\nRent,1200\n"));
    add(bad, QStringLiteral("picture.xls"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    add(bad, QStringLiteral("secret.xlsx"), readAll(testDataFile(QStringLiteral("encrypted/agile-secret.xlsx"))));
    add(bad, QStringLiteral("bomb.xlsx"), zipBomb(xlsx, 1024));
    add(bad, QStringLiteral("honest-bomb.xlsx"), zipBomb(xlsx, 2048u << 20));
    add(bad, QStringLiteral("entities.xlsx"),
        replacePart(xlsx, "xl/worksheets/sheet1.xml",
                    "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>"));
    // Things that are not files at all.
    QDir().mkpath(in + QStringLiteral("/folder.xlsx"));
    bad << in + QStringLiteral("/folder.xlsx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(in + QStringLiteral("/pipe.xls")).constData(), 0600), 0);
    bad << in + QStringLiteral("/pipe.xls");
    QFile::link(in + QStringLiteral("/nowhere.xlsx"), in + QStringLiteral("/dangling.xlsx"));
    bad << in + QStringLiteral("/dangling.xlsx");
    bad << in + QStringLiteral("/missing.xlsx");

    // Good and bad interleaved, so that a bad file is followed by a good one.
    bad << damaged;
    QStringList inputs;
    for (qsizetype i = 0; i < std::max(good.size(), bad.size()); ++i) {
        if (i < bad.size())
            inputs << bad[i];
        if (i < good.size())
            inputs << good[i];
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binDir() + QStringLiteral("/calderwick-convert"), QStringList{QStringLiteral("-o"), out} + inputs);
    ASSERT_TRUE(process.waitForFinished(300000)) << "the batch did not finish: " << process.errorString().toStdString();
    const QString log = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(process.exitCode(), 1) << log.toStdString();

    for (const QString& path : good) {
        EXPECT_TRUE(log.contains(QStringLiteral("ok      ") + path)) << path.toStdString() << "\n" << log.toStdString();
        EXPECT_TRUE(QFileInfo::exists(out + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".ods")));
    }
    qsizetype recovered = 0;
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        const bool stored = QFileInfo::exists(out + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".ods"));
        if (damaged.contains(path) && log.contains(QStringLiteral("recovered ") + path + QStringLiteral(" -> "))) {
            EXPECT_TRUE(stored);
            ++recovered;
            continue;
        }
        EXPECT_TRUE(log.contains(QStringLiteral("FAILED  ") + path)) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("step 158: Cannot open the workbook ") + path + QStringLiteral(": ")));
        EXPECT_FALSE(stored);
    }
    EXPECT_GT(recovered, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("%1 of %2 converted, %3 recovered, %4 failed")
                                 .arg(good.size()).arg(inputs.size()).arg(recovered).arg(bad.size() - recovered)))
        << log.toStdString();
    // Nothing but the results of the good and recovered files was left in the output folder (no
    // temporary files).
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), good.size() + recovered);
    // Inputs are never written.
    EXPECT_EQ(readAll(good[0]), xlsx);
}

TEST(DamagedInput, WorkbookOfTooManyCellsIsRefusedBeforeMemoryRunsOut)
{
    // 2,100 rows of 16,384 styled blanks: 34 million cells in 700 KB of zip.
    QByteArray row("<row>");
    for (int c = 0; c < 16384; ++c)
        row += "<c s=\"1\"/>";
    row += "</row>";
    const QByteArray head("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    const QByteArray tail("</sheetData></worksheet>");
    const int rows = 2100;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.constData()), static_cast<uInt>(head.size()));
    const uLong rowCrc = crc32(0, reinterpret_cast<const Bytef*>(row.constData()), static_cast<uInt>(row.size()));
    for (int r = 0; r < rows; ++r)
        crc = crc32_combine(crc, rowCrc, row.size());
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.constData()), static_cast<uInt>(tail.size())),
                        tail.size());
    const QByteArray package =
        withDeflatedPart(readAll(testDataFile(QStringLiteral("encrypted/plain.xlsx"))), "xl/worksheets/sheet1.xml",
                         repeatedDeflate(head, row, rows, tail), static_cast<uint32_t>(crc),
                         static_cast<uint32_t>(head.size() + row.size() * rows + tail.size()));
    ASSERT_FALSE(package.isEmpty());
    try {
        cw::readWorkbookFromMemory(std::vector<unsigned char>(package.begin(), package.end()));
        FAIL() << "a workbook of 34 million cells was read";
    } catch (const cw::ReadError& e) {
        EXPECT_EQ(e.reason(), cw::FailureReason::TooLarge) << e.what();
        EXPECT_THAT(e.what(), testing::HasSubstr("more than 33554432 cells"));
    }
}
