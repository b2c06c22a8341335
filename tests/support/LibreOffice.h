// LibreOffice as the reference reader in tests: converts files headless with a private profile
// and a hard time limit, and reads what it saw from a flat .fods file.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cw::test {

// A temporary folder for a suite's files; with CW_KEEP_TEST_FILES=1 it is kept for a look and
// its path printed.
QTemporaryDir* newTestFolder();

// True when soffice is installed.
bool libreOfficeAvailable();

// Converts every input into outDir with the given target ("fods", "ods", "pdf", ...) in one
// LibreOffice process. Inputs with the same stem overwrite each other: give distinct stems.
// Returns false when LibreOffice failed or ran past the time limit (it is then killed).
// recalculate: LibreOffice recalculates every formula on loading (otherwise it may keep the
// cached results of a document).
// Conversions are cached by the input's bytes (see CW_LO_CACHE; "off" turns the cache off).
bool libreOfficeConvert(const QStringList& inputs, const QString& outDir, const QString& target = QStringLiteral("fods"),
                        int timeoutSeconds = 600, bool recalculate = false);

// The same, always running LibreOffice.
bool runLibreOffice(const QStringList& inputs, const QString& outDir, const QString& target, int timeoutSeconds,
                    bool recalculate);

// One cell as LibreOffice wrote it.
struct LoCell {
    std::string valueType; // "float", "percentage", "currency", "date", "time", "boolean", "string", or "" (empty)
    std::string value;     // office:value, office:date-value, office:time-value or office:boolean-value
    std::string text;      // the text:p paragraphs joined with "\n"
    std::string formula;   // table:formula
    int colSpan = 1;
    int rowSpan = 1;
    std::string style;     // table:style-name (after row and column defaults)
};

struct LoSheet {
    std::string name;
    std::map<std::pair<int, int>, LoCell> cells; // (row, col), 0-based; only cells with a value, text or formula
    std::vector<std::pair<int, int>> mergeAnchors; // cells with a span
};

struct LoDocument {
    std::vector<LoSheet> sheets;
};

// Reads a flat OpenDocument spreadsheet. Throws std::runtime_error when it cannot.
LoDocument readFods(const QString& path);

// An office:date-value ("2024-02-29" or "2024-02-29T12:30:00") as a serial number of the 1900
// date system (days since 1899-12-30) or, with date1904, of the 1904 one. LibreOffice keeps the
// serial: it shows serials below 61 a day earlier than Excel only because it has no 1900-02-29,
// so comparing serials compares the values. False when the text is no date.
bool loDateToSerial(const std::string& text, bool date1904, double& serial);

// An office:time-value ("PT36H05M00S", "-PT1H", "P1DT2H") in days. False when the text is no
// duration.
bool loDurationToDays(const std::string& text, double& days);

} // namespace cw::test
