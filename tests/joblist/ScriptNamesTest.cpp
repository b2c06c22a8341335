// Folders named in other scripts, as they are found on a Linux machine: the import, a dropped
// folder and the walk find every workbook in them; a name that is no valid UTF-8 or that holds a
// control character is still refused, with everything below it.
#include "joblist/DragDrop.h"
#include "joblist/FolderImport.h"
#include "joblist/FolderWalk.h"
#include "tests/joblist/TreeFixture.h"
#include "tests/support/ScriptedPlatform.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

using namespace cw;
using cw::test::sorted;
using cw::test::TempTree;

namespace {

// Cyrillic, Greek, Japanese and Polish folder names, one below the other and side by side.
const QStringList kScriptFolders{
    QStringLiteral("\u041e\u0442\u0447\u0451\u0442\u044b"),                          // Cyrillic
    QStringLiteral("\u039f\u03b9\u03ba\u03bf\u03bd\u03bf\u03bc\u03b9\u03ba\u03ac"),  // Greek
    QStringLiteral("\u5e33\u7c3f 2024"),                                              // Japanese
    QStringLiteral("\u0141\u00f3d\u017a i Wroc\u0142aw"),                            // Polish
};

struct ScriptTree {
    ScriptTree()
    {
        for (const QString& name : kScriptFolders) {
            tree.file(QStringLiteral("R/") + name + QStringLiteral("/Book.xlsx"));
            tree.file(QStringLiteral("R/") + name + QStringLiteral("/\u0161\u00e9\u00df.xls"));
        }
        tree.file(QStringLiteral("R/") + kScriptFolders[0] + QLatin1Char('/') + kScriptFolders[2]
                  + QStringLiteral("/Deep.xlsx"));
        // Refused: a control character, and bytes that are no UTF-8 (Latin-1 "é").
        tree.file(QStringLiteral("R/tab\there/Hidden1.xlsx"));
        const QByteArray bad = QFile::encodeName(tree.path(QStringLiteral("R"))) + "/caf\xe9";
        badFolder = bad;
        ::mkdir(bad.constData(), 0755);
        const QByteArray inner = bad + "/Hidden2.xlsx";
        if (FILE* f = std::fopen(inner.constData(), "w"))
            std::fclose(f);
    }
    ~ScriptTree()
    {
        // The tree's own removal cannot name the folder whose name is no text.
        std::remove((badFolder + "/Hidden2.xlsx").constData());
        ::rmdir(badFolder.constData());
    }
    QString r() const { return tree.path(QStringLiteral("R")); }

    // Every workbook in the folders with accepted names.
    QStringList expected() const
    {
        QStringList out;
        for (const QString& name : kScriptFolders) {
            out << r() + QLatin1Char('/') + name + QStringLiteral("/Book.xlsx");
            out << r() + QLatin1Char('/') + name + QStringLiteral("/\u0161\u00e9\u00df.xls");
        }
        out << r() + QLatin1Char('/') + kScriptFolders[0] + QLatin1Char('/') + kScriptFolders[2] + QStringLiteral("/Deep.xlsx");
        out.sort();
        return out;
    }

    TempTree tree;
    QByteArray badFolder;
};

} // namespace

TEST(ScriptNames, WalkEntersEveryScriptAndRefusesBadNames)
{
    ScriptTree t;
    test::ScriptedPlatform platform;
    QStringList folders{t.r() + QLatin1Char('/')};
    GetSubDirectories2016(folders, true, platform, PathStyle::Posix);
    QStringList expected{t.r() + QLatin1Char('/')};
    for (const QString& name : kScriptFolders)
        expected << t.r() + QLatin1Char('/') + name + QLatin1Char('/');
    expected << t.r() + QLatin1Char('/') + kScriptFolders[0] + QLatin1Char('/') + kScriptFolders[2] + QLatin1Char('/');
    EXPECT_EQ(sorted(folders), sorted(expected));
    EXPECT_TRUE(platform.messages.empty());
}

TEST(ScriptNames, ImportAndDropFindEveryWorkbook)
{
    ScriptTree t;
    {
        test::ScriptedPlatform platform;
        MemorySettingsStore settings;
        StringJobList list;
        platform.inputAnswers.push_back(QStringLiteral("xls*"));
        platform.folderAnswers.push_back(t.r());
        importFolder(platform, settings, list, [](int) {}, QStringLiteral("import"), PathStyle::Posix);
        EXPECT_EQ(sorted(list.entries()), t.expected());
        EXPECT_TRUE(platform.messages.empty());
    }
    {
        test::ScriptedPlatform platform;
        StringJobList list;
        addDroppedPaths({t.r()}, list, platform, PathStyle::Posix);
        EXPECT_EQ(sorted(list.entries()), t.expected());
        // A folder named in another script dropped on its own.
        StringJobList one;
        addDroppedPaths({t.r() + QLatin1Char('/') + kScriptFolders[3]}, one, platform, PathStyle::Posix);
        EXPECT_EQ(one.count(), 2);
        EXPECT_TRUE(platform.messages.empty());
    }
}
