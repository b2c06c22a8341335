// The start-up checks of the two automation servers: silent when both are there; otherwise the
// message of the first one missing, then the process ends.
#include "convert/IsInstalled.h"
#include "convert/automation/Automation.h"
#include "tests/gui/FormFixture.h"

#include <gtest/gtest.h>

using namespace cw;

namespace {

// Each test starts with a fresh fixture, but the AutomationRegistry singleton is shared by the
// whole test binary, so a server removed or replaced here changes process-wide state.
class Prerequisites : public ::testing::Test {
protected:
    // Restoring the defaults after every test keeps a removed or replaced server from leaking into
    // later tests.
    void TearDown() override { AutomationRegistry::instance().restoreDefaults(); }

    // Start-up until the process would end; returns whether it ended.
    bool startEnds()
    {
        // The fixture's platform signals a process end by throwing test::ProcessExit instead of
        // exiting, so the test can still inspect what was shown and opened.
        try {
            f.load();
        } catch (const test::ProcessExit&) {
            return true;
        }
        return false;
    }

    // Exactly one message was shown: this text with these buttons, no caption and no icon.
    void expectOneMessage(const QString& text, Platform::Buttons buttons)
    {
        // ASSERT stops the helper on a wrong count, so index 0 is never read from an empty list;
        // callers wrap it in ASSERT_NO_FATAL_FAILURE so the test stops too.
        ASSERT_EQ(f.platform.messages.size(), 1u);
        const auto& box = f.platform.messages[0];
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, QString());
        EXPECT_EQ(box.icon, Platform::Icon::None);
        EXPECT_EQ(box.buttons, buttons);
    }

    test::FormFixture f;
};

const QString kExcelText = QStringLiteral(
    "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
    "1. Please make sure Excel is installed on this computer.\r\n\r\n"
    "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any interrupting "
    "window (such as an Excel file recovery window).\r\n\r\n"
    "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally without any "
    "interrupting messages.\r\n\r\n"
    "4. All versions of Excel are supported by this software except for the rare Excel Starter and Student editions.");

const QString kOfficeText = QStringLiteral(
    "Error 214878392\r\n\r\n"
    "OpenOffice is required to run this software. It is not installed on this computer.\r\r"
    "Woud you like to open this site now?\r\n\r\n"
    "(If you think this error is a mistake and you have OpenOffice installed, please email a screenshot of this "
    "error message and a screenshot of the OpenOffice 'About' window to support@calderwick.example.com)");

} // namespace

TEST_F(Prerequisites, BothPresentStartsWithoutAMessage)
{
    EXPECT_FALSE(startEnds());
    EXPECT_TRUE(f.platform.messages.empty());
}

TEST_F(Prerequisites, MissingExcelEndsAfterItsMessageBeforeTheOfficeCheck)
{
    // Both servers are removed to prove the second check never runs: had it run, its question
    // would be a second message, and the download page might be opened.
    AutomationRegistry::instance().removeServer(kExcelProgId);
    AutomationRegistry::instance().removeServer(kOfficeProgId);
    EXPECT_TRUE(startEnds());
    ASSERT_NO_FATAL_FAILURE(expectOneMessage(kExcelText, Platform::Buttons::Ok));
    EXPECT_TRUE(f.platform.opened.filter(QStringLiteral("office-download")).isEmpty());
}

TEST_F(Prerequisites, MissingOfficeAsksAndOpensTheDownloadPageOnYes)
{
    AutomationRegistry::instance().removeServer(kOfficeProgId);
    // Each answer gets its own start-up with cleared records; answers holds one scripted reply,
    // which the single question consumes.
    for (const auto answer : {Platform::Answer::No, Platform::Answer::Yes}) {
        f.platform.messages.clear();
        f.platform.opened.clear();
        f.platform.answers = {answer};
        EXPECT_TRUE(startEnds());
        ASSERT_NO_FATAL_FAILURE(expectOneMessage(kOfficeText, Platform::Buttons::YesNo));
        // The address is not part of the text; it only reaches the platform's open call when the
        // answer is Yes.
        EXPECT_FALSE(f.platform.messages[0].text.contains(QStringLiteral("https://")));
        const QStringList downloads = f.platform.opened.filter(QStringLiteral("office-download"));
        if (answer == Platform::Answer::Yes)
            EXPECT_EQ(downloads, QStringList{QStringLiteral("https://calderwick.example.com/office-download")});
        else
            EXPECT_TRUE(downloads.isEmpty());
    }
}

TEST_F(Prerequisites, AProbeThatFailsCountsAsMissing)
{
    // The factory throws instead of returning an object, so the check meets a failing probe rather
    // than an absent server, and must still end with the same message.
    AutomationRegistry::instance().registerServer(kExcelProgId, []() -> std::shared_ptr<AutomationObject> {
        throw Error(ErrorNumber::Automation, QStringLiteral("server crashed"));
    });
    // CheckExcel is called directly rather than through start-up, so only the first check runs.
    EXPECT_THROW(CheckExcel(f.platform), test::ProcessExit);
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].text, kExcelText);
}
