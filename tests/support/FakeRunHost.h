// A window stand-in for the conversion run: a job list, the output choice, the output folder and
// the pause text, and a record of what the run showed.
#pragma once

#include "core/Error.h"
#include "convert/ConversionRun.h"

#include <functional>
#include <vector>

namespace cw::test {

class FakeRunHost : public RunHost {
public:
    JobList& jobList() override { return list; }
    OutputChoice outputChoice() override { return choice; }
    QString outputFolder() override { return folder; }
    QString pauseText() override { return pause; }
    void setProgressValue(double value) override
    {
        if (!(value >= 0 && value <= 100))
            throw Error(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
        progress.push_back(value);
    }
    void setProgressText(const QString& text) override { progressTexts.append(text); }
    void setMousePointer(int pointer) override { pointers.push_back(pointer); }
    void addNote(const RunNote& note) override { notes.push_back(note); }

    StringJobList list;
    OutputChoice choice = OutputChoice::BesideInput;
    QString folder;
    QString pause = QStringLiteral("0");
    std::vector<double> progress;
    QStringList progressTexts;
    std::vector<int> pointers;
    std::vector<RunNote> notes;
};

} // namespace cw::test
