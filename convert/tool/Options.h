// The command line of calderwick-convert: its options, their parsing and the help text.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace cw::tool {

// The exit statuses: every file converted (or skipped as up to date), a file failed, or the
// command line was wrong (or the output folder could not be made).
inline constexpr int kExitConverted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRecovered = 3; // none failed, but some damaged file was stored as recovered

struct Options {
    QString outputFolder;    // -o: "" means beside each input
    bool recursive = false;  // -r
    QStringList filesFrom;   // --files-from, in order ("-" is standard input)
    bool nulSeparated = false; // -0
    bool skipExisting = false;
    QString reportFile;      // --report
    int jobs = 0;            // -j; 0: the number of cores
    bool quiet = false;      // -q
    bool verbose = false;    // -v
    bool help = false;
    bool version = false;
    QStringList inputs;      // files and folders, in order
};

// The options of args (without the program name). On a usage error returns nullopt and sets error.
std::optional<Options> parseOptions(const QStringList& args, QString& error);

QString helpText();
QString versionText();

} // namespace cw::tool
