// The error trap of the program's main handlers: every action runs under a numbered step; a
// failure shows the Application Error box naming the description, the handler's location and the
// step, and the handler goes on with its next action. The trap stays armed after it fired.
#pragma once

#include "core/BuildSettings.h"
#include "core/Platform.h"

#include <QString>

#include <exception>
#include <functional>

namespace cw {

// The support address is a build-time setting (CW_SUPPORT_ADDRESS).
inline const QString kSupportAddress = QStringLiteral(CW_SUPPORT_ADDRESS);
inline const QString kApplicationErrorCaption = QStringLiteral("Application Error");

// The text of the Application Error box.
QString applicationErrorText(const QString& description, const QString& location, int step);

class ErrorTrap {
public:
    ErrorTrap(Platform& platform, QString location);

    // Begins step `step` and runs one of its actions. Returns false when the action failed, after
    // the Application Error box was shown.
    bool run(int step, const std::function<void()>& action);

    // A branch test: the condition's value, or true when evaluating it failed (a failed test goes
    // on inside its branch).
    bool test(int step, const std::function<bool()>& condition);

    // Marks a step as begun without an action that can fail.
    void begin(int step) { m_step = step; }

    int lastStep() const { return m_step; }
    const QString& location() const { return m_location; }

    // Shows the box for a failure caught by the caller.
    void report(const std::exception& failure);

    // A handler that may take a failure before the box is shown (for example the file dialog's
    // too-many-files error); it returns true when it dealt with the failure.
    std::function<bool(const std::exception&)> onFailure;

private:
    Platform& m_platform;
    QString m_location;
    int m_step = 0;
};

} // namespace cw
