#include "convert/tool/Options.h"

#ifndef CW_VERSION
#define CW_VERSION "unknown"
#endif

namespace cw::tool {

namespace {

bool takeValue(Options& options, const QString& name, const QString& value, QString& error)
{
    if (value.isEmpty()) {
        error = QStringLiteral("--%1 needs a value").arg(name);
        return false;
    }
    if (name == QStringLiteral("output")) {
        options.outputFolder = value;
    } else if (name == QStringLiteral("files-from")) {
        options.filesFrom << value;
    } else if (name == QStringLiteral("report")) {
        options.reportFile = value;
    } else if (name == QStringLiteral("jobs")) {
        bool ok = false;
        options.jobs = value.toInt(&ok);
        if (!ok || options.jobs < 1) {
            error = QStringLiteral("-j needs a number of files of 1 or more, not \"%1\"").arg(value);
            return false;
        }
    }
    return true;
}

bool takeFlag(Options& options, const QString& name)
{
    if (name == QStringLiteral("recursive"))
        options.recursive = true;
    else if (name == QStringLiteral("null"))
        options.nulSeparated = true;
    else if (name == QStringLiteral("skip-existing"))
        options.skipExisting = true;
    else if (name == QStringLiteral("quiet"))
        options.quiet = true;
    else if (name == QStringLiteral("verbose"))
        options.verbose = true;
    else if (name == QStringLiteral("help"))
        options.help = true;
    else if (name == QStringLiteral("version"))
        options.version = true;
    else
        return false;
    return true;
}

bool takesValue(const QString& name)
{
    return name == QStringLiteral("output") || name == QStringLiteral("files-from") || name == QStringLiteral("report")
           || name == QStringLiteral("jobs");
}

// The long name of a short option letter, or "".
QString longName(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'o': return QStringLiteral("output");
    case 'j': return QStringLiteral("jobs");
    case 'r': return QStringLiteral("recursive");
    case '0': return QStringLiteral("null");
    case 'q': return QStringLiteral("quiet");
    case 'v': return QStringLiteral("verbose");
    case 'h': return QStringLiteral("help");
    default: return QString();
    }
}

} // namespace

std::optional<Options> parseOptions(const QStringList& args, QString& error)
{
    Options options;
    for (qsizetype a = 0; a < args.size(); ++a) {
        const QString& arg = args[a];
        if (arg == QStringLiteral("--")) {
            options.inputs += args.mid(a + 1);
            break;
        }
        if (arg.startsWith(QStringLiteral("--"))) {
            QString name = arg.mid(2);
            QString value;
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            const bool inlineValue = eq >= 0;
            if (inlineValue) {
                value = name.mid(eq + 1);
                name = name.left(eq);
            }
            if (takesValue(name)) {
                if (!inlineValue) {
                    if (a + 1 >= args.size()) {
                        error = QStringLiteral("--%1 needs a value").arg(name);
                        return std::nullopt;
                    }
                    value = args[++a];
                }
                if (!takeValue(options, name, value, error))
                    return std::nullopt;
            } else if (inlineValue || !takeFlag(options, name)) {
                error = QStringLiteral("unknown option %1").arg(arg);
                return std::nullopt;
            }
            continue;
        }
        if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // Short options, several flags in one ("-rq"); a value follows its letter or comes next.
            for (qsizetype k = 1; k < arg.size(); ++k) {
                const QString name = longName(arg[k]);
                if (name.isEmpty()) {
                    error = QStringLiteral("unknown option -%1").arg(arg[k]);
                    return std::nullopt;
                }
                if (!takesValue(name)) {
                    takeFlag(options, name);
                    continue;
                }
                QString value = arg.mid(k + 1);
                if (value.isEmpty()) {
                    if (a + 1 >= args.size()) {
                        error = QStringLiteral("-%1 needs a value").arg(arg[k]);
                        return std::nullopt;
                    }
                    value = args[++a];
                }
                if (!takeValue(options, name, value, error))
                    return std::nullopt;
                break;
            }
            continue;
        }
        options.inputs << arg;
    }
    if (!options.help && !options.version && options.inputs.isEmpty() && options.filesFrom.isEmpty()) {
        error = QStringLiteral("no workbook to convert");
        return std::nullopt;
    }
    if (options.filesFrom.count(QStringLiteral("-")) > 1) {
        error = QStringLiteral("standard input can be read only once");
        return std::nullopt;
    }
    return options;
}

QString helpText()
{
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
    return QStringLiteral("calderwick-convert " CW_VERSION "\n");
}

} // namespace cw::tool
