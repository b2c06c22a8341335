#include "convert/engine/EngineRun.h"

#include "convert/read/WorkbookReader.h"
#include "core/base/NativeFiles.h"

#include <exception>
#include <new>
#include <set>

namespace cw::engine {

OdsDocument documentFor(const std::shared_ptr<const Workbook>& book)
{
    OdsDocument document;
    for (uint32_t i = 0; i < book->sheets.size(); ++i) {
        document.sheets.push_back(OdsSheet{book->sheets[i].name, book, i});
        if (book->activeSheet >= 0 && i == static_cast<uint32_t>(book->activeSheet))
            document.activeSheet = i;
    }
    if (document.sheets.empty())
        document.sheets.push_back(OdsSheet{"Sheet1", nullptr, 0});
    return document;
}

std::string outputFor(const std::string& input, const std::string& folder)
{
    const std::filesystem::path in = std::filesystem::absolute(pathFromUtf8(input));
    std::filesystem::path out = folder.empty() ? in.parent_path() : std::filesystem::absolute(pathFromUtf8(folder));
    out /= in.stem();
    out += ".ods";
    return utf8FromPath(out.lexically_normal());
}

std::vector<std::string> claimOutputs(const std::vector<std::string>& intended, std::vector<std::string>& notes)
{
    std::set<std::string> claimed;
    std::vector<std::string> outputs;
    notes.assign(intended.size(), {});
    for (size_t k = 0; k < intended.size(); ++k) {
        const std::filesystem::path path = pathFromUtf8(intended[k]);
        std::string candidate = intended[k];
        for (int n = 2; claimed.count(candidate); ++n) {
            std::filesystem::path numbered = path.parent_path() / path.stem();
            numbered += " (" + std::to_string(n) + ")";
            numbered += path.extension();
            candidate = utf8FromPath(numbered);
        }
        claimed.insert(candidate);
        if (candidate != intended[k])
            notes[k] = "stored as " + utf8FromPath(pathFromUtf8(candidate).filename()) + ", because an earlier file of this run was already stored as "
                       + utf8FromPath(path.filename());
        outputs.push_back(std::move(candidate));
    }
    return outputs;
}

namespace {

// A failure in the words of the run's steps: the step that opens the workbook and the one that
// stores the document (the numbers calderwick-convert prints).
std::string openFailure(const std::string& input, const std::string& why)
{
    return "step 158: Cannot open the workbook " + input + ": " + why + ".";
}

std::string storeFailure(const std::string& output, const std::string& why)
{
    return "step 242: com.sun.star.task.ErrorCodeIOException: " + output + " could not be stored: " + why;
}

} // namespace

std::string inputFailure(const std::string& output)
{
    return "step 242: " + output + " was not saved because it is an input file in the job list; storing would overwrite it.";
}

EngineOutcome convertWorkbook(const std::string& input, const std::string& output, const std::string& storedAs)
{
    EngineOutcome outcome;
    std::shared_ptr<Workbook> book;
    try {
        book = readWorkbook(input);
    } catch (const std::bad_alloc&) {
        outcome.why = openFailure(input, "it needs more memory than is available");
        return outcome;
    } catch (const std::exception& failure) {
        outcome.why = openFailure(input, failure.what());
        return outcome;
    }
    WriteReport report;
    try {
        writeOds(documentFor(book), output, &report);
    } catch (const std::bad_alloc&) {
        outcome.why = storeFailure(output, "not enough memory");
        return outcome;
    } catch (const std::exception& failure) {
        outcome.why = storeFailure(output, failure.what());
        return outcome;
    }
    bool lost = false;
    for (const Note& note : book->notes) {
        outcome.notes.push_back(note.where.empty() ? note.what : note.what + " (" + note.where + ")");
        lost = lost || note.lost;
    }
    if (!storedAs.empty())
        outcome.notes.push_back(storedAs);
    for (const std::string& warning : report.warnings)
        outcome.notes.push_back(warning);
    outcome.status = lost ? EngineOutcome::Status::Recovered : EngineOutcome::Status::Converted;
    return outcome;
}

} // namespace cw::engine
