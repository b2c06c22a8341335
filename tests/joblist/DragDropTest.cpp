/*
 * These tests cover how the job list takes dropped paths. addDroppedPaths appends to a
 * StringJobList through a ScriptedPlatform, and acceptsDrag, hasFileList and droppedPaths decide
 * which drags count and which paths they carry. Dropped files stand exactly as dropped, whatever
 * their kind or whether they exist. Dropped folders are replaced by the files found inside them.
 * Real trees are built with TempTree, and expected folder contents follow the file system's own
 * listing order, because that order is not fixed.
 */
#include "joblist/DragDrop.h"
#include "tests/joblist/TreeFixture.h"
#include "tests/support/ScriptedPlatform.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace cw;
using cw::test::TempTree;

namespace {

// The whole list is returned, so expectations include entries that were there before the drop.
QStringList drop(const QStringList& paths, StringJobList& list, test::ScriptedPlatform& platform)
{
    addDroppedPaths(paths, list, platform, PathStyle::Posix);
    return list.entries();
}

// The files of a folder in the order the file system lists them, restricted to names.
QStringList inListingOrder(const QString& folder, const QStringList& names)
{
    QStringList out;
    // Filtering the listing by name keeps the file system's order, so the expectation holds
    // however the file system sorts.
    for (const QString& n : test::listingOrder(folder)) {
        if (names.contains(n))
            out << folder + QLatin1Char('/') + n;
    }
    return out;
}

} // namespace

TEST(DragDrop, DroppedFilesStandAsDroppedInDropOrder)
{
    TempTree tree;
    tree.file(QStringLiteral("a.xls"));
    tree.file(QStringLiteral("b.txt"));
    tree.file(QStringLiteral("~$c.xlsx"));
    tree.file(QStringLiteral(".hidden.xls"), 0666);
    const QStringList dropped{tree.path(QStringLiteral("a.xls")), tree.path(QStringLiteral("b.txt")),
                              tree.path(QStringLiteral("~$c.xlsx")), tree.path(QStringLiteral(".hidden.xls")),
                              tree.root() + QStringLiteral("//gone.xls")};  // not there, doubled separator: as dropped
    test::ScriptedPlatform platform;
    StringJobList list(QStringList{QStringLiteral("/old.xls")});
    // The old entry stays first. Every dropped path follows unchanged, including the text file,
    // the lock file, the hidden file and the missing path with its doubled separator.
    EXPECT_EQ(drop(dropped, list, platform), QStringList{QStringLiteral("/old.xls")} + dropped);
    // The same file dropped again stands twice.
    EXPECT_EQ(drop({dropped[0]}, list, platform).count(dropped[0]), 2);
    // Even the missing path raises no message.
    EXPECT_TRUE(platform.messages.empty());
}

TEST(DragDrop, DroppedFolderGivesItsFilesInWalkOrder)
{
    TempTree tree;
    for (const char* f : {"D/Book1.xls", "D/notes.txt", "D/~$Book1.xls", "D/Sub/Book2.xls"})
        tree.file(QString::fromUtf8(f));
    tree.file(QStringLiteral("D/.hidden.xls"), 0666);  // hidden and archived only
    tree.folder(QStringLiteral("D/Sub/Empty"));
    const QString d = tree.path(QStringLiteral("D"));
    test::ScriptedPlatform platform;
    StringJobList list;
    EXPECT_EQ(drop({d}, list, platform),
              inListingOrder(d, {"Book1.xls", "notes.txt"}) + QStringList{d + QStringLiteral("/Sub/Book2.xls")});
    // A positive yield count shows the folder walk hands control back to the platform while it
    // runs.
    EXPECT_GT(platform.yields, 0);
}

TEST(DragDrop, FoldersAndFilesMixedKeepTheDropOrder)
{
    TempTree tree;
    tree.file(QStringLiteral("F1/one.xls"));
    tree.file(QStringLiteral("F2/two.xls"));
    tree.file(QStringLiteral("loose.txt"));
    tree.folder(QStringLiteral("Empty"));
    tree.file(QStringLiteral(".stuff/inside.xls"));
    const QString f1 = tree.path(QStringLiteral("F1")), f2 = tree.path(QStringLiteral("F2"));
    const QString loose = tree.path(QStringLiteral("loose.txt")), hidden = tree.path(QStringLiteral(".stuff"));
    test::ScriptedPlatform platform;
    StringJobList list;
    // An empty folder adds nothing; a hidden folder is not found as a folder and stands as dropped.
    EXPECT_EQ(drop({f1, loose, tree.path(QStringLiteral("Empty")), hidden, f2}, list, platform),
              (QStringList{f1 + QStringLiteral("/one.xls"), loose, hidden, f2 + QStringLiteral("/two.xls")}));
}

TEST(DragDrop, OnlyDragsCarryingFilesAreTaken)
{
    // acceptsDrag only maps an already known "carries files" flag to accept or refuse.
    EXPECT_TRUE(acceptsDrag(true));
    EXPECT_FALSE(acceptsDrag(false));

    QMimeData text;
    text.setText(QStringLiteral("some text from an editor"));
    EXPECT_FALSE(hasFileList(&text));
    EXPECT_TRUE(droppedPaths(&text).isEmpty());
    // Null mime data gives false rather than being dereferenced.
    EXPECT_FALSE(hasFileList(nullptr));

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/book.xlsx"))});
    // A list of web URLs alone does not count as a file list.
    EXPECT_FALSE(hasFileList(&web));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/b.xls")), QUrl(QStringLiteral("https://example.com/x")),
                   QUrl::fromLocalFile(QStringLiteral("/data/a folder")), QUrl::fromLocalFile(QStringLiteral("/data/#1 %.xls"))});
    EXPECT_TRUE(hasFileList(&files));
    // Only the local files are kept, in drop order, as plain paths, so the space, '#' and '%' come
    // through as written; the https URL is dropped.
    EXPECT_EQ(droppedPaths(&files),
              (QStringList{QStringLiteral("/data/b.xls"), QStringLiteral("/data/a folder"), QStringLiteral("/data/#1 %.xls")}));
}
