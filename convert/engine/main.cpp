// The engine command: workbooks in, .ods out, through the readers and the writer alone (no run,
// no Qt). On Linux it is calderwick-engine; the Windows build, which has no Qt for the run, carries
// it as calderwick-convert.exe. Either way it speaks calderwick-convert's language: the same
// options for what it does, the same lines ("ok", "recovered" with notes, "FAILED" with the cause,
// the summary), the same usage errors and exit statuses. What needs the run's job list (the folder
// walk, input lists, resuming, the report) is refused as a usage error.
#include "convert/engine/EngineRun.h"
#include "core/base/Console.h"
#include "core/base/NativeFiles.h"
#include "core/base/Workers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifndef CW_PROGRAM_NAME
#define CW_PROGRAM_NAME "calderwick-engine"
#endif
#ifndef CW_VERSION
#define CW_VERSION "unknown"
#endif

namespace {

using cw::engine::EngineOutcome;

constexpr int kExitConverted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRecovered = 3;

struct Options {
    std::string outputFolder;
    unsigned jobs = 0;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
};

int usageError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", CW_PROGRAM_NAME, message.c_str(), CW_PROGRAM_NAME);
    return kExitUsage;
}

const char* const kHelp =
    "Usage: " CW_PROGRAM_NAME " [OPTION]... FILE...\n"
    "Converts Excel workbooks (.xlsx .xlsm .xltx .xltm .xlsb .xls) to OpenDocument\n"
    "spreadsheets (.ods) with the program's readers and writer.\n"
    "\n"
    "  -o, --output DIR       save the results in DIR, which is made with its parents\n"
    "                         when missing (default: beside each input file)\n"
    "  -j, --jobs N           convert N files at once (default: the number of cores)\n"
    "  -q, --quiet            print failures only\n"
    "  -v, --verbose          accepted; a failure here has a single cause\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "The folder walk (-r), input lists (--files-from, -0), --skip-existing and\n"
    "--report need the job list of the full calderwick-convert, which this build\n"
    "does not carry.\n"
    "\n"
    "Exit status: 0 when every file converted whole, 1 when any file failed, 2 for\n"
    "a usage error or an output folder that cannot be made, 3 when none failed but\n"
    "some damaged file was only recovered.\n";

// Sets what the option name (long form) with value asks for; a message on a usage error.
std::optional<std::string> take(Options& options, const std::string& name, const std::string& value)
{
    if (name == "output") {
        options.outputFolder = value;
    } else if (name == "jobs") {
        const bool digits = !value.empty() && value.size() < 9 && value.find_first_not_of("0123456789") == std::string::npos;
        options.jobs = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
        if (options.jobs < 1)
            return "-j needs a number of files of 1 or more, not \"" + value + "\"";
    } else if (name == "quiet") {
        options.quiet = true;
    } else if (name == "help") {
        options.help = true;
    } else if (name == "version") {
        options.version = true;
    } else if (name == "recursive" || name == "files-from" || name == "null" || name == "skip-existing" || name == "report") {
        return "--" + name + " is not available in this build";
    } else if (name != "verbose") {
        return "unknown option --" + name;
    }
    return std::nullopt;
}

bool takesValue(const std::string& name)
{
    return name == "output" || name == "jobs" || name == "files-from" || name == "report";
}

std::string longName(char letter)
{
    switch (letter) {
    case 'o': return "output";
    case 'j': return "jobs";
    case 'r': return "recursive";
    case '0': return "null";
    case 'q': return "quiet";
    case 'v': return "verbose";
    case 'h': return "help";
    default: return {};
    }
}

// The options of args; a message on a usage error.
std::optional<std::string> parse(const std::vector<std::string>& args, Options& options)
{
    for (size_t a = 0; a < args.size(); ++a) {
        const std::string& arg = args[a];
        if (arg == "--") {
            options.inputs.insert(options.inputs.end(), args.begin() + static_cast<std::ptrdiff_t>(a) + 1, args.end());
            break;
        }
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            const size_t eq = name.find('=');
            std::string value;
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                if (!takesValue(name))
                    return "unknown option " + arg;
            } else if (takesValue(name)) {
                if (a + 1 >= args.size())
                    return "--" + name + " needs a value";
                value = args[++a];
            }
            if (takesValue(name) && value.empty())
                return "--" + name + " needs a value";
            if (auto error = take(options, name, value))
                return error;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            // Short options, several flags in one ("-qv"); a value follows its letter or comes next.
            for (size_t k = 1; k < arg.size(); ++k) {
                const std::string name = longName(arg[k]);
                if (name.empty())
                    return std::string("unknown option -") + arg[k];
                std::string value;
                if (takesValue(name)) {
                    value = arg.substr(k + 1);
                    if (value.empty()) {
                        if (a + 1 >= args.size())
                            return std::string("-") + arg[k] + " needs a value";
                        value = args[++a];
                    }
                    k = arg.size();
                }
                if (auto error = take(options, name, value)) {
                    if (name == "recursive" || name == "null")
                        return std::string("-") + arg[1] + " is not available in this build";
                    return error;
                }
            }
            continue;
        }
        options.inputs.push_back(arg);
    }
    if (!options.help && !options.version && options.inputs.empty())
        return std::string("no workbook to convert");
    return std::nullopt;
}

// Text on one line: line breaks become spaces, runs of white space one space.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        if (!space)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

void printOutcome(const std::string& input, const std::string& output, const EngineOutcome& o, bool quiet)
{
    if (o.status == EngineOutcome::Status::Failed) {
        std::fprintf(stderr, "FAILED  %s: %s\n", input.c_str(), oneLine(o.why).c_str());
        return;
    }
    if (quiet && o.status == EngineOutcome::Status::Converted)
        return;
    std::printf("%s %s -> %s\n", o.status == EngineOutcome::Status::Converted ? "ok     " : "recovered", input.c_str(), output.c_str());
    for (const std::string& note : o.notes)
        std::printf("        note: %s\n", oneLine(note).c_str());
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(cw::pathFromUtf8(a), cw::pathFromUtf8(b), ec);
}

} // namespace

int main(int argc, char** argv)
{
    cw::useUtf8Console();
    Options options;
    if (auto error = parse(cw::commandArguments(argc, argv), options))
        return usageError(*error);
    if (options.help || options.version) {
        std::fputs(options.help ? kHelp : CW_PROGRAM_NAME " " CW_VERSION "\n", stdout);
        return kExitConverted;
    }
    if (!options.outputFolder.empty()) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(cw::pathFromUtf8(options.outputFolder), ec);
        options.outputFolder = cw::utf8FromPath(folder);
        if (ec || (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directories(folder, ec)))
            return usageError("cannot make the output folder " + options.outputFolder);
    }

    // Inputs as absolute paths; each output's name is settled in input order before any work starts.
    std::vector<std::string> inputs, intended, storedAs;
    for (const std::string& input : options.inputs) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(cw::pathFromUtf8(input), ec);
        inputs.push_back(ec ? input : cw::utf8FromPath(absolute.lexically_normal()));
        intended.push_back(cw::engine::outputFor(inputs.back(), options.outputFolder));
    }
    const std::vector<std::string> outputs = cw::engine::claimOutputs(intended, storedAs);

    std::vector<EngineOutcome> outcomes(inputs.size());
    std::vector<char> settled(inputs.size(), 0);
    std::atomic<size_t> next{0};
    std::mutex printing;
    size_t printed = 0;
    const auto worker = [&] {
        for (size_t k = next++; k < inputs.size(); k = next++) {
            EngineOutcome outcome;
            // Never store over one of the batch's own inputs.
            if (std::any_of(inputs.begin(), inputs.end(), [&](const std::string& in) { return sameFile(in, outputs[k]); }))
                outcome.why = cw::engine::inputFailure(outputs[k]);
            else
                outcome = cw::engine::convertWorkbook(inputs[k], outputs[k], storedAs[k]);
            std::lock_guard lock(printing);
            outcomes[k] = std::move(outcome);
            settled[k] = 1;
            for (; printed < inputs.size() && settled[printed]; ++printed)
                printOutcome(inputs[printed], outputs[printed], outcomes[printed], options.quiet);
            std::fflush(stdout);
        }
    };
    const unsigned jobs = cw::workerCount(options.jobs, 1024);
    cw::runOnThreads(static_cast<unsigned>(std::min<size_t>(jobs, inputs.size())), worker);

    size_t converted = 0, recovered = 0, failed = 0;
    for (const EngineOutcome& o : outcomes) {
        converted += o.status == EngineOutcome::Status::Converted;
        recovered += o.status == EngineOutcome::Status::Recovered;
        failed += o.status == EngineOutcome::Status::Failed;
    }
    if (!options.quiet) {
        std::printf("%zu of %zu converted, ", converted, outcomes.size());
        if (recovered > 0)
            std::printf("%zu recovered, ", recovered);
        std::printf("%zu failed\n", failed);
    }
    if (failed > 0)
        return kExitFailed;
    return recovered > 0 ? kExitRecovered : kExitConverted;
}
