// The command line of calderwick-convert: its options as Qt text, and the help text.
#pragma once

#include "core/base/CommandOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cw::tool {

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
