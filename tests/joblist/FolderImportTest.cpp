/*
 * These tests cover importFolder. It asks for an extension pattern in an input prompt and then for
 * a folder in a browser, saves the answers as "Extension" and "LastFolder", walks the folder and
 * appends matching files to the job list. A pointer callback receives 11 before the walk and 0
 * after it. ScriptedPlatform replays queued answers and records prompts, browses, messages and
 * yields. Session bundles it with an in-memory store, the list and the pointer values seen.
 * Expected lists are rebuilt from the real tree, breadth first, with each folder in listing order.
 * When a step fails, a message box appears and the import still goes on.
 */
#include "core/ApplicationTitle.h"
#include "core/Error.h"
#include "joblist/FolderImport.h"
#include "tests/joblist/TreeFixture.h"
#include "tests/support/ScriptedPlatform.h"

#include <gtest/gtest.h>

using namespace cw;
using cw::test::TempTree;

namespace {

// importFolder receives this location string, and failure messages quote it followed by "at line"
// and a number.
const QString kLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton4_Click");

// A tree with workbooks, other files and lock files on three levels.
struct ImportTree {
    ImportTree()
    {
        // The mixed-case data.XLS checks case-insensitive matching, README has no extension,
        // a..xls checks a pattern typed with a leading dot, and R/empty adds a folder with nothing
        // in it.
        for (const char* f : {"R/Book1.xlsx", "R/~$Book1.xlsx", "R/notes.txt", "R/data.XLS", "R/README", "R/sub/Book2.xlsm",
                              "R/sub/deeper/Book3.xls", "R/sub/deeper/more.txt", "R/other/a..xls"})
            tree.file(QString::fromUtf8(f));
        tree.folder(QStringLiteral("R/empty"));
    }
    QString r() const { return tree.path(QStringLiteral("R")); }

    // The files of the tree that pass the filter, folder by folder breadth first, each folder's
    // files in the order the file system lists them, lock files left out.
    QStringList expected(const std::function<bool(const QString&)>& wanted) const
    {
        QStringList out;
        // The folder is joined to the name with no separator added, so breadthFirst's paths end
        // with one.
        for (const QString& folder : test::breadthFirst(r())) {
            for (const QString& name : test::listingOrder(folder)) {
                // Folders and names starting with '~' are always left out; the filter decides the
                // rest.
                if (!QFileInfo(folder + name).isDir() && !name.startsWith(QLatin1Char('~')) && wanted(name))
                    out << folder + name;
            }
        }
        return out;
    }

    TempTree tree;
};

struct Session {
    test::ScriptedPlatform platform;
    MemorySettingsStore settings;
    StringJobList list;
    // Every value passed to the pointer callback is kept, in call order.
    std::vector<int> pointers;

    // One answer is queued for the prompt and one for the browser before the call, since the
    // platform replays them in order; an empty string stands for Cancel.
    void click(const QString& answer, const QString& folder)
    {
        platform.inputAnswers.push_back(answer);
        platform.folderAnswers.push_back(folder);
        importFolder(platform, settings, list, [this](int p) { pointers.push_back(p); }, kLocation, PathStyle::Posix);
    }
    // The "<absent>" default tells a key that was never written apart from one saved empty.
    QString setting(const QString& key) { return settings.get(key, QStringLiteral("<absent>")); }
};

// The match ignores case, so data.XLS counts as .xls.
bool endsWithAny(const QString& name, std::initializer_list<const char*> suffixes)
{
    for (const char* s : suffixes) {
        if (name.endsWith(QString::fromUtf8(s), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

TEST(FolderImport, AnswersPickTheFilesInWalkOrder)
{
    ImportTree t;
    const struct {
        const char* answer;
        std::function<bool(const QString&)> wanted;
    } cases[] = {
        {"xl*", [](const QString& n) { return endsWithAny(n, {".xlsx", ".xls", ".xlsm"}); }},
        {"*", [](const QString&) { return true; }},
        {"txt", [](const QString& n) { return n.endsWith(QStringLiteral(".txt")); }},
        // A leading dot is kept as typed: the pattern is "*..xls".
        {".xls", [](const QString& n) { return n == QStringLiteral("a..xls"); }},
    };
    for (const auto& c : cases) {
        // A fresh Session for each case keeps settings, list and pointers from carrying over; only
        // the tree is shared.
        Session s;
        s.click(QString::fromUtf8(c.answer), t.r());
        EXPECT_EQ(s.list.entries(), t.expected(c.wanted)) << c.answer;
        // The answer is saved exactly as typed, not as the pattern made from it.
        EXPECT_EQ(s.setting(QStringLiteral("Extension")), QString::fromUtf8(c.answer));
        EXPECT_EQ(s.setting(QStringLiteral("LastFolder")), t.r());
        // The pointer is set once before the walk and reset once after it.
        EXPECT_EQ(s.pointers, (std::vector<int>{11, 0}));
        EXPECT_TRUE(s.platform.messages.empty());
    }
}

TEST(FolderImport, PromptAndBrowserRememberTheLastAnswers)
{
    ImportTree t;
    Session s;
    s.click(QStringLiteral("txt"), t.r());
    s.click(QStringLiteral("xl*"), QString());  // cancelled in the browser

    ASSERT_EQ(s.platform.prompts.size(), 2u);
    const auto& first = s.platform.prompts[0];
    EXPECT_EQ(first.prompt, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)"));
    EXPECT_EQ(first.title, ApplicationTitle());
    // With nothing saved, the prompt offers "xl*"; on the second click it offers the previous
    // answer, "txt".
    EXPECT_EQ(first.defaultAnswer, QStringLiteral("xl*"));
    EXPECT_EQ(s.platform.prompts[1].defaultAnswer, QStringLiteral("txt"));
    ASSERT_EQ(s.platform.browses.size(), 2u);
    EXPECT_EQ(s.platform.browses[0].title, QStringLiteral("Please select folder:"));
    // The first browse starts with no folder; the next starts in the last folder chosen.
    EXPECT_EQ(s.platform.browses[0].startFolder, QString());
    EXPECT_EQ(s.platform.browses[1].startFolder, t.r());

    // The cancelled browser kept the new answer and the old folder, and added nothing.
    EXPECT_EQ(s.setting(QStringLiteral("Extension")), QStringLiteral("xl*"));
    EXPECT_EQ(s.setting(QStringLiteral("LastFolder")), t.r());
    EXPECT_EQ(s.list.entries(), t.expected([](const QString& n) { return n.endsWith(QStringLiteral(".txt")); }));
    // Cancelling the browser never reaches the walk, so only the first click set and reset the
    // pointer.
    EXPECT_EQ(s.pointers, (std::vector<int>{11, 0}));
}

TEST(FolderImport, CancelInThePromptDoesNothingElse)
{
    ImportTree t;
    Session s;
    s.settings.save(QStringLiteral("Extension"), QStringLiteral("txt"));
    s.list.append(QStringLiteral("/kept.xls"));
    s.click(QString(), t.r());  // Cancel, or an empty answer
    // With the prompt cancelled, no browser opens, nothing is saved, nothing is added and the
    // pointer is never touched.
    EXPECT_TRUE(s.platform.browses.empty());
    EXPECT_EQ(s.setting(QStringLiteral("Extension")), QStringLiteral("txt"));
    EXPECT_EQ(s.setting(QStringLiteral("LastFolder")), QStringLiteral("<absent>"));
    EXPECT_EQ(s.list.entries(), QStringList{QStringLiteral("/kept.xls")});
    EXPECT_TRUE(s.pointers.empty());
}

TEST(FolderImport, TwiceTheSameFolderAfterExistingEntries)
{
    ImportTree t;
    Session s;
    s.list.append(QStringLiteral("/first.xls"));
    s.click(QStringLiteral("xl*"), t.r());
    s.click(QStringLiteral("xl*"), t.r() + QLatin1Char('/'));  // a folder given with its separator
    const QStringList once = t.expected([](const QString& n) { return endsWithAny(n, {".xlsx", ".xls", ".xlsm"}); });
    // A trailing separator gives the same paths, and importing the same folder twice appends its
    // files twice, with no duplicates removed.
    EXPECT_EQ(s.list.entries(), QStringList{QStringLiteral("/first.xls")} + once + once);
}

TEST(FolderImport, NothingMatchingAddsNothingQuietly)
{
    ImportTree t;
    Session s;
    s.click(QStringLiteral("doc"), t.r());
    EXPECT_TRUE(s.list.entries().isEmpty());
    EXPECT_TRUE(s.platform.messages.empty());
    // An empty match still sets and resets the pointer and shows no message.
    EXPECT_EQ(s.pointers, (std::vector<int>{11, 0}));
}

TEST(FolderImport, HiddenFilesReadOnlyOnesStay)
{
    TempTree tree;
    tree.file(QStringLiteral("R/visible.xls"), 0666);
    tree.file(QStringLiteral("R/.hidden.xls"), 0666);    // hidden and archived only: 34
    tree.file(QStringLiteral("R/.readonly.xls"), 0444);  // and read-only: 35
    tree.file(QStringLiteral("R/sub/.hidden2.xls"), 0666);
    const QString r = tree.path(QStringLiteral("R"));
    // withUserPermissions runs the walk as an unprivileged user and returns an empty result when
    // it cannot. Sorting removes any dependence on listing order.
    const auto outcome = test::withUserPermissions(tree.root(), [&] {
        Session s;
        s.click(QStringLiteral("*"), r);
        return s.list.entries();
    });
    if (!outcome)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    QStringList got = *outcome;
    got.sort();
    // Per this expectation, dotted files are left out unless they are read-only, and the hidden
    // file in the subfolder is left out too.
    EXPECT_EQ(got, (QStringList{r + QStringLiteral("/.readonly.xls"), r + QStringLiteral("/visible.xls")}));
}

TEST(FolderImport, UnreadableSubfolderIsLeftOut)
{
    ImportTree t;
    // Mode 0 makes R/sub unreadable, so Book2 and Book3 must be missing from the result.
    t.tree.chmod(QStringLiteral("R/sub"), 0);
    const auto outcome = test::withUserPermissions(t.tree.root(), [&] {
        Session s;
        s.click(QStringLiteral("xl*"), t.r());
        QStringList out = s.list.entries();
        // The message count is appended to the returned list, so one comparison checks both the
        // files and the absence of any message.
        out << QStringLiteral("messages:%1").arg(s.platform.messages.size());
        return out;
    });
    if (!outcome)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    QStringList expected;
    for (const QString& name : test::listingOrder(t.r())) {
        if (endsWithAny(name, {".xlsx", ".xls"}) && !name.startsWith(QLatin1Char('~')))
            expected << t.r() + QLatin1Char('/') + name;
    }
    // The top folder's matches come first in listing order, then the folder beside the unreadable
    // one; nothing below R/sub appears.
    expected << t.r() + QStringLiteral("/other/a..xls") << QStringLiteral("messages:0");
    EXPECT_EQ(*outcome, expected);
}

TEST(FolderImport, FailingStepsShowTheBoxAndTheImportGoesOn)
{
    ImportTree t;
    const QStringList all = t.expected([](const QString& n) { return endsWithAny(n, {".xlsx", ".xls", ".xlsm"}); });

    // The settings store refuses to write: both writes fail, the import still runs.
    {
        // Every SaveSetting throws, so both the Extension and the LastFolder writes fail and each
        // shows its own message.
        struct FailingWrites : MemorySettingsStore {
            void SaveSetting(const QString&, const QString&, const QString&, const QString&) override
            {
                throw Error(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
            }
        };
        test::ScriptedPlatform platform;
        FailingWrites settings;
        StringJobList list;
        platform.inputAnswers.push_back(QStringLiteral("xl*"));
        platform.folderAnswers.push_back(t.r());
        importFolder(platform, settings, list, [](int) {}, kLocation, PathStyle::Posix);
        ASSERT_EQ(platform.messages.size(), 2u);
        // section(0, 1) keeps the text up to the second '\r': the error text and the location
        // line.
        EXPECT_EQ(platform.messages[0].text.section(QLatin1Char('\r'), 0, 1),
                  QStringLiteral("Permission denied\r\nin Tamberlow2021/08/31.Form1.PushButton4_Click at line 104"));
        EXPECT_TRUE(platform.messages[1].text.contains(QStringLiteral("PushButton4_Click at line 334\r\r")));
        EXPECT_EQ(platform.messages[1].caption, QStringLiteral("Application Error"));
        EXPECT_EQ(list.entries(), all);
    }
    // Setting the busy pointer fails: reported with its step; the pointer is still reset at the end.
    {
        Session s;
        s.platform.inputAnswers.push_back(QStringLiteral("xl*"));
        s.platform.folderAnswers.push_back(t.r());
        importFolder(
            s.platform, s.settings, s.list,
            [&](int p) {
                // Only the value 11 throws, so it is reported once with its own location. The 0 at
                // the end still reaches the callback and is the only value recorded.
                if (p == 11)
                    throw Error(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
                s.pointers.push_back(p);
            },
            kLocation, PathStyle::Posix);
        ASSERT_EQ(s.platform.messages.size(), 1u);
        EXPECT_TRUE(s.platform.messages[0].text.startsWith(
            QStringLiteral("Invalid property value\r\nin Tamberlow2021/08/31.Form1.PushButton4_Click at line 114")));
        EXPECT_EQ(s.list.entries(), all);
        EXPECT_EQ(s.pointers, std::vector<int>{0});
    }
}

TEST(FolderImport, BusyPointerShowsWhileTheWalkYields)
{
    ImportTree t;
    Session s;
    std::vector<int> seenDuringYields;
    // At each yield this records the latest pointer value, or -1 if none was set yet. If every
    // value is 11, the pointer was set before the first yield and not reset until after the last.
    s.platform.onEvents = [&] { seenDuringYields.push_back(s.pointers.empty() ? -1 : s.pointers.back()); };
    s.click(QStringLiteral("*"), t.r());
    ASSERT_FALSE(seenDuringYields.empty());
    EXPECT_TRUE(std::all_of(seenDuringYields.begin(), seenDuringYields.end(), [](int p) { return p == 11; }));
}
