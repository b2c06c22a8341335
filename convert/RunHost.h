// What the conversion run asks of its host, the main window or the command-line tool: the job
// list, the output choice, the output folder and the pause text, each read at the moment a step
// needs it; where it shows its progress and the busy pointer; and where the notes of converted
// files go.
#pragma once

#include "core/JobList.h"

#include <QString>

#include <vector>

namespace cw {

// What a converted file could not carry over exactly: a part of the workbook left out or
// approximated, or an output stored under another name. A note is no failure: the file was stored,
// no box is shown for it, and the host lets the user read the notes of the run after it.
struct RunNote {
    QString input;  // the job-list entry
    QString output; // the file stored
    QString what;   // what was approximated or left out, in a user's words
    QString where;  // where in the workbook ("sheet \"Sales\", cell B4"); may be empty
    // The input was damaged and this is what its recovery lost: the file was stored as recovered,
    // not whole.
    bool lost = false;
    bool operator==(const RunNote&) const = default;
};

// The notes as a text to save: a header line, then one line per note with its input, output,
// what and where, separated by tabs (tabs and line breaks inside a field become blanks).
QString notesText(const std::vector<RunNote>& notes);

// Where the results go.
enum class OutputChoice {
    None,          // no choice made: each output goes where the input's own path puts it
    OutputFolder,  // into the output folder
    BesideInput,   // into the folder of each input file
};

// The progress bar's text between runs.
inline const QString kIdleProgressText = QStringLiteral("Progress Bar");

class RunHost {
public:
    virtual ~RunHost() = default;
    virtual JobList& jobList() = 0;
    virtual OutputChoice outputChoice() = 0;
    // The output folder as typed or chosen (with or without a trailing separator).
    virtual QString outputFolder() = 0;
    // The pause between automation steps as typed; the run reads its leading number as seconds.
    virtual QString pauseText() = 0;
    // 0 to 100; throws Error 380 for a value outside.
    virtual void setProgressValue(double value) = 0;
    virtual void setProgressText(const QString& text) = 0;
    // One of the Pointer values (core/Pointer.h).
    virtual void setMousePointer(int pointer) = 0;
    // A file was stored with a note. Called once per note, after the store, in the run's order.
    virtual void addNote(const RunNote& note) = 0;
};

} // namespace cw
