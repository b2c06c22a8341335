#include "convert/ConversionRun.h"
#include "tests/support/FakeRunHost.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/ScriptedServers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cw;
using namespace cw::test;

namespace {

// The window's location of Start Converting, which the run reports failures under.
const QString kRunLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton2_Click");

struct RunFixture : ::testing::Test {
    ScriptedServers servers;
    ServerScript& script = *servers.script;
    ScriptedPlatform platform;
    FakeRunHost host;

    void run(PathStyle style = PathStyle::Windows)
    {
        ConversionRun conversion(host, platform, kRunLocation, style);
        conversion.start();
        EXPECT_FALSE(conversion.converting());
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : platform.messages)
            texts << m.text;
        return texts;
    }
};

const QString A = QStringLiteral(R"(C:\data\a.xlsx)");
const QString B = QStringLiteral(R"(C:\data\b.xls)");

} // namespace

// The whole conversation with both suites for a list of two workbooks with three worksheets.
TEST_F(RunFixture, ExactSequenceOfCallsForTwoFilesAndThreeWorksheets)
{
    script.workbooks[A] = QStringList{QStringLiteral("Summary"), QStringLiteral("Data")};
    script.workbooks[B] = QStringList{QStringLiteral("Notes")};
    host.list = StringJobList({A, B});
    run();

    const QStringList perFileStart = {
        "create com.sun.star.ServiceManager",                               // 144
        "ServiceManager.createInstance com.sun.star.frame.Desktop",         // 146
        "Desktop.loadComponentFromURL private:factory/scalc _blank 0 []",   // 148
        "ServiceManager.createInstance com.sun.star.frame.DispatchHelper",  // 150
        "Document.getCurrentController",                                    // 152
        "Document.getCurrentController", "Controller.getFrame",             // 154
    };
    const auto open = [](const QString& path) {
        return QStringList{"create Excel.Application", "Application.Workbooks", "Workbooks.Open " + path, // 158
                           "Application.Workbooks", "Workbooks.count", "Workbooks.Item 1",                 // 162
                           "Document.Sheets", "Sheets.getCount",                                          // 166
                           "Document.Sheets", "Sheets.getByIndex 2", "Sheet.name 2", "Sheets.removeByName Sheet3", // 168
                           "Document.Sheets", "Sheets.getByIndex 1", "Sheet.name 1", "Sheets.removeByName Sheet2",
                           "Workbook.Worksheets", "Worksheets.count"};                                     // 172
    };
    const auto worksheet = [](int j, const QString& name, bool first, int count, const QString& lastFilter) {
        QStringList calls{"Workbook.Worksheets", QStringLiteral("Worksheets.Item %1").arg(j),          // 176
                          "Worksheet.Cells " + name, "Cells.Copy " + name,                              // 180
                          "ServiceManager.createInstance com.sun.star.frame.DispatchHelper",            // 184
                          "Document.getCurrentController",                                             // 186
                          "Document.getCurrentController", "Controller.getFrame",                      // 188
                          "Worksheet.name " + name};                                                    // 194 / 196
        if (!first) {
            calls += QStringList{"Document.Sheets", "Sheets.count"};                                    // 198
            for (int k = 0; k < count - 1; ++k)
                calls += QStringList{"Document.Sheets", QStringLiteral("Sheets.getByIndex %1").arg(k), QStringLiteral("Sheet.name %1").arg(k)};
            calls += QStringList{"Document.Sheets", "Sheets.getCount", QStringLiteral("Sheets.InsertNewByName %1 %2").arg(name).arg(count - 1)}; // 202
        }
        calls += QStringList{"Document.Sheets", "Sheets.getCount", QStringLiteral("Sheets.getByIndex %1").arg(count - 1)}; // 204
        if (first)
            calls += "Sheet.setName 0 " + name;                                                         // 208
        calls += QStringList{"Document.Sheets", "Sheets.getCount",                                      // 210
                             "create com.sun.star.ServiceManager", "ServiceManager.Bridge_GetStruct com.sun.star.beans.PropertyValue",
                             QStringLiteral("executeDispatch .uno:JumpToTable \"\" 0 [Nr=%1,%2]").arg(count).arg(lastFilter), // 214
                             "executeDispatch .uno:Paste \"\" 0 []"};                                   // 218
        return calls;
    };
    const auto finish = [](const QString& url, const QString& lastFilter) {
        return QStringList{"create com.sun.star.ServiceManager", "ServiceManager.Bridge_GetStruct com.sun.star.beans.PropertyValue", // 222
                           QStringLiteral("executeDispatch .uno:JumpToTable \"\" 0 [Nr=1,%1]").arg(lastFilter),                      // 224
                           "Application.DisplayAlerts False", "Application.quit",                                                     // 226, 228
                           "executeDispatch .uno:Paste \"\" 0 []",                                                                    // 234
                           "create com.sun.star.ServiceManager", "ServiceManager.Bridge_GetStruct com.sun.star.beans.PropertyValue", // 238
                           "create com.sun.star.ServiceManager", "ServiceManager.Bridge_GetStruct com.sun.star.beans.PropertyValue", // 240
                           "executeDispatch .uno:SaveAs \"\" 0 [URL=" + url + ",FilterName=calc8]",                                 // 242
                           "Document.Close True"};                                                                                    // 250
    };

    QStringList expected;
    expected += perFileStart;
    expected += open(A);
    expected += worksheet(1, "Summary", true, 1, "(empty)");
    expected += worksheet(2, "Data", false, 2, "(empty)");
    expected += finish("file:///C:/data/a.ods", "(empty)");
    expected += perFileStart;
    expected += open(B);
    expected += worksheet(1, "Notes", true, 1, "FilterName=calc8");
    expected += finish("file:///C:/data/b.ods", "FilterName=calc8");

    EXPECT_EQ(script.calls, expected);
    ASSERT_EQ(script.stores.size(), 2u);
    EXPECT_EQ(script.stores[0].sheets, (QStringList{"Summary <- Summary", "Data <- Data"}));
    EXPECT_EQ(script.stores[1].sheets, (QStringList{"Notes <- Notes"}));
    EXPECT_EQ(messageTexts(), QStringList{"Done."});
    EXPECT_EQ(host.progress, (std::vector<double>{50, 100, 0}));
    EXPECT_EQ(host.progressTexts, (QStringList{"Processing: a.xlsx", "Processing: b.xls", "Progress Bar"}));
    EXPECT_EQ(host.pointers, (std::vector<int>{11, 11, 11, 0}));
}

TEST_F(RunFixture, InjectedFailureShowsItsStepAndTheRunGoesOn)
{
    script.workbooks[A] = QStringList{QStringLiteral("One")};
    host.list = StringJobList({A});
    script.failures << QStringLiteral("Sheets.removeByName Sheet3"); // step 168
    script.failures << QStringLiteral("Cells.Copy");                 // step 180
    run();
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("Injected failure of Sheets.removeByName Sheet3\r\nin Tamberlow2021/08/31.Form1.PushButton2_Click at line 168\r\r"));
    EXPECT_TRUE(texts[1].contains("at line 180\r\r"));
    EXPECT_EQ(platform.messages[1].caption, "Application Error");
    EXPECT_EQ(texts[2], "Done.");
    // After the failed removal the run went on with the next sheet: Sheet3 stayed, and being the
    // last sheet it took the worksheet's name; nothing was pasted after the failed copy.
    EXPECT_TRUE(script.calls.contains("Sheets.removeByName Sheet2"));
    ASSERT_EQ(script.stores.size(), 1u);
    EXPECT_EQ(script.stores[0].sheets, (QStringList{"Sheet1 <- ", "One <- "}));
}

TEST_F(RunFixture, EarlyMessagesLeavePointerAndBarAlone)
{
    run();
    EXPECT_EQ(messageTexts(), QStringList{"No files added."});
    host.list = StringJobList({A});
    host.choice = OutputChoice::OutputFolder;
    host.folder = QStringLiteral("/no/such/folder");
    run();
    EXPECT_EQ(messageTexts(), (QStringList{"No files added.", "Folder does not exist. Please select another folder."}));
    EXPECT_TRUE(host.pointers.empty());
    EXPECT_TRUE(host.progress.empty());
    EXPECT_TRUE(script.calls.isEmpty());
    // Beside the input files the folder is not looked at.
    host.choice = OutputChoice::BesideInput;
    script.workbooks[A] = QStringList{QStringLiteral("S")};
    run();
    EXPECT_EQ(script.stores.size(), 1u);
}

TEST_F(RunFixture, SecondClickDuringARunDoesNothing)
{
    script.workbooks[A] = QStringList{QStringLiteral("S")};
    host.list = StringJobList({A});
    ConversionRun conversion(host, platform, kRunLocation, PathStyle::Windows);
    int nestedStores = -1;
    platform.onEvents = [&] {
        if (nestedStores < 0) {
            nestedStores = 0;
            conversion.start(); // clicked while the run yields
            nestedStores = static_cast<int>(script.stores.size());
        }
    };
    conversion.start();
    EXPECT_EQ(nestedStores, 0);
    EXPECT_EQ(script.stores.size(), 1u);
    EXPECT_EQ(messageTexts(), QStringList{"Done."});
    EXPECT_FALSE(conversion.converting());
}

TEST_F(RunFixture, PausesFourPerFileAndFivePerWorksheet)
{
    script.workbooks[A] = QStringList{QStringLiteral("S1"), QStringLiteral("S2")};
    host.list = StringJobList({A});
    host.pause = QStringLiteral("1.5");
    const double start = platform.clock;
    run();
    // 4 per file + 5 per worksheet, each 1.5 s long: the scripted clock moves only while waiting.
    const int pauses = static_cast<int>(std::lround((platform.clock - start) / 1.5));
    EXPECT_EQ(pauses, 4 + 5 * 2);

    // "abc" and "" make every pause return at once.
    for (const QString& text : {QStringLiteral("abc"), QString()}) {
        host.pause = text;
        const int waits = platform.waits;
        run();
        EXPECT_EQ(platform.waits, waits);
    }
}

TEST_F(RunFixture, ProgressDividesByTheCountOfTheMoment)
{
    const QStringList files{QStringLiteral(R"(C:\1.xls)"), QStringLiteral(R"(C:\2.xls)"), QStringLiteral(R"(C:\3.xls)"),
                            QStringLiteral(R"(C:\4.xls)")};
    for (const QString& f : files)
        script.workbooks[f] = QStringList{QStringLiteral("S")};
    host.list = StringJobList(files);
    run();
    EXPECT_EQ(host.progress, (std::vector<double>{25, 50, 75, 100, 0}));
}

TEST_F(RunFixture, OutputUrlsForWindowsPaths)
{
    constexpr auto Beside = OutputChoice::BesideInput, Folder = OutputChoice::OutputFolder, None = OutputChoice::None;
    const struct {
        const char* input;
        OutputChoice choice;
        const char* folder;
        const char* url;
    } cases[] = {
        {R"(C:\data\report.xls)", Beside, "", "file:///C:/data/report.ods"},
        {R"(C:\data\report.2021.xlsx)", Beside, "", "file:///C:/data/report.2021.ods"},
        {R"(C:\data\report.xls)", Folder, R"(D:\out\)", "file:///D:/out/report.ods"},
        {R"(C:\data\report.xls)", Folder, R"(\\server\share)", "file:////server/share/report.ods"},
        {R"(C:\data\noext)", Beside, "", "file:///C:/data/ods"},
        {R"(C:\data\report.xls.xls)", Beside, "", "file:///C:/data/report.xls.ods"},
        // Neither option selected (as stored settings can leave the window): the input's own path.
        {R"(C:\data\report.xls)", None, R"(D:\out\)", "file:///C:/data/report.ods"},
    };
    for (const auto& c : cases) {
        script.stores.clear();
        script.calls.clear();
        const QString input = QString::fromLatin1(c.input);
        script.workbooks[input] = QStringList{QStringLiteral("S")};
        host.list = StringJobList({input});
        host.choice = c.choice;
        host.folder = QString::fromLatin1(c.folder);
        // IsFolder on this machine cannot see D:\out: the folder test is for the output folder
        // only, so the run is driven file by file as the window would after the test passed.
        ErrorTrap trap(platform, kRunLocation);
        RunSession session(host, platform, trap, PathStyle::Windows);
        session.convertFile(1);
        ASSERT_EQ(script.stores.size(), 1u) << c.input;
        EXPECT_EQ(script.stores[0].url, QString::fromLatin1(c.url)) << c.input;
    }
}

TEST_F(RunFixture, PosixOutputsAreFileUrlsOfAbsolutePaths)
{
    QTemporaryDir out;
    const QString input = QStringLiteral("/home/user/data/report 2021#1.xlsx");
    script.workbooks[input] = QStringList{QStringLiteral("S")};
    host.list = StringJobList({input});
    run(PathStyle::Posix);
    ASSERT_EQ(script.stores.size(), 1u);
    EXPECT_EQ(script.stores[0].url, QStringLiteral("file:///home/user/data/report 2021#1.ods"));

    host.choice = OutputChoice::OutputFolder;
    host.folder = out.path() + QStringLiteral("//");
    run(PathStyle::Posix);
    ASSERT_EQ(script.stores.size(), 2u);
    EXPECT_EQ(script.stores[1].url, QStringLiteral("file://") + out.path() + QStringLiteral("/report 2021#1.ods"));
}

TEST_F(RunFixture, UnopenedWorkbookIsNotStoredAndTheRunGoesOn)
{
    const QString bad = QStringLiteral(R"(C:\data\bad.xlsx)");
    script.workbooks[A] = QStringList{QStringLiteral("S")};
    host.list = StringJobList({bad, A});
    run();
    ASSERT_EQ(script.stores.size(), 1u);
    EXPECT_EQ(script.stores[0].url, QStringLiteral("file:///C:/data/a.ods"));
    const QStringList texts = messageTexts();
    EXPECT_TRUE(texts[0].contains("at line 158"));
    bool reportedStore = false;
    for (const QString& t : texts) {
        if (t.contains("at line 242"))
            reportedStore = t.startsWith("C:/data/bad.ods was not saved because its workbook C:\\data\\bad.xlsx could not be opened.");
    }
    EXPECT_TRUE(reportedStore);
    EXPECT_EQ(texts.last(), "Done.");
}

TEST_F(RunFixture, NeverStoresOverAListedInput)
{
    QTemporaryDir dir;
    const QString ods = dir.filePath(QStringLiteral("book.ods"));
    script.workbooks[ods] = QStringList{QStringLiteral("S")};
    host.list = StringJobList({ods});
    run(PathStyle::Posix);
    EXPECT_TRUE(script.stores.empty());
    ASSERT_GE(platform.messages.size(), 2u);
    EXPECT_TRUE(platform.messages[0].text.contains("is an input file in the job list"));
    EXPECT_TRUE(platform.messages[0].text.contains("at line 242"));
}

TEST_F(RunFixture, TwoEntriesWithOneOutputGetDistinctFiles)
{
    const QString first = QStringLiteral("/data/a.xlsx"), other = QStringLiteral("/other/a.xls");
    script.workbooks[first] = QStringList{QStringLiteral("S")};
    script.workbooks[other] = QStringList{QStringLiteral("T")};
    host.list = StringJobList({first, other, first});
    host.choice = OutputChoice::OutputFolder;
    QTemporaryDir out;
    host.folder = out.path();
    run(PathStyle::Posix);
    ASSERT_EQ(script.stores.size(), 3u);
    const QString base = QStringLiteral("file://") + out.path();
    EXPECT_EQ(script.stores[0].url, base + QStringLiteral("/a.ods"));
    EXPECT_EQ(script.stores[1].url, base + QStringLiteral("/a (2).ods"));
    EXPECT_EQ(script.stores[2].url, base + QStringLiteral("/a (3).ods"));
    // A renamed output is a note, not an error: no box until "Done.", and the host has the notes.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Done.")});
    ASSERT_EQ(host.notes.size(), 2u);
    EXPECT_EQ(host.notes[0].input, other);
    EXPECT_EQ(host.notes[0].output, out.path() + QStringLiteral("/a (2).ods"));
    EXPECT_EQ(host.notes[0].what, QStringLiteral("stored as a (2).ods, because an earlier file of this run was already stored as a.ods"));
    EXPECT_EQ(host.notes[1].input, first);
    EXPECT_EQ(host.notes[1].output, out.path() + QStringLiteral("/a (3).ods"));
    const QString saved = notesText(host.notes);
    EXPECT_TRUE(saved.startsWith(QStringLiteral("File\tStored as\tWhat\tWhere\n/other/a.xls\t"))) << saved.toStdString();
    EXPECT_EQ(saved.count(QLatin1Char('\n')), 3);
}
