/*
 * Runs LibreOffice headless as a reference converter and reads back what it produced.
 * libreOfficeConvert first serves each input from a disk cache keyed by a hash of the input, the
 * installed office and the recalculation choice. It passes only the misses to one runLibreOffice
 * call, then stores the new outputs in the cache. runLibreOffice gives each call a fresh profile
 * and kills the whole process group on timeout. readFods turns a flat spreadsheet into sheets of
 * cells and merge anchors, and the two converters at the end turn its date and duration texts into
 * day numbers.
 */
#include "tests/support/LibreOffice.h"
#include "tests/support/OdfText.h"

#include "convert/model/NumberFormat.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace cw::test {

QTemporaryDir* newTestFolder()
{
    // The caller owns the returned folder; deleting it removes the files unless CW_KEEP_TEST_FILES
    // is set.
    auto* dir = new QTemporaryDir();
    if (qEnvironmentVariableIsSet("CW_KEEP_TEST_FILES")) {
        dir->setAutoRemove(false);
        std::printf("files in %s\n", qPrintable(dir->path()));
    }
    return dir;
}

bool libreOfficeAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

namespace {

// LibreOffice's conversions are cached by the input's bytes, the target and the options, so that a
// second build (the sanitizer pass) or a re-run does not pay LibreOffice's seconds again. The
// cache lives in CW_LO_CACHE, or in the user's cache folder.
QString cacheDir()
{
    const QString configured = qEnvironmentVariable("CW_LO_CACHE");
    // An empty result turns caching off for the whole call, as does a folder that cannot be
    // created.
    if (configured == QStringLiteral("off"))
        return QString();
    const QString dir = configured.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/calderwick-lo")
                            : configured;
    return QDir().mkpath(dir) ? dir : QString();
}

// Identifies the installed LibreOffice, so that an upgrade starts a fresh cache.
QByteArray officeIdentity()
{
    // Computed once per process. It uses the size and modification time of soffice.bin beside the
    // resolved soffice, or of the resolved file itself when there is no soffice.bin, so a changed
    // installation changes every key.
    static const QByteArray identity = [] {
        const QFileInfo office(QStandardPaths::findExecutable(QStringLiteral("soffice")));
        const QFileInfo binary(office.canonicalFilePath());
        const QFileInfo program(binary.absolutePath() + QStringLiteral("/soffice.bin"));
        const QFileInfo& which = program.exists() ? program : binary;
        return QByteArray::number(which.size()) + '-' + QByteArray::number(which.lastModified().toSecsSinceEpoch());
    }();
    return identity;
}

QString cacheKey(const QString& input, const QString& target, bool recalculate)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An unreadable input gives an empty key, and that input is then converted without the cache.
    if (!hash.addData(&file))
        return QString();
    hash.addData(officeIdentity());
    hash.addData(recalculate ? QByteArrayView("recalc") : QByteArrayView("plain"));
    // The target is the key's extension, not part of the hash, so one input converted to fods and
    // to pdf gives two entries sharing one hash.
    return QString::fromLatin1(hash.result().toHex()) + QLatin1Char('.') + target;
}

// LibreOffice names an output after its input with the last extension replaced.
QString outputName(const QString& input, const QString& target)
{
    // Example: "a/report.v2.xlsx" with "fods" gives "report.v2.fods".
    return QFileInfo(input).completeBaseName() + QLatin1Char('.') + target;
}

} // namespace

bool libreOfficeConvert(const QStringList& allInputs, const QString& outDir, const QString& target, int timeoutSeconds,
                        bool recalculate)
{
    if (allInputs.isEmpty())
        return true;
    QDir().mkpath(outDir);
    const QString cache = cacheDir();
    QStringList inputs;
    QStringList keys;
    // Splits the inputs into cache hits, copied straight into outDir, and misses, which are kept
    // with their keys in two parallel lists.
    for (const QString& input : allInputs) {
        const QString key = cache.isEmpty() ? QString() : cacheKey(input, target, recalculate);
        const QString cached = cache + QLatin1Char('/') + key;
        const QString output = outDir + QLatin1Char('/') + outputName(input, target);
        if (!key.isEmpty() && QFileInfo::exists(cached)) {
            // QFile::copy does not overwrite, so a stale output is removed first; a failed copy
            // falls through and the input is converted.
            QFile::remove(output);
            if (QFile::copy(cached, output))
                continue;
        }
        inputs << input;
        keys << key;
    }
    if (inputs.isEmpty())
        return true;
    // All misses go to one process; when it fails nothing is cached, so a later run tries them
    // again.
    const bool converted = runLibreOffice(inputs, outDir, target, timeoutSeconds, recalculate);
    if (converted) {
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            const QString output = outDir + QLatin1Char('/') + outputName(inputs[i], target);
            // An output that LibreOffice did not write is skipped even though the process
            // succeeded.
            if (keys[i].isEmpty() || !QFileInfo::exists(output))
                continue;
            // Copied under a temporary name and renamed, so that a parallel test never sees half a file.
            const QString temporary = cache + QLatin1Char('/') + keys[i] + QStringLiteral(".part")
                                      + QString::number(QCoreApplication::applicationPid());
            QFile::remove(temporary);
            // QFile::rename does not replace an existing file, so when another process stored the
            // entry first the rename fails and the temporary copy is deleted.
            if (QFile::copy(output, temporary) && !QFile::rename(temporary, cache + QLatin1Char('/') + keys[i]))
                QFile::remove(temporary);
        }
    }
    return converted;
}

bool runLibreOffice(const QStringList& inputs, const QString& outDir, const QString& target, int timeoutSeconds,
                    bool recalculate)
{
    // A private profile per call: otherwise a LibreOffice already running takes the request and
    // converts nothing.
    QTemporaryDir profile;
    // The profile folder is removed when this function returns.
    if (!profile.isValid())
        return false;
    if (recalculate) {
        // "Recalculation on file load: always" for OpenDocument and Excel files (0 = always).
        QDir().mkpath(profile.path() + QStringLiteral("/user"));
        QFile settings(profile.path() + QStringLiteral("/user/registrymodifications.xcu"));
        if (!settings.open(QIODevice::WriteOnly))
            return false;
        settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    }
    // The profile path goes in as a file URL; the inputs follow the options so that one process
    // converts them all.
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                     QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                     target, QStringLiteral("--outdir"), outDir};
    args += inputs;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that a hung soffice.bin below the launcher is killed too.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(QStringLiteral("soffice"), args);
    // Allows 30 seconds to start, separate from timeoutSeconds, which is counted in milliseconds
    // below (600 seconds waits 600000 ms).
    if (!process.waitForStarted(30000))
        return false;
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        // Waits up to five seconds for the killed launcher to end before reporting failure.
        process.waitForFinished(5000);
        return false;
    }
    // A crash or a non-zero exit code counts as failure even when some outputs were written.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

using namespace odf;

LoDocument readFods(const QString& path)
{
    QXmlStreamReader xml(fileBytes(path));
    LoDocument doc;
    // Reset to the back of doc.sheets whenever a sheet is added; null outside a table, so rows
    // there are ignored.
    LoSheet* sheet = nullptr;
    int row = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartElement) {
            // The end of a table clears the current sheet.
            if (token == QXmlStreamReader::EndElement && xml.namespaceUri() == kTable && xml.name() == QStringLiteral("table"))
                sheet = nullptr;
            continue;
        }
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        // Charts embedded in a sheet carry tables of their own data: not sheets.
        if (xml.namespaceUri() == QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")
            && name == QStringLiteral("object")) {
            xml.skipCurrentElement();
            continue;
        }
        if (ns == kTable && name == QStringLiteral("table")) {
            doc.sheets.emplace_back();
            sheet = &doc.sheets.back();
            sheet->name = xml.attributes().value(kTable, QStringLiteral("name")).toString().toStdString();
            // Row numbers restart at 0 for each sheet and advance by each row's repeat count,
            // whether or not the row held content.
            row = 0;
        } else if (sheet && ns == kTable && name == QStringLiteral("table-row")) {
            // Cells of a repeated row are recorded once per repetition (up to a sane count).
            const int repeat = std::max(1, xml.attributes().value(kTable, QStringLiteral("number-rows-repeated")).toInt());
            std::vector<std::pair<int, LoCell>> rowCells;
            std::vector<int> spans;
            // Collects the row's cells once; the loop below copies them to each repetition.
            forEachRowCell(xml, [&](int col, int cellRepeat, bool covered) {
                const auto attrs = xml.attributes();
                LoCell cell;
                cell.valueType = attrs.value(kOffice, QStringLiteral("value-type")).toString().toStdString();
                // The first non-empty attribute of these wins, so a cell keeps one value text
                // whatever its type.
                for (const char* a : {"value", "date-value", "time-value", "boolean-value", "string-value"}) {
                    const auto v = attrs.value(kOffice, QString::fromLatin1(a));
                    if (!v.isEmpty()) {
                        cell.value = v.toString().toStdString();
                        break;
                    }
                }
                cell.formula = attrs.value(kTable, QStringLiteral("formula")).toString().toStdString();
                cell.colSpan = std::max(1, attrs.value(kTable, QStringLiteral("number-columns-spanned")).toInt());
                cell.rowSpan = std::max(1, attrs.value(kTable, QStringLiteral("number-rows-spanned")).toInt());
                cell.style = attrs.value(kTable, QStringLiteral("style-name")).toString().toStdString();
                bool firstParagraph = true;
                forEachInCell(xml, [&] {
                    if (xml.namespaceUri() == kText && xml.name() == QStringLiteral("p")) {
                        if (!firstParagraph)
                            cell.text += '\n';
                        cell.text += elementText(xml);
                        firstParagraph = false;
                    } else {
                        xml.skipCurrentElement();
                    }
                });
                // Covered cells, the ones under a merge, are not recorded, and neither are cells
                // with no type, text or formula, so a styled blank cell has no entry.
                const bool hasContent = !covered && (!cell.valueType.empty() || !cell.text.empty() || !cell.formula.empty());
                if (hasContent) {
                    // A cell repeated across columns is stored at each column it spans, capped at
                    // 16384 copies.
                    for (int r = 0; r < std::min(cellRepeat, 16384); ++r)
                        rowCells.emplace_back(col + r, cell);
                }
                if (!covered && (cell.colSpan > 1 || cell.rowSpan > 1))
                    spans.push_back(col);
            });
            if (!rowCells.empty() || !spans.empty()) {
                // Example: a row at index 5 repeated 3 times with content in column 2 fills (5,2),
                // (6,2) and (7,2); spans repeat the same way, and repetition stops at 1048576.
                for (int r = 0; r < std::min(repeat, 1048576); ++r) {
                    for (const auto& [c, cell] : rowCells)
                        sheet->cells[{row + r, c}] = cell;
                    for (int c : spans)
                        sheet->mergeAnchors.emplace_back(row + r, c);
                }
            }
            // Advances even for rows with nothing recorded, so a long run of empty rows costs only
            // this addition.
            row += repeat;
        }
    }
    throwOnXmlError(xml, path);
    return doc;
}

bool loDateToSerial(const std::string& text, bool date1904, double& serial)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    // Fewer than the three date fields is no date; absent time fields stay 0. Example:
    // "1900-01-01" gives serial 2 in the 1900 system, and "2024-02-29T12:30:00" adds 45000 / 86400
    // = 0.5208 to its day.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s) < 3)
        return false;
    const int64_t epoch = date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
    serial = static_cast<double>(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - epoch)
             + (h * 3600 + mi * 60 + s) / 86400.0;
    return true;
}

bool loDurationToDays(const std::string& text, double& days)
{
    // Only texts starting with "P" or "-" are read; for "-" the loop starts at index 2, past the
    // "P" expected at index 1.
    if (text.size() < 2 || (text[0] != 'P' && text[0] != '-'))
        return false;
    const bool negative = text[0] == '-';
    double total = 0, number = 0, fraction = 0, scale = 0;
    // Each unit letter adds the number read since the previous letter; a letter that is no unit,
    // such as "T", adds nothing but still resets it. Example: "PT36H05M00S" gives 36/24 + 5/1440 =
    // 1.5035 days.
    for (size_t i = negative ? 2 : 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (scale > 0) {
                fraction += (c - '0') * scale;
                scale /= 10;
            } else {
                number = number * 10 + (c - '0');
            }
        } else if (c == '.') {
            // Digits after the point add 0.1, 0.01, ... times each digit, so "12.5S" reads as 12.5
            // seconds.
            scale = 0.1;
        } else {
            const double v = number + fraction;
            if (c == 'D')
                total += v;
            else if (c == 'H')
                total += v / 24;
            else if (c == 'M')
                total += v / 1440;
            else if (c == 'S')
                total += v / 86400;
            number = fraction = scale = 0;
        }
    }
    days = negative ? -total : total;
    return true;
}

} // namespace cw::test
