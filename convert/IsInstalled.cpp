/*
 * Probes each automation server by creating one of its objects and letting it go at once. When a
 * probe fails, the user sees a message and the process is asked to exit with status 1. For the
 * spreadsheet sink the message asks Yes or No, and Yes opens the download page first.
 */
#include "convert/IsInstalled.h"

#include "core/ErrorTrap.h"
#include "convert/automation/Automation.h"

namespace cw {

namespace {

// The blank line between paragraphs of the messages, in CR LF form.
const QString kParagraph = QStringLiteral("\r\n\r\n");

// Whether an object of the server can be created; the object is let go at once.
bool canCreate(const QString& progId)
{
    // Any exception from the registry counts as a failed probe, so a server that throws while
    // starting is treated like one that is absent.
    try {
        return AutomationRegistry::instance().create(progId) != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace

QString excelMissingText()
{
    return QStringLiteral("Error 842001. A normal instance of Excel could not be created.") + kParagraph
           + QStringLiteral("1. Please make sure Excel is installed on this computer.") + kParagraph
           + QStringLiteral("2. Please open Excel normally and make sure a blank spreadsheet opens immediately "
                            "without any interrupting window (such as an Excel file recovery window).")
           + kParagraph
           + QStringLiteral("3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens "
                            "normally without any interrupting messages.")
           + kParagraph
           + QStringLiteral("4. All versions of Excel are supported by this software except for the rare Excel "
                            "Starter and Student editions.");
}

QString officeMissingText()
{
    return QStringLiteral("Error 214878392\r\n\r\n")
           + QStringLiteral("OpenOffice is required to run this software. It is not installed on this computer.\r\r")
           + QStringLiteral("Woud you like to open this site now?\r\n\r\n")
           + QStringLiteral("(If you think this error is a mistake and you have OpenOffice installed, please email a "
                            "screenshot of this error message and a screenshot of the OpenOffice 'About' window to ")
           + kSupportAddress + QStringLiteral(")");
}

void CheckExcel(Platform& platform)
{
    if (canCreate(kExcelProgId))
        return;
    // Every exception from the message box is swallowed so that exitProcess is still reached. Only
    // ProcessExitRequest is rethrown, to propagate to the caller instead of being absorbed here.
    try {
        platform.messageBox(excelMissingText(), QString(), Platform::Icon::None, Platform::Buttons::Ok);
    } catch (const ProcessExitRequest&) {
        throw;
    } catch (...) {
    }
    // Reached after the box is shown or after it fails, so a missing server ends with exit status
    // 1 unless a ProcessExitRequest already left.
    platform.exitProcess(1);
}

void CheckOpenOffice(Platform& platform)
{
    if (canCreate(kOfficeProgId))
        return;
    try {
        const auto answer =
            platform.messageBox(officeMissingText(), QString(), Platform::Icon::None, Platform::Buttons::YesNo);
        // Only Yes opens the download page; No, or a box that fails, goes straight to the exit.
        if (answer == Platform::Answer::Yes)
            platform.openExternally(kOfficeDownloadAddress);
    } catch (const ProcessExitRequest&) {
        throw;
    } catch (...) {
    }
    platform.exitProcess(1);
}

} // namespace cw
