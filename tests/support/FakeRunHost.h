// A window stand-in for the conversion run: a job list, the options and the texts, and a record of
// what the run showed.
#pragma once

#include "core/Error.h"
#include "convert/ConversionRun.h"

#include <functional>
#include <vector>

namespace cw::test {

class FakeRunHost : public RunHost {
public:
    JobList& jobList() override { return list; }
    bool option1() override { return opt1; }
    bool option2() override { return opt2; }
    QString text1() override { return folder; }
    QString text2() override { return pause; }
    void setProgressValue(double value) override
    {
        if (!(value >= 0 && value <= 100))
            throw Error(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
        progress.push_back(value);
    }
    void setProgressText(const QString& text) override { progressTexts.append(text); }
    void setMousePointer(int pointer) override { pointers.push_back(pointer); }

    StringJobList list;
    bool opt1 = false;
    bool opt2 = true;
    QString folder;
    QString pause = QStringLiteral("0");
    std::vector<double> progress;
    QStringList progressTexts;
    std::vector<int> pointers;
};

} // namespace cw::test
