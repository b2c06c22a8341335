// The window's trapped handlers whose work lives outside the window (adding files, the folder
// import, the conversion run) report failures under the window's own location strings.
#include "core/Error.h"
#include "tests/gui/FormFixture.h"

#include <gtest/gtest.h>

using namespace cw;

TEST(HandlerLocations, EachButtonReportsUnderItsOwnLocation)
{
    test::FormFixture f;
    Form1& form = f.load();

    f.platform.fileDialogAnswers.push_back([]() -> QString {
        throw Error(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
    });
    form.PushButton1->click();

    f.settings.failGet = [](const QString& key) { return key == QStringLiteral("Extension"); };
    form.PushButton4->click(); // fails at its prompt's default, then Cancel ends it
    f.settings.failGet = nullptr;

    form.Option2->click();
    form.ListView1->append(f.programFile(QStringLiteral("missing.xlsx")));
    form.PushButton2->click(); // the workbook cannot be opened

    const QStringList lines = f.errorLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("in Tamberlow2021/08/31.Form1.PushButton1_Click at line 112"));
    EXPECT_EQ(lines[1], QStringLiteral("in Tamberlow2021/08/31.Form1.PushButton4_Click at line 100"));
    EXPECT_EQ(lines[2], QStringLiteral("in Tamberlow2021/08/31.Form1.PushButton2_Click at line 158"));
    EXPECT_EQ(f.platform.messages.back().text, QStringLiteral("Done."));
}
