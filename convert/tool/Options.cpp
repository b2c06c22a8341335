/*
 * Converts the shared command option parser's result into Qt-typed Options, and holds the help and
 * version texts. parseOptions turns each argument into a std::string and hands them all to
 * parseCommandOptions. On success it copies every field across, turning text fields back into
 * QString. Both directions use UTF-8, so paths round-trip unchanged between QString and
 * std::string. helpText and versionText are fixed strings built at compile time; nothing here
 * derives them from the parser, so they must be edited by hand when options change.
 */
#include "convert/tool/Options.h"

#include "core/base/CommandOptions.h"

#ifndef CW_VERSION
// Used when the build does not define CW_VERSION, so versionText then reports "unknown".
#define CW_VERSION "unknown"
#endif

namespace cw::tool {

namespace {

// fromStdString reads the bytes as UTF-8, matching the toStdString conversion in parseOptions.
QStringList fromUtf8(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

} // namespace

std::optional<Options> parseOptions(const QStringList& args, QString& error)
{
    std::vector<std::string> texts;
    for (const QString& arg : args)
        texts.push_back(arg.toStdString());
    CommandOptions parsed;
    // An engaged result is the usage message. It goes to error, and no Options are returned, so
    // none of the fields below are filled.
    if (const std::optional<std::string> usage = parseCommandOptions(texts, parsed)) {
        error = QString::fromStdString(*usage);
        return std::nullopt;
    }
    // help and version are only copied here; exiting or printing for them is left to the caller,
    // as is acting on jobs being 0.
    Options options;
    options.outputFolder = QString::fromStdString(parsed.outputFolder);
    options.recursive = parsed.recursive;
    options.filesFrom = fromUtf8(parsed.filesFrom);
    options.nulSeparated = parsed.nulSeparated;
    options.skipExisting = parsed.skipExisting;
    options.reportFile = QString::fromStdString(parsed.reportFile);
    options.jobs = parsed.jobs;
    options.quiet = parsed.quiet;
    options.verbose = parsed.verbose;
    options.help = parsed.help;
    options.version = parsed.version;
    options.inputs = fromUtf8(parsed.inputs);
    return options;
}

QString helpText()
{
    // The usage lines are wrapped by hand near 80 columns. Any change to an option, a report field
    // or an exit status must also be made in this text.
    return QStringLiteral(
        "Usage: calderwick-convert [OPTION]... [FILE|FOLDER]...\n"
        "Converts Excel workbooks (.xlsx .xlsm .xltx .xltm .xlsb .xls) to OpenDocument\n"
        "spreadsheets (.ods), the same way as the Calderwick window's Start Converting.\n"
        "\n"
        "  -o, --output DIR       save the results in DIR, which is made with its parents\n"
        "                         when missing (default: beside each input file)\n"
        "  -r, --recursive        convert the workbooks in each FOLDER and in every folder\n"
        "                         below it (the same walk as the window's folder import)\n"
        "      --files-from FILE  read more inputs from FILE, one path a line; \"-\" reads\n"
        "                         standard input\n"
        "  -0, --null             the --files-from lists are separated by NUL characters\n"
        "                         (find -print0), not by lines\n"
        "      --skip-existing    skip an input whose output exists and is newer than the\n"
        "                         input, so an interrupted batch resumes where it stopped\n"
        "      --report FILE      write one JSON object a line for each input to FILE:\n"
        "                         input, output, status (converted, recovered, failed,\n"
        "                         skipped),\n"
        "                         reason, notes, seconds, cells, sheets\n"
        "  -j, --jobs N           convert N files at once (default: the number of cores)\n"
        "  -q, --quiet            print failures only\n"
        "  -v, --verbose          for a failed file, also print every later step that\n"
        "                         failed because of the first\n"
        "  -h, --help             show this help and exit\n"
        "      --version          show the version and exit\n"
        "\n"
        "Each converted file prints \"ok\"; a damaged file of which what could be read\n"
        "was stored prints \"recovered\" with notes naming what was lost; each failed\n"
        "one prints a line with its first cause\n"
        "(the step it stopped and why).\n"
        "On a terminal a progress line shows the files done, the current file, the time\n"
        "taken and an estimate of the time left.\n"
        "\n"
        "Exit status: 0 when every file converted whole (or was skipped as up to date),\n"
        "1 when any file failed, 2 for a usage error or an output folder that cannot be\n"
        "made, 3 when none failed but some damaged file was only recovered.\n");
}

QString versionText()
{
    // Adjacent literal concatenation splices CW_VERSION in at compile time, so the macro must
    // expand to a string literal.
    return QStringLiteral("calderwick-convert " CW_VERSION "\n");
}

} // namespace cw::tool
