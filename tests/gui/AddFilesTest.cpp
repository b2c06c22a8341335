// "Add Excel File(s)": what the file dialog returns becomes entries at the end of the job list.
#include "core/Error.h"
#include "joblist/AddFiles.h"
#include "tests/gui/FormFixture.h"

#include <gtest/gtest.h>

using namespace cw;

namespace {

// The handler location that the error test expects to see in the message text.
const QString kLocation = QStringLiteral("Tamberlow2021/08/31.Form1.PushButton1_Click");

// Builds a multi-file dialog result: the folder first, then each name, joined by NUL characters.
// For {"C:\\", "a.xls"} the expected entry is C:\a.xls, with no second separator after a folder
// that already ends in one.
QString joined(std::initializer_list<const char*> parts)
{
    QStringList list;
    for (const char* p : parts)
        list.append(QString::fromUtf8(p));
    return list.join(QChar(0));
}

} // namespace

TEST(AddFiles, DialogResultsBecomeEntriesInOrder)
{
    // A result with no NUL is a single path and is kept exactly as returned, even with a doubled
    // backslash or a name that does not exist.
    struct Case {
        const char* name;
        QString result; // what the dialog returns
        QStringList entries;
    };
    const Case cases[] = {
        {"cancel", QString(), {}},
        {"one file kept as returned", QStringLiteral("C:\\Data\\\\Book1.xls"), {QStringLiteral("C:\\Data\\\\Book1.xls")}},
        {"typed name that does not exist", QStringLiteral("C:\\Data\\nothing.xlsx"), {QStringLiteral("C:\\Data\\nothing.xlsx")}},
        {"three files in a folder", joined({"C:\\Data", "b.xlsx", "a.xls", "c.xlsm"}),
         {QStringLiteral("C:\\Data\\b.xlsx"), QStringLiteral("C:\\Data\\a.xls"), QStringLiteral("C:\\Data\\c.xlsm")}},
        {"drive root", joined({"C:\\", "a.xls", "b.xls"}), {QStringLiteral("C:\\a.xls"), QStringLiteral("C:\\b.xls")}},
        {"network share", joined({"\\\\server\\share\\dir", "a.xls", "b.xls"}),
         {QStringLiteral("\\\\server\\share\\dir\\a.xls"), QStringLiteral("\\\\server\\share\\dir\\b.xls")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedPlatform platform;
        // The list starts with one entry, which shows that new entries are appended after it.
        StringJobList list(QStringList{QStringLiteral("already")});
        const QString result = c.result;
        // Each queued answer serves one dialog; only one is queued here, and the check below
        // expects exactly one dialog.
        platform.fileDialogAnswers.push_back([result] { return result; });
        addFilesFromDialog(platform, list, kLocation, PathStyle::Windows);
        EXPECT_EQ(list.entries(), QStringList{QStringLiteral("already")} + c.entries);
        ASSERT_EQ(platform.fileDialogs.size(), 1u);
        EXPECT_EQ(platform.fileDialogs[0].title,
                  QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
        EXPECT_EQ(platform.fileDialogs[0].filter, QStringLiteral("Excel Files (*.xl*)|*.xl*"));
        EXPECT_EQ(platform.fileDialogs[0].maxFileSize, 30000);
        EXPECT_TRUE(platform.messages.empty());
    }
}

// FileNamesTooLong from the dialog gives a plain two-paragraph box with no caption or icon and
// only an OK button, and the earlier entry stays alone in the list.
TEST(AddFiles, TooManyFilesShowsTheTwoParagraphMessageAndAddsNothing)
{
    test::FormFixture f;
    Form1& form = f.load();
    form.ListView1->append(QStringLiteral("/data/old.xls"));
    f.platform.fileDialogAnswers.push_back([]() -> QString {
        throw Error(ErrorNumber::FileNamesTooLong, QStringLiteral("The file name buffer is too small"));
    });
    form.PushButton1->click();
    EXPECT_EQ(form.ListView1->count(), 1);
    ASSERT_EQ(f.platform.messages.size(), 1u);
    const auto& box = f.platform.messages[0];
    EXPECT_EQ(box.text, QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
    EXPECT_EQ(box.caption, QString());
    EXPECT_EQ(box.icon, Platform::Icon::None);
    EXPECT_EQ(box.buttons, Platform::Buttons::Ok);
}

// Any other error goes into the Application Error box, which names the location and step. The call
// passes no PathStyle, so the default is used.
TEST(AddFiles, OtherDialogFailureIsAnApplicationErrorAtItsStep)
{
    test::ScriptedPlatform platform;
    StringJobList list;
    platform.fileDialogAnswers.push_back([]() -> QString { throw Error(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied")); });
    addFilesFromDialog(platform, list, kLocation);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith(
        QStringLiteral("Permission denied\r\nin Tamberlow2021/08/31.Form1.PushButton1_Click at line 112\r\r")));
    EXPECT_EQ(list.count(), 0);
}

// ListView1 indices start at 1. Picking the same two files twice from the root gives four entries
// in the order the dialog returned them, and "/" plus a name gives no doubled slash.
TEST(AddFiles, TheWindowAppendsAfterItsEntriesAndKeepsDuplicates)
{
    test::FormFixture f;
    Form1& form = f.load();
    for (int click = 0; click < 2; ++click) {
        f.platform.fileDialogAnswers.push_back([] { return joined({"/", "a.xls", "b.xlsx"}); });
        form.PushButton1->click();
    }
    EXPECT_EQ(form.ListView1->count(), 4);
    EXPECT_EQ(form.ListView1->text(1), QStringLiteral("/a.xls"));
    EXPECT_EQ(form.ListView1->text(2), QStringLiteral("/b.xlsx"));
    EXPECT_EQ(form.ListView1->text(3), QStringLiteral("/a.xls"));
    EXPECT_EQ(form.ListView1->text(4), QStringLiteral("/b.xlsx"));
}
