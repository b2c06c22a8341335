// What the conversion run asks of its host, the main window or the command-line tool: the job
// list, the output choice, the output folder and the pause text, each read at the moment a step
// needs it; and where it shows its progress and the busy pointer.
#pragma once

#include "core/JobList.h"

#include <QString>

namespace cw {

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
};

} // namespace cw
