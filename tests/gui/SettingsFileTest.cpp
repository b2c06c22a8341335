// The settings file: texts under names that match without regard to case, absent versus empty,
// shared with other copies of the program, and damaged or unwritable files refused without harm.
#include "core/Error.h"
#include "core/QSettingsStore.h"
#include "tests/gui/FormFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cw;

namespace {

// The result of open is not checked; an unreadable path just gives an empty array.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A failing ASSERT in a void helper returns only from the helper, and the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SettingsFile, AbsentReadsAsTheDefaultEmptyAsEmpty)
{
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    // A key never written returns the default passed in.
    EXPECT_EQ(store.get(QStringLiteral("Text2"), QStringLiteral("0.5")), QStringLiteral("0.5"));
    store.save(QStringLiteral("Text2"), QString());
    // Once an empty text is saved the key exists, so its empty value comes back instead of the
    // default.
    EXPECT_EQ(store.get(QStringLiteral("Text2"), QStringLiteral("0.5")), QString());
    // filePath names one ini file directly in the folder given to the constructor, and the keys
    // sit in one section.
    EXPECT_EQ(store.filePath(kSettingsApplication), dir.filePath(QStringLiteral("Tessovane.ini")));
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("Tessovane.ini"))).contains("[Calderwick]"));
}

TEST(SettingsFile, NamesMatchWithoutRegardToCase)
{
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    store.SaveSetting(QStringLiteral("Tessovane"), QStringLiteral("Calderwick"), QStringLiteral("LastFolder"), QStringLiteral("/a"));
    // The second write differs from the first only in case, so it must overwrite the same
    // application, section and key.
    store.SaveSetting(QStringLiteral("TESSOVANE"), QStringLiteral("calderwick"), QStringLiteral("lastfolder"), QStringLiteral("/b"));
    EXPECT_EQ(store.GetSetting(QStringLiteral("tessovane"), QStringLiteral("CALDERWICK"), QStringLiteral("LASTFOLDER"),
                               QString()),
              QStringLiteral("/b"));
    // One file, one section, one key, spelt as first written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Tessovane.ini")});
    const QByteArray text = readAll(dir.filePath(QStringLiteral("Tessovane.ini")));
    // Counting the exact spellings shows the second write reused the existing names instead of
    // adding new ones.
    EXPECT_EQ(text.count("LastFolder="), 1) << text.toStdString();
    EXPECT_EQ(text.count("[Calderwick]"), 1) << text.toStdString();
}

TEST(SettingsFile, EveryTextComesBackUnchanged)
{
    QTemporaryDir dir;
    QString everyCode;
    for (char16_t c = 1; c < 256; ++c)
        everyCode += QChar(c);
    // The texts cover what an ini format treats specially: end spaces, commas, quotes,
    // backslashes, a leading @Variant, comment and assignment signs, line breaks, a section
    // header, a word that looks boolean, and characters past Latin-1, one of them a surrogate
    // pair.
    const QString texts[] = {
        QStringLiteral(" leading and trailing "), QStringLiteral("a, b"), QStringLiteral("\"quoted\""),
        QStringLiteral("C:\\Data\\"), QStringLiteral("@Variant(nothing)"), QStringLiteral("semi;colon #hash = equals"),
        QStringLiteral("line\nbreak\rand\ttab"), QStringLiteral("Überall €uro 日本 😀"), QStringLiteral("True"),
        QStringLiteral("[Calderwick]"), everyCode,
    };
    for (const QString& text : texts) {
        // A new writer and reader for each text show that the value survives the file, not only
        // memory.
        QSettingsStore writer(dir.path());
        writer.save(QStringLiteral("Snapshot"), text);
        QSettingsStore reader(dir.path());
        EXPECT_EQ(reader.get(QStringLiteral("Snapshot"), QStringLiteral("absent")), text) << text.toStdString();
    }
}

TEST(SettingsFile, SharedWithAnotherCopyLastWriterWins)
{
    QTemporaryDir dir;
    QSettingsStore first(dir.path());
    QSettingsStore second(dir.path());
    first.save(QStringLiteral("Text1"), QStringLiteral("/first/"));
    second.save(QStringLiteral("Text2"), QStringLiteral("2"));
    // first sees Text2 written by second, so get reads the file rather than a copy held in memory.
    EXPECT_EQ(first.get(QStringLiteral("Text2"), QString()), QStringLiteral("2"));
    second.save(QStringLiteral("Text1"), QStringLiteral("/second/"));
    EXPECT_EQ(first.get(QStringLiteral("Text1"), QString()), QStringLiteral("/second/"));

    // Another program's line added to the file is seen at once and kept by the next write.
    const QString path = first.filePath(kSettingsApplication);
    writeAll(path, readAll(path) + "Extension=txt\n");
    EXPECT_EQ(second.get(QStringLiteral("Extension"), QStringLiteral("xl*")), QStringLiteral("txt"));
    // first's save must merge into the file as it is now, keeping the outside line and second's
    // Text1.
    first.save(QStringLiteral("Option1"), QStringLiteral("True"));
    EXPECT_EQ(second.get(QStringLiteral("Extension"), QString()), QStringLiteral("txt"));
    EXPECT_EQ(second.get(QStringLiteral("Text1"), QString()), QStringLiteral("/second/"));
}

TEST(SettingsFile, DamagedFileFailsBothWaysAndIsLeftAsItWas)
{
    // An unclosed section header, trailing NUL bytes, and bytes that are not valid UTF-8; the
    // explicit length keeps the NUL bytes, which a plain char-pointer constructor would cut off.
    const QByteArray damaged[] = {
        QByteArray("[Calderwick\nText1=/a/\n"),
        QByteArray("[Calderwick]\nText1=/a/\n\0\0\0\0", 28),
        QByteArray("[Calderwick]\nText1=\xff\xfe\xfd\n"),
    };
    for (const QByteArray& bytes : damaged) {
        QTemporaryDir dir;
        QSettingsStore store(dir.path());
        const QString path = store.filePath(kSettingsApplication);
        writeAll(path, bytes);
        EXPECT_THROW(store.get(QStringLiteral("Text1"), QString()), Error);
        try {
            store.save(QStringLiteral("Text2"), QStringLiteral("1"));
            ADD_FAILURE() << "the damaged file was written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("damaged"))) << e.description().toStdString();
        }
        // Neither the failed read nor the refused write may change a byte of the file.
        EXPECT_EQ(readAll(path), bytes);
    }
}

TEST(SettingsFile, UnusableFolderOrFileFailsTheStep)
{
    QTemporaryDir dir;
    // The configuration folder is a file: nothing can be written there.
    writeAll(dir.filePath(QStringLiteral("config")), "a file");
    // The store's folder is a path that already holds a regular file.
    QSettingsStore inFile(dir.filePath(QStringLiteral("config")));
    EXPECT_THROW(inFile.save(QStringLiteral("Text1"), QStringLiteral("/a/")), Error);
    // The settings file is a folder: it can be neither read nor written.
    QDir(dir.path()).mkpath(QStringLiteral("folder/Tessovane.ini"));
    QSettingsStore folder(dir.filePath(QStringLiteral("folder")));
    EXPECT_THROW(folder.get(QStringLiteral("Text1"), QString()), Error);
    EXPECT_THROW(folder.save(QStringLiteral("Text1"), QStringLiteral("/a/")), Error);
}

TEST(SettingsFile, StartUpOverADamagedFileReportsAndGoesOn)
{
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    writeAll(store.filePath(kSettingsApplication), "[Calderwick\nText1=/a/\n");
    test::ScriptedPlatform platform;
    // The Form1 is built directly over the real store and a scripted platform, with no fixture.
    Form1 form(platform, store);
    form.Form_Load();
    // Several start-up steps read or write the damaged file, and each failure shows a message; the
    // last comes from the last such step.
    EXPECT_GE(platform.messages.size(), 6u);
    EXPECT_EQ(platform.messages.back().caption, QStringLiteral("Application Error"));
    EXPECT_TRUE(platform.messages.back().text.contains(QStringLiteral("is damaged\r\nin Tamberlow2021/08/31.Form1.Form_Load at line 142")));
    // Option1 keeps its state as created and the title is still set, so start-up ran to the end.
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Calderwick"));
}
