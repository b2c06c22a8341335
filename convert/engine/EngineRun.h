// One workbook through the readers and the writer, laid out and reported as calderwick-convert's
// run does it: the same sheets in the same order, the same active sheet, the same notes, the same
// numbered name when an earlier file of the batch already took the output's name.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/ods/OdsWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace cw::engine {

// The document the run stores for a workbook: each worksheet under its own name, opening on the
// workbook's active sheet. A workbook without worksheets gives the one empty sheet "Sheet1" that a
// new document starts with.
OdsDocument documentFor(const std::shared_ptr<const Workbook>& book);

// The output path of input: NAME.ods beside it, or in folder when that is not empty.
std::string outputFor(const std::string& input, const std::string& folder);

// The outputs of a batch in input order: an output name an earlier input already took gets a
// number, "NAME (2).ods" and on. notes[i] says so for the renamed ones ("" otherwise).
std::vector<std::string> claimOutputs(const std::vector<std::string>& intended, std::vector<std::string>& notes);

struct EngineOutcome {
    enum class Status { Converted, Recovered, Failed } status = Status::Failed;
    std::string why; // a failure's cause
    std::vector<std::string> notes; // what was approximated or lost, "what (where)"
};

// The failure of a batch entry whose output is one of the batch's inputs.
std::string inputFailure(const std::string& output);

// Converts input into output. storedAs is the note of a numbered output name ("" for none): it
// follows the reader's notes, as in the run. Never throws: a failure is the outcome's cause.
EngineOutcome convertWorkbook(const std::string& input, const std::string& output, const std::string& storedAs = {});

} // namespace cw::engine
