// The shared procedures of the Main module: paths, file tests, the pause, the leading number of a
// text, and ListContains.
#include "core/Clock.h"
#include "core/Error.h"
#include "core/FileTests.h"
#include "core/JobList.h"
#include "core/Paths.h"
#include "core/TextValues.h"
#include "tests/support/ScriptedPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace cw;

TEST(MainModule, RemoveDoubleBackslashesWindows)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(C:\Data\\Book1.xls)", R"(C:\Data\Book1.xls)"},
        {R"(C:\\\\Data)", R"(C:\\Data)"},    // four become two
        {R"(C:\\\Data)", R"(C:\\Data)"},     // three become two
        {R"(\server\share)", R"(\\server\share)"},  // one leading becomes two
        {R"(\\\server\share)", R"(\\server\share)"}, // three leading become two
        {R"(\\server\\share\\x)", R"(\\server\share\x)"},
        {"", ""},
        {"C:", "C:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveDoubleBackslashes(QString::fromLatin1(c.in), PathStyle::Windows), QString::fromLatin1(c.out)) << c.in;
}

TEST(MainModule, RemoveDoubleBackslashesPosixCollapsesEverywhere)
{
    EXPECT_EQ(RemoveDoubleBackslashes(QStringLiteral("//home//user/x"), PathStyle::Posix), QStringLiteral("/home/user/x"));
    EXPECT_EQ(RemoveDoubleBackslashes(QStringLiteral("/data/"), PathStyle::Posix), QStringLiteral("/data/"));
    // Backslashes are ordinary characters in POSIX names.
    EXPECT_EQ(RemoveDoubleBackslashes(QStringLiteral("/a\\\\b"), PathStyle::Posix), QStringLiteral("/a\\\\b"));
}

TEST(MainModule, FileAndFolderParts)
{
    EXPECT_EQ(FileNamePart(QStringLiteral(R"(C:\data\report.xls)"), PathStyle::Windows), QStringLiteral("report.xls"));
    EXPECT_EQ(FolderPart(QStringLiteral(R"(C:\data\report.xls)"), PathStyle::Windows), QStringLiteral(R"(C:\data\)"));
    EXPECT_EQ(FileNamePart(QStringLiteral("noslash"), PathStyle::Windows), QStringLiteral("noslash"));
    EXPECT_EQ(FolderPart(QStringLiteral("noslash"), PathStyle::Windows), QString());
    EXPECT_EQ(FileNamePart(QStringLiteral("/home/u/a.xlsx"), PathStyle::Posix), QStringLiteral("a.xlsx"));
    EXPECT_EQ(FolderPart(QStringLiteral("/home/u/a.xlsx"), PathStyle::Posix), QStringLiteral("/home/u/"));
}

TEST(MainModule, LeadingNumber)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"0.5", 0.5}, {".5", 0.5}, {"1.5", 1.5}, {"2,5", 2}, {"abc", 0}, {"", 0}, {" 1 2 ", 12},
        {"\t3\n", 3}, {"-1", -1}, {"+2", 2}, {"1e1", 10}, {"1E-1x", 0.1}, {"1e", 1}, {"1.2.3", 1.2},
        {"5-3", 5}, {"-", 0}, {".", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(MainModule, PauseWaitsItsLengthAlsoOverMidnight)
{
    test::ScriptedPlatform platform;
    platform.clock = 86399.5;
    Pause(platform, 1.5);
    EXPECT_NEAR(platform.clock, 1.0, 1e-9); // 86399.5 + 1.5 wraps to 1.0
    EXPECT_GT(platform.waits, 0);

    const int before = platform.waits;
    Pause(platform, 0);
    Pause(platform, -2);
    EXPECT_EQ(platform.waits, before);
}

TEST(MainModule, MissingDesktopFolderFallsBackToHomeOnPosix)
{
    QTemporaryDir home;
    const QString desktop = home.path() + QStringLiteral("/Desktop");
    EXPECT_EQ(desktopOrHome(desktop, home.path(), PathStyle::Posix), home.path());
    ASSERT_TRUE(QDir().mkpath(desktop));
    EXPECT_EQ(desktopOrHome(desktop, home.path(), PathStyle::Posix), desktop);
    EXPECT_EQ(desktopOrHome(QString(), home.path(), PathStyle::Posix), home.path());
    // Neither exists: the desktop as given (the start-up then reports it as before).
    EXPECT_EQ(desktopOrHome(QStringLiteral("/no/such/Desktop"), QStringLiteral("/no/such"), PathStyle::Posix),
              QStringLiteral("/no/such/Desktop"));
    // Windows keeps the shell's answer.
    EXPECT_EQ(desktopOrHome(QStringLiteral(R"(C:\Users\u\Desktop)"), home.path(), PathStyle::Windows),
              QStringLiteral(R"(C:\Users\u\Desktop)"));
}

TEST(MainModule, DesktopFolderEndsInOneSeparator)
{
    test::ScriptedPlatform platform;
    platform.desktop = QStringLiteral("/home/user/Desktop");
    EXPECT_EQ(SpecialFolderPath(platform, 0).size(), 512);
    EXPECT_EQ(DesktopFolder(platform, PathStyle::Posix), QStringLiteral("/home/user/Desktop/"));
    platform.desktop = QStringLiteral(R"(C:\Users\u\Desktop)");
    EXPECT_EQ(DesktopFolder(platform, PathStyle::Windows), QStringLiteral(R"(C:\Users\u\Desktop\)"));
    platform.desktop.clear();
    EXPECT_EQ(SpecialFolderPath(platform, 0), QString());
    try {
        DesktopFolder(platform);
        FAIL() << "no desktop folder must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ErrorNumber::InvalidArgument);
    }
}

TEST(MainModule, FileExistsAndIsFolder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.xlsx"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(dir.path())); // a folder counts as existing
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(FileExists(QString()));
    EXPECT_TRUE(IsFolder(dir.path()));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder(dir.filePath(QStringLiteral("missing"))));
}

TEST(MainModule, AttributesFollowThePosixMapping)
{
    QTemporaryDir dir;
    const QString hidden = dir.filePath(QStringLiteral(".hidden.xlsx"));
    QFile(hidden).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetAttr(hidden), Attribute::Archive | Attribute::Hidden);
    QFile::setPermissions(hidden, QFile::ReadOwner);
    if (::geteuid() != 0) { // root may write anything
        EXPECT_EQ(GetAttr(hidden), Attribute::Archive | Attribute::Hidden | Attribute::ReadOnly);
    }
    EXPECT_EQ(GetAttr(dir.path()) & Attribute::Directory, Attribute::Directory);
    const QString link = dir.filePath(QStringLiteral("link"));
    QFile::link(dir.path(), link);
    EXPECT_EQ(GetAttr(link) & (Attribute::Directory | Attribute::ReparsePoint), Attribute::Directory | Attribute::ReparsePoint);
    EXPECT_THROW(GetAttr(dir.filePath(QStringLiteral("missing"))), Error);
}

TEST(JobList, ListContainsIsExactAndCaseSensitive)
{
    StringJobList list({QStringLiteral("/data/Book1.xls"), QStringLiteral("/data/b.xls")});
    EXPECT_TRUE(ListContains(list, QStringLiteral("/data/Book1.xls")));
    EXPECT_FALSE(ListContains(list, QStringLiteral("/data/book1.xls")));
    EXPECT_FALSE(ListContains(StringJobList(), QStringLiteral("x")));
}
