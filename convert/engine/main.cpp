// The engine command: workbooks in, .ods out, through the readers and the writer alone (no run,
// no Qt). On Linux it is calderwick-engine; the Windows build, which has no Qt for the run, carries
// it as calderwick-convert.exe. Either way it speaks calderwick-convert's language: the same
// options for what it does, the same lines ("ok", "recovered" with notes, "FAILED" with the cause,
// the summary), the same usage errors and exit statuses. What needs the run's job list (the folder
// walk, input lists, resuming, the report) is refused as a usage error.
#include "convert/engine/EngineRun.h"
#include "core/base/CommandOptions.h"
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

using cw::kExitConverted;
using cw::kExitFailed;
using cw::kExitRecovered;
using cw::kExitUsage;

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
    cw::CommandOptions options;
    if (auto error = cw::parseCommandOptions(cw::commandArguments(argc, argv), options, cw::JobListOptions::Refused))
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
    const unsigned jobs = cw::workerCount(static_cast<unsigned>(options.jobs), 1024);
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
