// The output and pause options: every change is stored at once, the output-folder box is usable
// exactly while "Save results to this folder" is selected, the folder browser, the pause help.
#include "tests/gui/FormFixture.h"

#include <gtest/gtest.h>

using namespace cw;

// Choosing Option2 disables Frame4 along with the box and the browse button inside it, but the
// typed folder text is kept. Both options are stored at once as the strings "True" and "False".
TEST(Options, ChoosingAnOptionStoresBothAndSetsTheFolderBox)
{
    test::FormFixture f;
    Form1& form = f.load();
    form.Text1->setText(QStringLiteral("/out/"));
    form.Option2->click();
    EXPECT_FALSE(form.Option1->isChecked());
    EXPECT_FALSE(form.Frame4->isEnabled());
    EXPECT_FALSE(form.Text1->isEnabled());
    EXPECT_FALSE(form.PushButton3->isEnabled());
    EXPECT_EQ(form.Text1->text(), QStringLiteral("/out/"));
    EXPECT_EQ(f.settings.value(QStringLiteral("Option1")), QStringLiteral("False"));
    EXPECT_EQ(f.settings.value(QStringLiteral("Option2")), QStringLiteral("True"));
    // The disabled box keeps its look.
    EXPECT_EQ(form.Text1->palette().color(QPalette::Disabled, QPalette::Text),
              form.Text1->palette().color(QPalette::Active, QPalette::Text));

    // Choosing Option1 again re-enables the frame and flips both stored values back.
    form.Option1->click();
    EXPECT_TRUE(form.Frame4->isEnabled());
    EXPECT_EQ(f.settings.value(QStringLiteral("Option1")), QStringLiteral("True"));
    EXPECT_EQ(f.settings.value(QStringLiteral("Option2")), QStringLiteral("False"));
}

TEST(Options, EveryKeystrokeIsStoredAndNothingIsChecked)
{
    test::FormFixture f;
    Form1& form = f.load();
    form.Text1->selectAll();
    form.Text1->del();
    // The log is cleared so only the typing is recorded. Each inserted character causes one save
    // holding the whole text so far, so four keystrokes give four saves.
    f.settings.log.clear();
    for (const char* typed : {"/", "t", "m", "p"})
        form.Text1->insert(QString::fromLatin1(typed));
    EXPECT_EQ(f.settings.log, (QStringList{QStringLiteral("save Text1=/"), QStringLiteral("save Text1=/t"),
                                          QStringLiteral("save Text1=/tm"), QStringLiteral("save Text1=/tmp")}));
    form.Text2->selectAll();
    form.Text2->insert(QStringLiteral("abc"));
    EXPECT_EQ(f.settings.value(QStringLiteral("Text2")), QStringLiteral("abc"));
    // Typing never touches the browser's remembered folder, and no text, even "abc" in the pause
    // box, causes a message.
    EXPECT_EQ(f.settings.value(QStringLiteral("LastFolderDot")), QStringLiteral("<absent>"));
    EXPECT_TRUE(f.platform.messages.empty());

    // After a restart the last text is shown.
    f.load();
    // A second load builds a new form from the same store, so the texts shown are the ones last
    // saved.
    EXPECT_EQ(f.form->Text1->text(), QStringLiteral("/tmp"));
    EXPECT_EQ(f.form->Text2->text(), QStringLiteral("abc"));
}

TEST(Options, BrowsingForTheOutputFolder)
{
    struct Case {
        const char* chosen;
        const char* text1;        // the box afterwards
        const char* lastFolderDot; // the browser's memory afterwards
    };
    // The box gets a trailing slash only when the chosen folder lacks one, while the browser's
    // memory keeps the answer exactly as chosen. An empty answer stands for Cancel, which leaves
    // the typed text, the store and the memory unchanged.
    const Case cases[] = {
        {"/data/out", "/data/out/", "/data/out"},
        {"/", "/", "/"},
        {"/data/out/", "/data/out/", "/data/out/"},
        {"", "typed", "/earlier"}, // Cancel changes nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        test::FormFixture f;
        // The remembered folder is preset so the test can check that the browser opens there
        // rather than at the typed "typed".
        f.settings.set(QStringLiteral("LastFolderDot"), QStringLiteral("/earlier"));
        Form1& form = f.load();
        form.Text1->selectAll();
        form.Text1->insert(QStringLiteral("typed"));
        f.platform.folderAnswers.push_back(QString::fromLatin1(c.chosen));
        form.PushButton3->click();
        ASSERT_EQ(f.platform.browses.size(), 1u);
        EXPECT_EQ(f.platform.browses[0].title, QStringLiteral("Please select folder:"));
        // The browser starts at the folder last chosen with it, not at the typed one.
        EXPECT_EQ(f.platform.browses[0].startFolder, QStringLiteral("/earlier"));
        EXPECT_EQ(form.Text1->text(), QString::fromLatin1(c.text1));
        EXPECT_EQ(f.settings.value(QStringLiteral("Text1")), QString::fromLatin1(c.text1));
        EXPECT_EQ(f.settings.value(QStringLiteral("LastFolderDot")), QString::fromLatin1(c.lastFolderDot));
        EXPECT_TRUE(f.platform.messages.empty());
    }
}

TEST(Options, BrowserStoreFailuresAreReportedAndTheRestGoesOn)
{
    test::FormFixture f;
    Form1& form = f.load();
    // Both reading and saving the browser's memory fail. Each failure gives one report under the
    // PushButton3_Click location, and the handler carries on: the chosen folder still reaches the
    // box and the store.
    f.settings.failGet = [](const QString& key) { return key == QStringLiteral("LastFolderDot"); };
    f.settings.failSave = [](const QString& key) { return key == QStringLiteral("LastFolderDot"); };
    f.platform.folderAnswers.push_back(QStringLiteral("/chosen"));
    form.PushButton3->click();
    EXPECT_EQ(f.platform.browses.size(), 1u);
    EXPECT_EQ(f.errorLines(), (QStringList{QStringLiteral("in Tamberlow2021/08/31.Form1.PushButton3_Click at line 100"),
                                           QStringLiteral("in Tamberlow2021/08/31.Form1.PushButton3_Click at line 104")}));
    EXPECT_EQ(form.Text1->text(), QStringLiteral("/chosen/"));
    EXPECT_EQ(f.settings.value(QStringLiteral("Text1")), QStringLiteral("/chosen/"));
}

TEST(Options, PauseHelpShowsOneOkBoxAlsoWhileBusy)
{
    test::FormFixture f;
    Form1& form = f.load();
    // The value 11 marks the window as busy, yet the help box is still shown.
    form.setMousePointer(11);
    form.PushButton5->click();
    ASSERT_EQ(f.platform.messages.size(), 1u);
    const auto& box = f.platform.messages[0];
    EXPECT_EQ(box.text, QStringLiteral("This pause will ensure the software does not crash Excel or OpenOffice by "
                                       "operating automation too quickly. A value of .5 is a good default value."));
    // An empty caption leaves the message box to use the application's title.
    EXPECT_EQ(box.caption, QString()); // the application title
    EXPECT_EQ(box.icon, Platform::Icon::None);
    EXPECT_EQ(box.buttons, Platform::Buttons::Ok);
}

TEST(Options, FailingStoreInAnUntrappedHandlerIsReportedNotThrown)
{
    test::FormFixture f;
    Form1& form = f.load();
    f.settings.failSave = [](const QString&) { return true; };
    form.Option2->click();
    form.Text2->insert(QStringLiteral("1"));
    EXPECT_EQ(f.errorLines(), (QStringList{QStringLiteral("in Tamberlow2021/08/31.Form1.Option2_Click at line 0"),
                                           QStringLiteral("in Tamberlow2021/08/31.Form1.Text2_Change at line 0")}));
    EXPECT_TRUE(form.Option2->isChecked());
}
