// The sample workbooks installed beside the program, loaded with Load Sample/Example Files and
// converted with Start Converting; LibreOffice then reads every result. One LibreOffice call for
// the whole suite.
#include "tests/gui/FormFixture.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cw;

namespace {

// Returns the first sheet whose name matches exactly, or nullptr, so callers can ASSERT_NE before
// dereferencing.
const test::LoSheet* sheet(const test::LoDocument& doc, const std::string& name)
{
    for (const auto& s : doc.sheets) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// Cells are keyed by zero-based (row, column), so F8 is {7, 5}; nullptr means LibreOffice wrote no
// cell at that position.
const test::LoCell* cell(const test::LoSheet& s, int row, int col)
{
    const auto it = s.cells.find({row, col});
    return it == s.cells.end() ? nullptr : &it->second;
}

} // namespace

TEST(SampleConversion, EverySampleLoadsConvertsAndOpensInLibreOffice)
{
    // Both the installed Samples folder and LibreOffice lie outside the test build, so their
    // absence skips the test rather than failing it.
    if (test::binDir().isEmpty() || !QDir(test::binDir() + QStringLiteral("/Samples")).exists())
        GTEST_SKIP() << "the built program's Samples folder is absent";
    if (!test::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";

    test::ScriptedPlatform platform;
    // Pointing the platform's program folder at the build output lets the form find Samples beside
    // it.
    platform.program = test::binDir();
    test::RecordingStore settings;
    QTemporaryDir out;
    Form1 form(platform, settings);
    form.Form_Load();
    form.setText1(out.path());
    form.setText2(QStringLiteral("0"));
    // PushButton9 loads the samples, and three are expected; clearing the messages afterwards
    // means the check below sees only what conversion showed.
    form.PushButton9->click();
    ASSERT_EQ(form.ListView1->count(), 3);
    platform.messages.clear();

    form.PushButton2->click();
    QStringList shown;
    for (const auto& m : platform.messages)
        shown.append(m.text);
    // A single "Done." and nothing else shows that no sample raised an error box during
    // conversion.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Done.")});

    const QStringList stems = {QStringLiteral("Quarterly Sales"), QStringLiteral("Project Schedule"),
                               QStringLiteral("Inventory")};
    QStringList results;
    // Each result is named after its sample's stem with .ods in the output folder; all must exist
    // before the one LibreOffice call, which takes the whole list.
    for (const QString& stem : stems) {
        results.append(QDir(out.path()).filePath(stem + QStringLiteral(".ods")));
        ASSERT_TRUE(QFile::exists(results.last())) << stem.toStdString();
    }
    QTemporaryDir seen;
    // LibreOffice rewrites every result as a flat .fods in a second folder, and read parses one of
    // those by stem.
    ASSERT_TRUE(test::libreOfficeConvert(results, seen.path()));
    const auto read = [&](const QString& stem) { return test::readFods(QDir(seen.path()).filePath(stem + QStringLiteral(".fods"))); };

    const test::LoDocument sales = read(stems[0]);
    ASSERT_EQ(sales.sheets.size(), 3u);
    const test::LoSheet* salesSheet = sheet(sales, "Sales");
    ASSERT_NE(salesSheet, nullptr);
    const test::LoCell* yearTotal = cell(*salesSheet, 7, 5); // F8
    ASSERT_NE(yearTotal, nullptr);
    // The formula must still contain SUM and LibreOffice's own recalculated value must be
    // 287413.5, so the formula both survived and evaluates.
    EXPECT_NE(yearTotal->formula.find("SUM"), std::string::npos);
    EXPECT_EQ(yearTotal->value, "287413.5");
    const test::LoSheet* summary = sheet(sales, "Summary");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(cell(*summary, 5, 1), nullptr); // B6: growth, a percentage across sheets
    EXPECT_EQ(cell(*summary, 5, 1)->valueType, "percentage");

    const test::LoDocument schedule = read(stems[1]);
    const test::LoSheet* tasks = sheet(schedule, "Schedule");
    ASSERT_NE(tasks, nullptr);
    ASSERT_NE(cell(*tasks, 0, 0), nullptr);
    // A merge shows up as the span on its top-left cell.
    EXPECT_EQ(cell(*tasks, 0, 0)->colSpan, 6); // A1:F1 merged
    ASSERT_NE(cell(*tasks, 7, 1), nullptr);
    EXPECT_EQ(cell(*tasks, 7, 1)->valueType, "date");
    // Only the first ten characters are compared, so any time part LibreOffice appends does not
    // matter.
    EXPECT_EQ(cell(*tasks, 7, 1)->value.substr(0, 10), "2024-02-29");

    const test::LoDocument inventory = read(stems[2]);
    const test::LoSheet* stock = sheet(inventory, "Stock");
    ASSERT_NE(stock, nullptr);
    ASSERT_NE(cell(*stock, 8, 4), nullptr); // E9: the total value
    EXPECT_EQ(cell(*stock, 8, 4)->value, "2956.55");
    EXPECT_EQ(inventory.sheets.size(), 2u);
}
