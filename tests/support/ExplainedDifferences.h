// The corpus suites' tables of differences from LibreOffice's import that are LibreOffice's, not
// ours, each with its reason, and the look-up compareWithImport asks.
#pragma once

#include "tests/support/CorpusComparison.h"

#include <span>

namespace cw::test {

struct ExplainedDifference {
    const char* file;
    const char* sheet; // "*": every sheet
    // A cell name; "*": every cell of the sheet (not its presence or name); a range ("B32:P45"):
    // every cell in it; or "sheet", "extra sheet", "name" as compareWithImport names them.
    const char* cell;
    const char* reason;
};

// Answers with the reason of the table's first entry that covers the file, sheet and cell. The
// table must outlive the answer.
Explainer explainedBy(std::span<const ExplainedDifference> table);

} // namespace cw::test
