// The window's folder sources: Add All Excel File(s) In Folder, and files and folders dragged
// from a file manager onto the job list.
#include "tests/gui/FormFixture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

using namespace cw;

namespace {

// Each test gets a shown window and a temporary tree. In tree there is a workbook, a text file, a
// name starting with ~$ and a subfolder workbook, and loose.xlsx lies beside tree.
class FolderSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = &f.load();
        form->show();
        for (const char* name : {"tree/Book1.xls", "tree/notes.txt", "tree/~$Book1.xls", "tree/Sub/Book2.xlsx",
                                 "loose.xlsx"})
            write(name);
    }
    QString path(const char* name) const { return data.filePath(QString::fromLatin1(name)); }
    void write(const char* name) const
    {
        // Parent folders are made first, and each file holds one byte.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    QStringList entries() const
    {
        QStringList result;
        // ListView1 indices run from 1 to count.
        for (int i = 1; i <= form->ListView1->count(); ++i)
            result.append(form->ListView1->text(i));
        return result;
    }
    // Sends a drag onto the list; returns whether the list took it, and drops it when it did.
    bool drag(QMimeData& data)
    {
        QWidget* target = form->ListView1->viewport();
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // As in a real drag, the drop is sent only when the enter event was accepted.
        // processEvents then runs any work the drop queued before the caller reads the entries.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QApplication::processEvents();
        return true;
    }

    QTemporaryDir data;
    test::FormFixture f;
    Form1* form = nullptr;
};

} // namespace

TEST_F(FolderSources, DroppedFilesAndFoldersAreAppendedInDropOrder)
{
    form->ListView1->append(QStringLiteral("/earlier.xls"));
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(path("tree")), QUrl::fromLocalFile(path("loose.xlsx"))});
    ASSERT_TRUE(drag(dropped));
    QStringList fromTree = entries().mid(1, 2);
    fromTree.sort();
    EXPECT_EQ(fromTree, (QStringList{path("tree/Book1.xls"), path("tree/notes.txt")}));
    EXPECT_EQ(entries().mid(3), (QStringList{path("tree/Sub/Book2.xlsx"), path("loose.xlsx")}));
    EXPECT_EQ(entries().first(), QStringLiteral("/earlier.xls"));
    EXPECT_TRUE(f.platform.messages.empty());
}

// Plain text and a non-local URL are both refused when the drag enters, so nothing is added.
TEST_F(FolderSources, DragsWithoutFilesAreRefused)
{
    QMimeData text;
    text.setText(QStringLiteral("/some/path.xlsx"));
    EXPECT_FALSE(drag(text));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://calderwick.example.com/book.xlsx"))});
    EXPECT_FALSE(drag(web));
    EXPECT_EQ(form->ListView1->count(), 0);
}

// onEvents records the pointer each time events are pumped. The import runs with 11, the
// hourglass, and ends at 0; only the two workbooks are listed, and the chosen folder is saved as
// LastFolder.
TEST_F(FolderSources, FolderImportFillsTheListWhileTheHourglassShows)
{
    f.platform.inputAnswers.push_back(QStringLiteral("xl*"));
    f.platform.folderAnswers.push_back(path("tree"));
    std::vector<int> pointers;
    f.platform.onEvents = [&] { pointers.push_back(form->MousePointer()); };
    form->PushButton4->click();
    f.platform.onEvents = nullptr;
    EXPECT_EQ(entries(), (QStringList{path("tree/Book1.xls"), path("tree/Sub/Book2.xlsx")}));
    ASSERT_FALSE(pointers.empty());
    EXPECT_EQ(pointers.front(), 11);
    EXPECT_EQ(form->MousePointer(), 0);
    EXPECT_EQ(f.settings.value(QStringLiteral("LastFolder")), path("tree"));
    EXPECT_TRUE(f.platform.messages.empty());
}
