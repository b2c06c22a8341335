/*
 * Tests the folder walk, the file listing, wildcard matching, the regular-file check, the
 * drive-root check and the unusual-name check against real trees that TempTree builds in a
 * temporary folder. A ScriptedPlatform serves as the Platform: it counts yields, records message
 * boxes, and can run a callback or throw on a chosen yield. Walk results are compared either as
 * paths relative to the tree's root or against breadthFirst, which reads each folder's listing
 * itself, so the expectations follow the file system's own order rather than an alphabetical one.
 * Tests that need permissions to count run through withUserPermissions and are skipped when no
 * unprivileged child can run.
 */
#include "core/Error.h"
#include "core/Windows1252.h"
#include "joblist/FileListing.h"
#include "joblist/FolderWalk.h"
#include "tests/joblist/TreeFixture.h"
#include "tests/support/ScriptedPlatform.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include <algorithm>
#include <initializer_list>

#include <gtest/gtest.h>

using namespace cw;
using cw::test::sorted;
using cw::test::TempTree;

namespace {

// Seeds the list with the start folder and a trailing '/', then returns the same list after
// GetSubDirectories2016 has grown it in place. This helper always walks with PathStyle::Posix.
QStringList walk(const QString& start, Platform& platform, bool recurse = true)
{
    QStringList folders{start + QLatin1Char('/')};
    GetSubDirectories2016(folders, recurse, platform, PathStyle::Posix);
    return folders;
}

// The paths relative to the tree's root, for readable comparisons ("R/A/" -> "R/A").
QStringList relative(const QStringList& paths, const TempTree& tree)
{
    QStringList out;
    for (QString p : paths) {
        // Cuts off the root and the '/' after it. For the root "/tmp/x", the path "/tmp/x/R/A/"
        // becomes "R/A/", and the chop below then leaves "R/A".
        p.remove(0, tree.root().size() + 1);
        if (p.endsWith(QLatin1Char('/')))
            p.chop(1);
        out.append(p);
    }
    return out;
}

} // namespace

// Three branches of different depth. The result's order is checked against breadthFirst, and its
// content is checked separately against a fixed list.
TEST(FolderWalk, BreadthFirstGroupedByParentInListingOrder)
{
    TempTree tree;
    for (const char* f : {"R/A/A1/X", "R/A/A2", "R/B/B1"})
        tree.folder(QString::fromUtf8(f));
    test::ScriptedPlatform platform;
    const QStringList result = walk(tree.path(QStringLiteral("R")), platform);

    // R, A, B, A1, A2, B1, X, with siblings in the order the file system lists them.
    EXPECT_EQ(relative(result, tree), relative(test::breadthFirst(tree.path(QStringLiteral("R"))), tree));
    // The sorted comparison fixes which folders appear without relying on the helper, so a helper
    // that missed a folder would still be caught here.
    EXPECT_EQ(sorted(relative(result, tree)),
              sorted(QStringList{"R", "R/A", "R/B", "R/A/A1", "R/A/A2", "R/B/B1", "R/A/A1/X"}));
    EXPECT_TRUE(platform.messages.empty());
    // The window gets to run while the walk goes on: at least once per folder.
    EXPECT_GE(platform.yields, 7);
}

// A walk started from inside a yield of another walk must return its own complete list. The outer
// walk must still return its list unchanged afterwards, so neither walk's list is disturbed by the
// other.
TEST(FolderWalk, AnotherWalkDuringAYieldRunsToItsEnd)
{
    TempTree tree;
    for (const char* f : {"R/A/A1", "R/B", "S/C/C1/C2"})
        tree.folder(QString::fromUtf8(f));
    test::ScriptedPlatform platform;
    QStringList nested;
    bool once = false;
    // The flag lets only the first yield start the nested walk. The nested walk yields on the same
    // platform, so without the flag each of its yields would start yet another walk.
    platform.onEvents = [&] {
        if (once)
            return;
        once = true;
        nested = walk(tree.path(QStringLiteral("S")), platform);
    };
    const QStringList outer = walk(tree.path(QStringLiteral("R")), platform);
    // Compared in full and in order, with the absolute paths and their trailing '/'.
    EXPECT_EQ(outer, test::breadthFirst(tree.path(QStringLiteral("R"))));
    EXPECT_EQ(nested, test::breadthFirst(tree.path(QStringLiteral("S"))));
}

// A folder without subfolders gives just itself. With recurse false, only the start and its direct
// children are listed, so A1 is absent. The file beside the folders is never taken for a folder.
TEST(FolderWalk, LeafFolderAndOneLevel)
{
    TempTree tree;
    tree.folder(QStringLiteral("R/A/A1"));
    tree.folder(QStringLiteral("R/B"));
    tree.file(QStringLiteral("R/A/file.xls"));
    test::ScriptedPlatform platform;
    EXPECT_EQ(relative(walk(tree.path(QStringLiteral("R/B")), platform), tree), QStringList{"R/B"});
    EXPECT_EQ(sorted(relative(walk(tree.path(QStringLiteral("R")), platform, false), tree)),
              sorted(QStringList{"R", "R/A", "R/B"}));
}

// Each name gets an inner folder below it. This shows that a refused name drops its whole subtree,
// not only itself, and that it does so without a message box.
TEST(FolderWalk, RefusedNamesLeaveOutTheirWholeSubtree)
{
    TempTree tree;
    // On POSIX names are UTF-8: only control characters and "?" are refused.
    const QStringList accepted{QStringLiteral("ok"), QStringLiteral("caf\u00e9 \u00a0\u00ff"), QStringLiteral("en\u2013dash"),
                               QStringLiteral("euro\u20ac"), QStringLiteral("kanji\u65e5")};
    // The refused names cover a C0 control, '?', DEL and a C1 control.
    const QStringList refused{QStringLiteral("bad\x01name"), QStringLiteral("q?mark"), QStringLiteral("del\x7f"),
                              QStringLiteral("c1\u0085")};
    for (const QString& name : accepted + refused)
        tree.folder(QStringLiteral("R/") + name + QStringLiteral("/inner"));
    test::ScriptedPlatform platform;
    const QStringList result = relative(walk(tree.path(QStringLiteral("R")), platform), tree);

    QStringList expected{QStringLiteral("R")};
    for (const QString& name : accepted)
        expected << QStringLiteral("R/") + name << QStringLiteral("R/") + name + QStringLiteral("/inner");
    EXPECT_EQ(sorted(result), sorted(expected));
    EXPECT_TRUE(platform.messages.empty());
}

// The root's length depends on where the temporary folder lies, so the length of a is sized
// against it. For a root of 20 characters, a has 180, R/a/ has 202 characters and R/a/b/ has 303.
// The walk lists R/a/b/ but never reaches c below it.
TEST(FolderWalk, FolderOf260CharactersIsListedButNotEntered)
{
    TempTree tree;
    const QString r = tree.path(QStringLiteral("R"));
    // R/a/ stays below 260 characters, R/a/b/ reaches past them.
    const QString a(static_cast<int>(200 - r.size()), QLatin1Char('a'));
    const QString b(100, QLatin1Char('b'));
    tree.folder(QStringLiteral("R/") + a + QLatin1Char('/') + b + QStringLiteral("/c"));
    // Stops the test when the temporary root is so long that R/a/ itself reaches 260 characters,
    // since the walk would then not enter a and the check below would prove nothing.
    ASSERT_LT((r + QLatin1Char('/') + a + QLatin1Char('/')).size(), 260);
    test::ScriptedPlatform platform;
    EXPECT_EQ(walk(r, platform), (QStringList{r + QLatin1Char('/'), r + QLatin1Char('/') + a + QLatin1Char('/'),
                                              r + QLatin1Char('/') + a + QLatin1Char('/') + b + QLatin1Char('/')}));
}

// The expected list holds R/ext and its inner folder but none of up, self or toA. A link is
// dropped when its target is a folder the walk already holds, and it is followed otherwise.
TEST(FolderWalk, LinkedFoldersNeverLoop)
{
    TempTree tree;
    tree.folder(QStringLiteral("R/A"));
    tree.folder(QStringLiteral("R/B"));
    tree.folder(QStringLiteral("OUT/inner"));
    tree.symlink(QStringLiteral("R/A/up"), tree.path(QStringLiteral("R")));   // back to the start
    tree.symlink(QStringLiteral("R/A/self"), QStringLiteral("."));            // to itself
    tree.symlink(QStringLiteral("R/B/toA"), QStringLiteral("../A"));          // to a folder already walked
    tree.symlink(QStringLiteral("R/ext"), tree.path(QStringLiteral("OUT")));  // out of the tree: walked
    test::ScriptedPlatform platform;
    const QStringList result = walk(tree.path(QStringLiteral("R")), platform);
    EXPECT_EQ(sorted(relative(result, tree)), sorted(QStringList{"R", "R/A", "R/B", "R/ext", "R/ext/inner"}));

    // Every real folder stands once.
    QStringList canonical;
    // canonicalFilePath resolves links, so two entries naming the same real folder would collapse
    // here and the two sizes would differ.
    for (const QString& f : result)
        canonical << QFileInfo(f).canonicalFilePath();
    canonical.removeDuplicates();
    EXPECT_EQ(canonical.size(), result.size());
}

// A and C get mode 0, so R lists them but they cannot be opened. The expected result leaves A and
// C out entirely, not just their children, and the walk still covers B's branch.
TEST(FolderWalk, UnreadableFoldersDropOutAndTheWalkGoesOn)
{
    TempTree tree;
    for (const char* f : {"R/A/A1", "R/B/B1", "R/C/C1"})
        tree.folder(QString::fromUtf8(f));
    tree.chmod(QStringLiteral("R/A"), 0);
    tree.chmod(QStringLiteral("R/C"), 0);
    // As root, mode 0 would not stop the reads, so the work runs as an ordinary user. Everything
    // it checks is packed into one string list so that it can come back from a child process.
    const auto outcome = test::withUserPermissions(tree.root(), [&] {
        test::ScriptedPlatform platform;
        QStringList out = relative(walk(tree.path(QStringLiteral("R")), platform), tree);
        // The chosen folder itself unreadable: it leaves the list.
        out << QStringLiteral("start:") + walk(tree.path(QStringLiteral("R/A")), platform).join(QLatin1Char(','));
        // The box count travels as text too; zero means unreadable folders drop out without a
        // message.
        out << QStringLiteral("messages:%1").arg(platform.messages.size());
        return out;
    });
    if (!outcome)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(*outcome, (QStringList{"R", "R/B", "R/B/B1", "start:", "messages:0"}));
}

// The platform throws an Error on one chosen yield, counted from 1 across the whole walk.
TEST(FolderWalk, FailuresOutsideAndInsideTheSubfolderListing)
{
    TempTree tree;
    tree.folder(QStringLiteral("R/A/A1"));
    tree.folder(QStringLiteral("R/B"));
    const QString r = tree.path(QStringLiteral("R"));
    const struct {
        int failingYield;
        int boxes;
        bool wholeTree;
    } cases[] = {
        // The first yield belongs to examining R: the box names the walk and the step, and the walk
        // goes on with its next step.
        {1, 1, true},
        // The second is inside R's subfolder listing: the listing ends quietly, R stays.
        {2, 0, false},
    };
    // A fresh platform for each case, so the message list and yield count start empty.
    for (const auto& c : cases) {
        test::ScriptedPlatform platform;
        int yield = 0;
        platform.onEvents = [&] {
            // Only the yield whose count equals failingYield throws; later yields pass, which lets
            // the test see the walk carry on.
            if (++yield == c.failingYield)
                throw Error(ErrorNumber::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
        };
        const QStringList result = walk(r, platform);
        ASSERT_EQ(static_cast<int>(platform.messages.size()), c.boxes) << c.failingYield;
        // Only the start of the box text is compared: the error's description, then the procedure
        // and line where the walk reports it.
        if (c.boxes > 0) {
            EXPECT_TRUE(platform.messages[0].text.startsWith(
                QStringLiteral("Invalid procedure call or argument\r\nin Pomerand2021/08/31.AddFolder.GetSubDirectories2016 at line 114\r\r")));
        }
        // In case 1 the whole tree still comes back in order. In case 2 only the start remains, so
        // the broken listing adds none of R's subfolders.
        EXPECT_EQ(result, c.wholeTree ? test::breadthFirst(r) : QStringList{r + QLatin1Char('/')}) << c.failingYield;
    }
}

// The folder mixes regular, hidden, lock-style and unreadable files with a folder, a FIFO and
// links, all named like workbooks. The link to a file is listed, and so is the unreadable file.
// The folder sub.xls, the FIFO, the dangling link and the link to a folder are left out.
TEST(GetFilesInFolder, FilesOnlyInListingOrderHiddenIncluded)
{
    TempTree tree;
    tree.folder(QStringLiteral("F/sub.xls"));
    for (const char* f : {"F/Book1.xlsx", "F/README", "F/.hidden", "F/~$lock.xlsx", "F/notes.txt"})
        tree.file(QString::fromUtf8(f));
    tree.file(QStringLiteral("F/unreadable.xls"), 0);
    tree.fifo(QStringLiteral("F/pipe.xls"));
    tree.symlink(QStringLiteral("F/link.xls"), QStringLiteral("Book1.xlsx"));
    tree.symlink(QStringLiteral("F/dangling.xls"), QStringLiteral("missing.xls"));
    tree.symlink(QStringLiteral("F/dirlink.xls"), QStringLiteral("sub.xls"));
    const QString f = tree.path(QStringLiteral("F"));

    // Filters the folder's raw listing by the given names, so each expectation keeps the order the
    // file system lists the names in.
    const auto inListingOrder = [&](const QStringList& names) {
        QStringList out;
        for (const QString& n : test::listingOrder(f)) {
            if (names.contains(n))
                out << n;
        }
        return out;
    };
    const QStringList every = inListingOrder({"Book1.xlsx", "README", ".hidden", "~$lock.xlsx", "notes.txt", "unreadable.xls", "link.xls"});
    EXPECT_EQ(GetFilesInFolder(f, QStringLiteral("*.*"), PathStyle::Posix), every);
    // A trailing '/' on the folder gives the same list.
    EXPECT_EQ(GetFilesInFolder(f + QLatin1Char('/'), QStringLiteral("*.*"), PathStyle::Posix), every);
    // With "*.xl*" only names whose extension starts with xl stay, so README, .hidden and
    // notes.txt go.
    EXPECT_EQ(GetFilesInFolder(f, QStringLiteral("*.xl*"), PathStyle::Posix),
              inListingOrder({"Book1.xlsx", "~$lock.xlsx", "unreadable.xls", "link.xls"}));
}

TEST(GetFilesInFolder, NameThatIsNoValidTextIsLeftOut)
{
    TempTree tree;
    tree.file(QStringLiteral("F/good.xls"));
    // Latin-1 bytes in a UTF-8 file system: the name cannot be written as text and reopened.
    const QByteArray raw = QFile::encodeName(tree.path(QStringLiteral("F"))) + "/caf\xe9.xls";
    // Created through the raw bytes, because a path held as text could not name this file.
    FILE* file = std::fopen(raw.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // Only good.xls comes back: the name that cannot be decoded is left out, and no error is
    // raised.
    EXPECT_EQ(GetFilesInFolder(tree.path(QStringLiteral("F")), QStringLiteral("*.*"), PathStyle::Posix),
              QStringList{QStringLiteral("good.xls")});
    std::remove(raw.constData());  // the tree's own removal cannot name it either
}

// A folder of 130 files comes back complete and in listing order. A pattern with no match, an
// empty folder and a missing folder each give an empty list rather than an error.
TEST(GetFilesInFolder, HundredAndThirtyFilesAndEmptyResults)
{
    TempTree tree;
    for (int i = 0; i < 130; ++i)
        tree.file(QStringLiteral("F/file%1.xls").arg(i));
    tree.folder(QStringLiteral("E"));
    const QStringList names = GetFilesInFolder(tree.path(QStringLiteral("F")), QStringLiteral("*.xl*"), PathStyle::Posix);
    EXPECT_EQ(names.size(), 130);
    EXPECT_EQ(names, test::listingOrder(tree.path(QStringLiteral("F"))));

    EXPECT_TRUE(GetFilesInFolder(tree.path(QStringLiteral("F")), QStringLiteral("*.txt"), PathStyle::Posix).isEmpty());
    EXPECT_TRUE(GetFilesInFolder(tree.path(QStringLiteral("E")), QStringLiteral("*.*"), PathStyle::Posix).isEmpty());
    // A missing folder gives an empty list, whereas the next test shows an unreadable one throws.
    EXPECT_TRUE(GetFilesInFolder(tree.path(QStringLiteral("missing")), QStringLiteral("*.*"), PathStyle::Posix).isEmpty());
}

// The thrown Error's number and description come back from the child as two strings.
TEST(GetFilesInFolder, UnreadableFolderIsPermissionDenied)
{
    TempTree tree;
    tree.file(QStringLiteral("F/a.xls"));
    tree.chmod(QStringLiteral("F"), 0);
    const auto outcome = test::withUserPermissions(tree.root(), [&] {
        try {
            GetFilesInFolder(tree.path(QStringLiteral("F")), QStringLiteral("*.*"), PathStyle::Posix);
            return QStringList{QStringLiteral("no failure")};
        } catch (const Error& e) {
            return QStringList{QString::number(e.number()), e.description()};
        }
    });
    if (!outcome)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(*outcome, (QStringList{"70", "Permission denied"}));
}

// Matching ignores case, non-ASCII letters included, and '?' matches exactly one character. "*.*"
// matches every name, and "*.xl*" needs a dot before the xl.
TEST(GetFilesInFolder, WildcardsMatchLikeTheDirectorySearch)
{
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"Book1.xlsx", "*.xl*", true},
        {"BOOK1.XLS", "*.xl*", true},
        {"report.Xlsm", "*.xl*", true},
        {"a.b.xlsx", "*.xl*", true},
        {".xlsx", "*.xl*", true},
        {"xlsx", "*.xl*", false},   // no dot
        {"README", "*.xl*", false},
        {"notes.txt", "*.xl*", false},
        {"README", "*.*", true},    // every name, with or without a dot
        {"a.b.c", "*.*", true},
        {".hidden", "*.*", true},
        {"a.txt", "*.txt", true},
        {"a.TXT", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"a.xls", "*..xls", false}, // a leading dot in the answer stays as typed
        {"a..xls", "*..xls", true},
        {"ab.x", "a?.x", true},
        {"a.x", "a?.x", false},
        {"abc.x", "a?.x", false},
        {"\u00c4rger.xls", "\u00e4*.XLS", true},
        {"anything", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match) << c.name << " ~ " << c.pattern;
}

// Only paths that end at a regular file count, a link to one included. Folders, a link to a
// folder, a FIFO, a dangling link, a missing file, a trailing '/' after a file and an empty path
// all give false.
TEST(IsExistingFile, RegularFilesOnly)
{
    TempTree tree;
    tree.file(QStringLiteral("f.xls"));
    tree.file(QStringLiteral("locked.xls"), 0);
    tree.folder(QStringLiteral("dir"));
    tree.fifo(QStringLiteral("pipe"));
    tree.symlink(QStringLiteral("link"), QStringLiteral("f.xls"));
    tree.symlink(QStringLiteral("dangling"), QStringLiteral("nothing"));
    tree.symlink(QStringLiteral("dirlink"), QStringLiteral("dir"));
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {tree.path(QStringLiteral("f.xls")), true},
        {tree.path(QStringLiteral("locked.xls")), true},  // no data access is asked for
        {tree.path(QStringLiteral("link")), true},
        {tree.path(QStringLiteral("dir")), false},
        {tree.path(QStringLiteral("dir/")), false},
        {tree.path(QStringLiteral("dirlink")), false},
        {tree.path(QStringLiteral("pipe")), false},       // and returns without waiting for a writer
        {tree.path(QStringLiteral("dangling")), false},
        {tree.path(QStringLiteral("missing.xls")), false},
        {tree.path(QStringLiteral("f.xls/")), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExistingFile(c.path), c.exists) << c.path.toStdString();
}

// Covers the POSIX root with one or two slashes, and Windows drive and UNC share roots, with and
// without the extra separator a list entry carries. A bare "C:", a server without a share, and
// deeper folders are not roots.
TEST(FolderWalk, DriveRoots)
{
    const struct {
        const char* folder;
        PathStyle style;
        bool root;
    } cases[] = {
        {"/", PathStyle::Posix, true},
        {"//", PathStyle::Posix, true},
        {"/home/", PathStyle::Posix, false},
        {"", PathStyle::Posix, false},
        {R"(C:\)", PathStyle::Windows, true},
        {R"(C:\\)", PathStyle::Windows, true},  // the chosen root with the list's separator added
        {R"(C:\Data\)", PathStyle::Windows, false},
        {R"(\\server\share\)", PathStyle::Windows, true},
        {R"(\\server\share\dir\)", PathStyle::Windows, false},
        {R"(\\server\)", PathStyle::Windows, false},
        {"C:", PathStyle::Windows, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDriveRoot(QString::fromUtf8(c.folder), c.style), c.root) << c.folder;
}

namespace {

// File names and whether HasUnusualChars finds them unusual under one path style.
struct NameCase {
    const char* name;
    bool unusual;
};

// Checks each name under the one style given and prints the name when a check fails.
void expectUnusual(std::initializer_list<NameCase> cases, PathStyle style)
{
    for (const NameCase& c : cases)
        EXPECT_EQ(HasUnusualChars(QString::fromUtf8(c.name), style), c.unusual) << c.name;
}

} // namespace

// Under POSIX, letters of any script, typographic punctuation, and characters beyond the Basic
// Multilingual Plane pass. Tab, DEL, C1 controls and '?' are flagged.
TEST(HasUnusualChars, UnicodeCodePointsOnPosix)
{
    expectUnusual({
        {"", false},
        {"\u041e\u0442\u0447\u0451\u0442\u044b", false},  // Cyrillic
        {"\u03a0\u03af\u03bd\u03b1\u03ba\u03b5\u03c2", false},  // Greek
        {"\u65e5\u672c\u8a9e", false},  // Japanese
        {"\u0142\u00f3d\u017a \u0151", false},
        {"en\u2013dash \u20ac \u201c", false},
        {"\U0001F600", false},
        {"tab\t", true},
        {"del\x7f", true},
        {"c1\u0085", true},
        {"c1\u009f", true},
        {"q?", true},
    }, PathStyle::Posix);
    // A lone surrogate stands for bytes that were no valid UTF-8.
    EXPECT_TRUE(HasUnusualChars(QString(QChar(0xD800)), PathStyle::Posix));
}

// Under Windows, each character is judged by its Windows-1252 code. Ordinary text and the codes
// from 160 to 255 pass. Controls, DEL, '?', the sampled codes between 128 and 159, and characters
// outside the code page are flagged.
TEST(HasUnusualChars, Windows1252Codes)
{
    expectUnusual({
        {"", false},
        {"Book 1 (final)", false},
        {"caf\u00e9 \u00a0\u00a1\u00ff", false}, // 160 to 255 are fine
        {"tab\t", true},
        {"ctl\x1f", true},
        {"del\x7f", true},
        {"en\u2013dash", true},                 // 150
        {"euro\u20ac", true},                   // 128
        {"quote\u201c", true},                  // 147
        {"q?", true},                           // 63
        {"\u0100", true},                       // outside the code page: "?"
        {"\u65e5\u672c", true},
        {"\U0001F600", true},
        {"c1\u0085", true},
    }, PathStyle::Windows);
    // These check the code lookup on its own, so a failing name case above can be told apart from
    // a wrong mapping.
    EXPECT_EQ(toWindows1252(QChar(0x2013)), 150);
    EXPECT_EQ(toWindows1252(QChar(0x20AC)), 128);
    EXPECT_EQ(toWindows1252(QChar(0x0178)), 159);
    EXPECT_EQ(toWindows1252(QChar(0x00E9)), 233);
    EXPECT_EQ(toWindows1252(QChar(0x0100)), 63);
}
