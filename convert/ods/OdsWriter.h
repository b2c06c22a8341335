// Writing an OpenDocument 1.3 spreadsheet (.ods) from the sheets pasted into a document.
#pragma once

#include "convert/model/Workbook.h"
#include "core/base/Failure.h"

#include <memory>
#include <string>
#include <vector>

namespace cw {

// A document that could not be written: what() is the detail, word for word. Most are the file
// system's refusals (Io); a document past the format's limits is TooLarge.
class WriteError : public Failure {
public:
    explicit WriteError(std::string detail, FailureReason reason = FailureReason::Io)
        : Failure(reason, std::move(detail))
    {
    }
};

// One sheet of the document: its name and what was pasted into it. A sheet into which nothing was
// pasted has no book and is written empty.
struct OdsSheet {
    std::string name;
    std::shared_ptr<const Workbook> book;
    uint32_t sheetIndex = 0; // the pasted worksheet, an index into book->sheets
};

struct OdsDocument {
    std::vector<OdsSheet> sheets;
    uint32_t activeSheet = 0;
};

// What the writer had to leave out, once per kind per file (for example formulas it could not
// translate, which keep their cached values).
struct WriteReport {
    std::vector<std::string> warnings;
};

// Writes the document to a temporary file beside path and renames it into place when complete;
// an existing file at path is replaced only then. Throws WriteError with a description of what
// went wrong; no partial file is left behind.
void writeOds(const OdsDocument& document, const std::string& path, WriteReport* report = nullptr);

} // namespace cw
