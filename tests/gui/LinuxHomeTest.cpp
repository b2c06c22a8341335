// The window on an ordinary Linux account: no desktop folder, and a run whose files convert with
// notes. The real platform adapter finds the output folder; notes wait until "Done.".
#include "app/gui/NotesWindow.h"
#include "app/gui/QtPlatform.h"
#include "tests/gui/FormFixture.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace cw;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

QString sample(const QString& name)
{
    return test::binDir() + QStringLiteral("/Samples/") + name;
}

} // namespace

TEST(LinuxHome, WithoutADesktopFolderTheHomeFolderIsTheDefaultAndConverts)
{
    if (test::binDir().isEmpty() || !QFile::exists(sample(QStringLiteral("Inventory.xls"))))
        GTEST_SKIP() << "the built program's Samples folder is absent";
    QTemporaryDir home;
    ScopedEnv homeVar("HOME", QFile::encodeName(home.path()));
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    // The real adapter: no ~/Desktop and no user-dirs file, so the home folder stands in.
    EXPECT_EQ(QtPlatform().desktopPath(), home.path());
    // A desktop folder that exists is still the desktop.
    QDir(home.path()).mkpath(QStringLiteral("Desktop"));
    EXPECT_EQ(QtPlatform().desktopPath(), home.path() + QStringLiteral("/Desktop"));
    QDir(home.path()).rmdir(QStringLiteral("Desktop"));

    test::FormFixture f;
    f.platform.desktop = QtPlatform().desktopPath();
    Form1& form = f.load();
    EXPECT_EQ(form.Text1->text(), home.path() + QLatin1Char('/'));
    form.setText2(QStringLiteral("0"));
    form.ListView1->append(sample(QStringLiteral("Inventory.xls")));
    f.platform.messages.clear();
    form.PushButton2->click();
    ASSERT_EQ(f.platform.messages.size(), 1u);
    EXPECT_EQ(f.platform.messages[0].text, QStringLiteral("Done."));
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/Inventory.ods")));
}

namespace {

// Records whether the notes window was showing when each box came up.
class WatchingPlatform : public test::ScriptedPlatform {
public:
    Answer messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons) override
    {
        const NotesWindow* notes = form ? form->notesWindow() : nullptr;
        notesShowing.push_back(notes != nullptr && notes->property("visible").toBool());
        return ScriptedPlatform::messageBox(text, caption, icon, buttons);
    }
    Form1* form = nullptr;
    std::vector<bool> notesShowing;
};

} // namespace

TEST(LinuxHome, NotesShowNoBoxDuringTheRunAndCanBeSavedAfterDone)
{
    if (test::binDir().isEmpty() || !QFile::exists(sample(QStringLiteral("Inventory.xls"))))
        GTEST_SKIP() << "the built program's Samples folder is absent";
    // One workbook name in two folders: the second output is stored under a numbered name.
    QTemporaryDir in, out;
    QDir(in.path()).mkpath(QStringLiteral("a"));
    QDir(in.path()).mkpath(QStringLiteral("b"));
    const QString first = in.path() + QStringLiteral("/a/Book.xls"), second = in.path() + QStringLiteral("/b/Book.xls");
    ASSERT_TRUE(QFile::copy(sample(QStringLiteral("Inventory.xls")), first));
    ASSERT_TRUE(QFile::copy(sample(QStringLiteral("Inventory.xls")), second));

    WatchingPlatform platform;
    platform.program = test::binDir();
    test::RecordingStore settings;
    Form1 form(platform, settings);
    platform.form = &form;
    form.Form_Load();
    form.setText1(out.path());
    form.setText2(QStringLiteral("0"));
    form.ListView1->append(first);
    form.ListView1->append(second);
    // A workbook with a formula that keeps its last result, when the corpus is there.
    const QString approximated = test::corpusFile(QStringLiteral("calamine__errors.xlsx"));
    if (!approximated.isEmpty())
        form.ListView1->append(approximated);
    platform.messages.clear();
    platform.notesShowing.clear();
    form.PushButton2->click();

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QStringLiteral("Done."));
    EXPECT_EQ(platform.notesShowing, std::vector<bool>{false});
    ASSERT_EQ(form.runNotes().size(), approximated.isEmpty() ? 1u : 2u);
    EXPECT_EQ(form.runNotes()[0].input, second);
    if (!approximated.isEmpty()) {
        EXPECT_EQ(form.runNotes()[1].input, approximated);
        EXPECT_TRUE(form.runNotes()[1].what.startsWith(QStringLiteral("1 formula could not be translated")));
    }
    EXPECT_EQ(form.runNotes()[0].output, out.path() + QStringLiteral("/Book (2).ods"));
    EXPECT_TRUE(QFile::exists(out.path() + QStringLiteral("/Book.ods")));
    EXPECT_TRUE(QFile::exists(out.path() + QStringLiteral("/Book (2).ods")));

    NotesWindow* notes = form.notesWindow();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->property("visible").toBool());
    ASSERT_EQ(notes->list->topLevelItemCount(), static_cast<int>(form.runNotes().size()));
    EXPECT_EQ(notes->list->topLevelItem(0)->text(0), QStringLiteral("Book.xls"));
    EXPECT_TRUE(notes->list->topLevelItem(0)->text(1).contains(QStringLiteral("Book (2).ods")));
    const QString saved = out.path() + QStringLiteral("/notes.tsv");
    ASSERT_TRUE(notes->saveTo(saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<int>(form.runNotes().size()) + 1);
    EXPECT_TRUE(lines[1].startsWith(second + QLatin1Char('\t') + out.path() + QStringLiteral("/Book (2).ods\t")));

    // The next run without notes leaves the earlier notes behind.
    while (form.ListView1->count() > 1)
        form.ListView1->remove(form.ListView1->count());
    form.PushButton2->click();
    EXPECT_TRUE(form.runNotes().empty());
}
