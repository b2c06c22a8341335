// Start-up: restoring the options from the settings store, the order and numbering of its steps,
// failures that are reported while start-up goes on, the application title, the rare home-page
// visit, and closing the window.
#include "core/ApplicationTitle.h"
#include "core/QSettingsStore.h"
#include "app/gui/StartupProcedures.h"
#include "tests/gui/FormFixture.h"

#include <gtest/gtest.h>

using namespace cw;

TEST(Startup, FirstStartShowsAndStoresTheDefaults)
{
    test::FormFixture f;
    Form1& form = f.load();
    // Text1 defaults to the platform's desktop folder with a trailing slash, and Text2 to 0.5;
    // both are stored on the first start.
    EXPECT_EQ(form.Text1->text(), QStringLiteral("/home/user/Desktop/"));
    EXPECT_EQ(form.Text2->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
    // Frame4 is enabled exactly when Option1 is selected, as the cases below confirm.
    EXPECT_TRUE(form.Frame4->isEnabled());
    EXPECT_EQ(f.settings.value(QStringLiteral("Text1")), QStringLiteral("/home/user/Desktop/"));
    EXPECT_EQ(f.settings.value(QStringLiteral("Text2")), QStringLiteral("0.5"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Calderwick"));
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Calderwick"));
    EXPECT_TRUE(f.platform.messages.empty());
}

TEST(Startup, StoredOptionsAreRestored)
{
    struct Case {
        const char* option1;
        const char* option2;
        bool selected1, selected2, frame4;
    };
    // Stored texts read as booleans: True and False in any case, "1" or "-1" for true, "0" for
    // false, and surrounding spaces are ignored; with neither option selected, Frame4 is disabled.
    const Case cases[] = {
        {"True", "False", true, false, true},   {"False", "True", false, true, false},
        {"False", "False", false, false, false}, {"0", "-1", false, true, false},
        {"true", "FALSE", true, false, true},   {" 1 ", "0", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option1) + " / " + c.option2);
        test::FormFixture f;
        f.settings.set(QStringLiteral("Option1"), QString::fromLatin1(c.option1));
        f.settings.set(QStringLiteral("Option2"), QString::fromLatin1(c.option2));
        // A stored Text1 keeps the desktop default out of the picture.
        f.settings.set(QStringLiteral("Text1"), QStringLiteral("/no/such/folder/"));
        Form1& form = f.load();
        EXPECT_EQ(form.Option1->isChecked(), c.selected1);
        EXPECT_EQ(form.Option2->isChecked(), c.selected2);
        EXPECT_EQ(form.Frame4->isEnabled(), c.frame4);
        // A stored folder is shown as stored, whether or not it exists.
        EXPECT_EQ(form.Text1->text(), QStringLiteral("/no/such/folder/"));
        EXPECT_TRUE(f.platform.messages.empty());
    }
}

TEST(Startup, BadStoredOptionIsReportedAtItsStepAndStartUpGoesOn)
{
    test::FormFixture f;
    // Neither "maybe" nor an empty text reads as a boolean, so both option steps fail, and each is
    // reported with its own step number.
    f.settings.set(QStringLiteral("Option1"), QStringLiteral("maybe"));
    f.settings.set(QStringLiteral("Option2"), QString());
    Form1& form = f.load();
    ASSERT_EQ(f.platform.messages.size(), 2u);
    EXPECT_EQ(f.platform.messages[0].text,
              QStringLiteral("Type mismatch\r\nin Tamberlow2021/08/31.Form1.Form_Load at line 140\r\r"
                             "Please email screenshot of this message to support@calderwick.example.com"));
    EXPECT_EQ(f.errorLines()[1], QStringLiteral("in Tamberlow2021/08/31.Form1.Form_Load at line 142"));
    // Option1 keeps its state as created; the steps after the failures still ran.
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_FALSE(form.Option2->isChecked());
    EXPECT_TRUE(form.Frame4->isEnabled());
    EXPECT_EQ(form.Text2->text(), QStringLiteral("0.5"));
}

TEST(Startup, StepsRunInOrder)
{
    test::FormFixture f;
    f.load();
    // The log records every get and save on the settings double in order; the Option1 step saves
    // both options before Option2 is read.
    const QStringList expected = {
        QStringLiteral("get Snapshot"), QStringLiteral("save Snapshot="),   // 108: the sample folder is empty
        QStringLiteral("get Snapshot"), QStringLiteral("save Snapshot="),   // 128: so it is listed again
        QStringLiteral("get Text1"),    QStringLiteral("save Text1=/home/user/Desktop/"),
        QStringLiteral("get Text2"),    QStringLiteral("save Text2=0.5"),
        QStringLiteral("get Option1"),  QStringLiteral("save Option1=True"), QStringLiteral("save Option2=False"),
        QStringLiteral("get Option2"),
    };
    EXPECT_EQ(f.settings.log, expected);
}

TEST(Startup, EveryFailingStepIsReportedWithItsNumber)
{
    test::FormFixture f;
    // Every get and save fails and the desktop is unknown, so every settings step reports; one
    // step number appears twice where that step both reads and stores.
    f.settings.failGet = [](const QString&) { return true; };
    f.settings.failSave = [](const QString&) { return true; };
    f.platform.desktop.clear();
    Form1& form = f.load();
    const QString at = QStringLiteral("in Tamberlow2021/08/31.Form1.Form_Load at line ");
    QStringList expected;
    // A failed test of "Snapshot" goes on into its branch, whose store fails too.
    for (int step : {108, 108, 128, 128, 136, 138, 140, 142})
        expected.append(at + QString::number(step));
    EXPECT_EQ(f.errorLines(), expected);
    // The window still comes up: caption, column and the options as created.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Calderwick"));
    // The list's column header is set whatever fails before it.
    EXPECT_EQ(form.ListView1->headerItem()->text(0), QStringLiteral("Excel File(s)"));
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_TRUE(form.Frame4->isEnabled());
}

TEST(Startup, MissingDesktopFailsTheWholeOutputFolderStep)
{
    test::FormFixture f;
    // A Text1 is stored, yet without a desktop folder its step still fails as a whole and Text1
    // stays empty, while Text2's later step is unaffected.
    f.settings.set(QStringLiteral("Text1"), QStringLiteral("/data/out/"));
    f.platform.desktop.clear();
    Form1& form = f.load();
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_TRUE(f.platform.messages[0].text.startsWith(
        QStringLiteral("Invalid procedure call or argument\r\nin Tamberlow2021/08/31.Form1.Form_Load at line 136\r\r")));
    EXPECT_TRUE(form.Text1->text().isEmpty());
    EXPECT_EQ(form.Text2->text(), QStringLiteral("0.5"));
}

TEST(Startup, StoredSampleListIsLeftAlone)
{
    test::FormFixture f;
    // An already stored Snapshot is neither rewritten nor saved again.
    f.settings.set(QStringLiteral("Snapshot"), QStringLiteral("scrambled"));
    f.load();
    EXPECT_EQ(f.settings.value(QStringLiteral("Snapshot")), QStringLiteral("scrambled"));
    EXPECT_FALSE(f.settings.log.contains(QStringLiteral("save Snapshot=")));
}

TEST(Startup, ChoicesSurviveARestartInTheSettingsFile)
{
    // A real QSettingsStore in a temporary folder lets the second Form1 read what the first one
    // saved.
    QTemporaryDir config;
    test::FormFixture f;
    QSettingsStore store(config.path());
    {
        Form1 first(f.platform, store);
        first.Form_Load();
        first.Text2->selectAll();
        // Deleting the selected text must be stored as an empty value, which the second start
        // restores instead of the 0.5 default.
        first.Text2->del(); // as the user deletes the text
        // Clicking Option2 deselects Option1 and disables Frame4, and the second start restores
        // both.
        first.Option2->click();
    }
    Form1 second(f.platform, store);
    second.Form_Load();
    EXPECT_EQ(second.Text2->text(), QString());
    EXPECT_TRUE(second.Option2->isChecked());
    EXPECT_FALSE(second.Option1->isChecked());
    EXPECT_FALSE(second.Frame4->isEnabled());
    EXPECT_EQ(second.Text1->text(), QStringLiteral("/home/user/Desktop/"));
    EXPECT_TRUE(f.platform.messages.empty());
}

TEST(Startup, ApplicationTitleDropsTheLastWords)
{
    // In these cases the result is at most 40 characters: one trailing word is dropped, and more
    // while the text is still too long (adding "Spreadsheet" would make 44). A trailing space
    // goes, one word stays, and a single long word is cut at 40.
    const std::pair<const char*, const char*> cases[] = {
        {"Calderwick", "Calderwick"},
        {"Calderwick Converter", "Calderwick"},
        {"Calderwick Excel To OpenDocument Spreadsheet Batch Converter", "Calderwick Excel To OpenDocument"},
        {"Calderwick ", "Calderwick"},
        {"A B C D", "A B C"},
        {"Supercalifragilisticexpialidocious-and-some-more-letters", "Supercalifragilisticexpialidocious-and-s"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(applicationTitleFor(QString::fromLatin1(title)), QString::fromLatin1(expected)) << title;
}

TEST(Startup, HomePageOpensAtAboutOneStartInAHundred)
{
    test::ScriptedPlatform platform;
    int opened = 0;
    // At one open per hundred starts, 20000 starts expect about 200; the bounds of 100 and 400
    // allow for half or double that.
    const int starts = 20000;
    for (int i = 0; i < starts; ++i) {
        platform.clock = 0.37 * i; // a different time of day at each start
        opened += OpenHomePageAtRandom(platform) ? 1 : 0;
    }
    EXPECT_GT(opened, starts / 100 / 2);
    EXPECT_LT(opened, starts / 100 * 2);
    ASSERT_FALSE(platform.opened.isEmpty());
    // The page opened is the address homePageAddress gives for the same platform.
    EXPECT_EQ(platform.opened.first(), homePageAddress(platform));
    // By default the home page is the user guide installed beside the program.
    if (QStringLiteral(CW_HOME_PAGE).isEmpty()) {
        EXPECT_EQ(platform.opened.first(), platform.program + QStringLiteral("/guide/index.html"));
    }
    EXPECT_TRUE(platform.messages.empty());
}

TEST(Startup, ClosingTheWindowEndsTheProcessAtOnce)
{
    test::FormFixture f;
    Form1& form = f.load();
    // Clearing the log after load isolates Form_Unload, which must end the process without reading
    // or saving any setting.
    f.settings.log.clear();
    EXPECT_THROW(form.Form_Unload(), test::ProcessExit);
    EXPECT_TRUE(f.settings.log.isEmpty());
}
