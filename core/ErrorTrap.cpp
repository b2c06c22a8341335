/*
 * Runs actions under numbered steps and turns their failures into the Application Error box unless
 * onFailure takes them. run records the step before calling the action, so report names the step
 * that failed, and test is built on run.
 */
#include "core/ErrorTrap.h"

#include "core/Error.h"

namespace cw {

QString applicationErrorText(const QString& description, const QString& location, int step)
{
    // Lines are separated by CR LF, and the support line follows after two CRs.
    return description + QStringLiteral("\r\n") + QStringLiteral("in ") + location + QLatin1Char(' ')
           + QStringLiteral("at line ") + QString::number(step) + QStringLiteral("\r\r")
           + QStringLiteral("Please email screenshot of this message to ") + kSupportAddress;
}

ErrorTrap::ErrorTrap(Platform& platform, QString location) : m_platform(platform), m_location(std::move(location))
{
}

void ErrorTrap::report(const std::exception& failure)
{
    // A handler that returns true suppresses the box entirely.
    if (onFailure && onFailure(failure))
        return;
    m_platform.messageBox(applicationErrorText(describe(failure), m_location, m_step), kApplicationErrorCaption,
                          Platform::Icon::Warning, Platform::Buttons::Ok);
}

bool ErrorTrap::run(int step, const std::function<void()>& action)
{
    m_step = step;
    try {
        action();
        return true;
    } catch (const ProcessExitRequest&) {
        throw;
    } catch (const std::exception& failure) {
        report(failure);
    } catch (...) {
        // A non-standard exception is reported as an automation error with a fixed text.
        report(Error(ErrorNumber::Automation, QStringLiteral("Unknown failure")));
    }
    return false;
}

bool ErrorTrap::test(int step, const std::function<bool()>& condition)
{
    // The value starts true, so when the condition throws and the assignment never happens, the
    // result is true.
    bool value = true;
    run(step, [&] { value = condition(); });
    return value;
}

} // namespace cw
