// calderwick-engine [-o FOLDER] WORKBOOK...
//
// Converts each workbook with the program's readers and writer alone, each sheet in the
// workbook's order under its own name and the first one active, as the run lays them out. The
// output is NAME.ods in FOLDER (by default beside the workbook). One line a workbook on standard
// output: "converted: IN -> OUT" or "failed: IN: why". Exit status 0 when every workbook
// converted, 1 when one failed, 2 for a wrong command line.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "core/base/Console.h"
#include "core/base/Failure.h"
#include "core/base/NativeFiles.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: calderwick-engine [-o FOLDER] WORKBOOK...\n", stderr);
    return 2;
}

std::string outputFor(const std::string& input, const std::string& folder)
{
    const std::filesystem::path in = cw::pathFromUtf8(input);
    std::filesystem::path out = folder.empty() ? in.parent_path() : cw::pathFromUtf8(folder);
    out /= in.stem();
    out += ".ods";
    return cw::utf8FromPath(out);
}

// Empty when the workbook converted; why it did not otherwise.
std::string convert(const std::string& input, const std::string& output)
{
    try {
        const std::shared_ptr<cw::Workbook> book = cw::readWorkbook(input);
        cw::OdsDocument document;
        for (uint32_t i = 0; i < book->sheets.size(); ++i)
            document.sheets.push_back(cw::OdsSheet{book->sheets[i].name, book, i});
        cw::writeOds(document, output);
        return {};
    } catch (const cw::Failure& failure) {
        return std::string(cw::failureReasonName(failure.reason())) + ": " + failure.what();
    } catch (const std::bad_alloc&) {
        return "it needs more memory than is available";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

} // namespace

int main(int argc, char** argv)
{
    cw::useUtf8Console();
    const std::vector<std::string> arguments = cw::commandArguments(argc, argv);
    std::string folder;
    std::vector<std::string> inputs;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-o") {
            if (++i == arguments.size())
                return usage();
            folder = arguments[i];
        } else {
            inputs.push_back(arguments[i]);
        }
    }
    if (inputs.empty())
        return usage();
    int status = 0;
    for (const std::string& input : inputs) {
        const std::string output = outputFor(input, folder);
        const std::string why = convert(input, output);
        if (why.empty()) {
            std::printf("converted: %s -> %s\n", input.c_str(), output.c_str());
        } else {
            std::printf("failed: %s: %s\n", input.c_str(), why.c_str());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
