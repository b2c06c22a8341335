// The sample workbooks: the list recorded at first start, scrambled with the program's key, and
// Load Sample/Example Files adding the recorded workbooks once each and offering their folder.
#include "core/Error.h"
#include "core/Windows1252.h"
#include "joblist/SampleFiles.h"
#include "joblist/Scrambler.h"
#include "tests/gui/FormFixture.h"

#include <gtest/gtest.h>

using namespace cw;

namespace {
// The key the sample list is stored under.
const QString kSnapshotKey = QStringLiteral("Snapshot");
} // namespace

// The platform is passed because scrambling lets events run for each character, which yields
// counts.
TEST(Scrambler, UnscramblingGivesTheTextBack)
{
    test::ScriptedPlatform platform;
    QString everyCode;
    // All codes from 1 through 255 are converted through fromWindows1252, so every sum that wraps
    // is exercised.
    for (int c = 1; c <= 255; ++c)
        everyCode += fromWindows1252(c);
    const QString texts[] = {
        QString(),
        QStringLiteral("/opt/calderwick/Samples/Quarterly Sales.xlsx|/opt/calderwick/Samples/Inventory.xls"),
        QStringLiteral("ÿþýü€‰Ÿ"), // codes near 255 and above 127: the sums wrap
        everyCode,
    };
    for (const QString& text : texts) {
        // Scrambling gives one output character per input character.
        const QString scrambled = ScrambleText(text, kScrambleKey, platform);
        EXPECT_EQ(scrambled.size(), text.size());
        EXPECT_EQ(UnscrambleText(scrambled, kScrambleKey, platform), text);
        if (!text.isEmpty()) {
            // Empty text scrambles to empty text, so only non-empty texts must differ from their
            // scrambled form.
            EXPECT_NE(scrambled, text);
        }
    }
}

TEST(Scrambler, CodesShiftByTheCyclingKeyAndWrap)
{
    test::ScriptedPlatform platform;
    // "a" (97) + "q" (113) = 210; "ÿ" (255) + "q" = 368 - 255 = 113; the ninth character uses "q" again.
    const QString scrambled = ScrambleText(QStringLiteral("aaaaaaaaaÿ"), kScrambleKey, platform);
    // The checks here show that the key's first two characters are q (113) and u (117), and that
    // it repeats after eight characters.
    EXPECT_EQ(toWindows1252(scrambled[0]), 97 + 113);
    EXPECT_EQ(toWindows1252(scrambled[1]), 97 + 117); // "u"
    EXPECT_EQ(scrambled[8], scrambled[0]);
    // The tenth character pairs with the key's second character: 255 + 117 = 372, and subtracting
    // 255 gives 117. A wrapped sum drops by 255, not 256.
    EXPECT_EQ(toWindows1252(scrambled[9]), 255 + 117 - 255);
    // Events may run before each character.
    EXPECT_EQ(platform.yields, 10);
    // "€" is 128 in the code page; characters outside it come back as "?".
    EXPECT_EQ(toWindows1252(ScrambleText(QStringLiteral("€"), QStringLiteral("\x01"), platform)[0]), 129);
    // Both characters outside the code page map to the same "?", so the originals cannot be
    // recovered.
    EXPECT_EQ(UnscrambleText(ScrambleText(QStringLiteral("ā→"), kScrambleKey, platform), kScrambleKey, platform),
              QStringLiteral("??"));
}

TEST(Scrambler, TextsLongerThan32767CharactersOverflow)
{
    test::ScriptedPlatform platform;
    // 32767 characters is the largest length accepted; one more must raise ErrorNumber::Overflow
    // instead of producing output.
    EXPECT_NO_THROW(ScrambleText(QString(32767, QLatin1Char('x')), kScrambleKey, platform));
    try {
        ScrambleText(QString(32768, QLatin1Char('x')), kScrambleKey, platform);
        FAIL() << "no overflow";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ErrorNumber::Overflow);
    }
}

namespace {

// SetUp writes three files into the program's Samples folder before any test loads the form;
// Notes.txt shows that files that are not workbooks are recorded as well.
class Samples : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Book1.xlsx", "Book2.xls", "Notes.txt"})
            f.writeProgramFile(QStringLiteral("Samples/") + QString::fromLatin1(name), "sample");
    }
    QString sample(const char* name) const { return f.programFile(QStringLiteral("Samples/") + QString::fromLatin1(name)); }
    QStringList entries() const
    {
        QStringList result;
        // ListView1 is indexed from 1, so the loop runs up to and including count().
        for (int i = 1; i <= f.form->ListView1->count(); ++i)
            result.append(f.form->ListView1->text(i));
        return result;
    }
    // Counts the shown copies of kOpenSamplesQuestion and checks the form of each one; other
    // messages are ignored.
    int questions() const
    {
        int n = 0;
        for (const auto& m : f.platform.messages) {
            if (m.text == kOpenSamplesQuestion) {
                EXPECT_EQ(m.caption, QString());
                EXPECT_EQ(m.icon, Platform::Icon::None);
                EXPECT_EQ(m.buttons, Platform::Buttons::YesNo);
                ++n;
            }
        }
        return n;
    }

    test::FormFixture f;
};

} // namespace

TEST_F(Samples, FirstStartRecordsTheFolderScrambled)
{
    f.load();
    // The raw stored value is unscrambled with the same key and platform that recorded it.
    const QString stored = f.settings.value(kSnapshotKey);
    QStringList paths = UnscrambleText(stored, kScrambleKey, f.platform).split(QLatin1Char('|'));
    // Sorted because the order of the recorded paths is not what this test checks.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{sample("Book1.xlsx"), sample("Book2.xls"), sample("Notes.txt")}));
    // The folder name must not appear in the clear inside the stored text.
    EXPECT_FALSE(stored.contains(QStringLiteral("Samples")));
}

TEST_F(Samples, LoadingTwiceAddsEachOnceAndAsksEachTime)
{
    Form1& form = f.load();
    // Book2.xls is already listed, so the first click may add only Book1 and Notes: three entries,
    // with one Book2.
    form.ListView1->append(sample("Book2.xls"));
    form.PushButton9->click();
    EXPECT_EQ(entries().size(), 3);
    EXPECT_EQ(entries().count(sample("Book2.xls")), 1);
    form.PushButton9->click();
    EXPECT_EQ(entries().size(), 3);
    // No answer was scripted for the first two questions, and nothing was opened; after Yes is
    // queued, the third click must open the Samples folder.
    EXPECT_EQ(questions(), 2);
    EXPECT_TRUE(f.platform.opened.isEmpty());

    f.platform.answers.push_back(Platform::Answer::Yes);
    form.PushButton9->click();
    EXPECT_EQ(f.platform.opened, QStringList{f.programFile(QStringLiteral("Samples/"))});
}

TEST_F(Samples, TheRecordedListIsKeptAcrossStarts)
{
    f.load();
    // Book1 is deleted and Later.xlsx is added after the first start recorded the list; the second
    // load must keep that recorded list.
    QFile::remove(sample("Book1.xlsx"));
    f.writeProgramFile(QStringLiteral("Samples/Later.xlsx"), "sample");
    Form1& form = f.load();
    form.PushButton9->click();
    QStringList added = entries();
    added.sort();
    // A deleted sample is skipped without a message; one added after the first start is not offered.
    EXPECT_EQ(added, (QStringList{sample("Book2.xls"), sample("Notes.txt")}));
    // The single message is the question itself.
    EXPECT_EQ(f.platform.messages.size(), 1u);
}

TEST_F(Samples, EmptyFolderStoresNothingAndIsListedAgainNextTime)
{
    for (const char* name : {"Book1.xlsx", "Book2.xls", "Notes.txt"})
        QFile::remove(sample(name));
    f.load();
    // An empty folder leaves the key empty, so the next start records the folder again and
    // New.xlsx is picked up.
    EXPECT_EQ(f.settings.value(kSnapshotKey), QString());
    f.writeProgramFile(QStringLiteral("Samples/New.xlsx"), "sample");
    Form1& form = f.load();
    form.PushButton9->click();
    EXPECT_EQ(entries(), QStringList{sample("New.xlsx")});
}

TEST_F(Samples, WithoutAStoredListNothingIsAddedButTheQuestionIsAsked)
{
    StringJobList list;
    // AddSampleFiles runs on a bare list without any load, so no list was ever recorded.
    AddSampleFiles(list, f.platform, f.settings);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(questions(), 1);
}

TEST_F(Samples, AFailureIsReportedAndSkipsTheQuestion)
{
    Form1& form = f.load();
    // Only reading Snapshot fails; the click's handler reports it with its step and ends before
    // the question or any additions.
    f.settings.failGet = [](const QString& key) { return key == kSnapshotKey; };
    form.PushButton9->click();
    EXPECT_EQ(f.errorLines(), QStringList{QStringLiteral("in Tamberlow2021/08/31.Form1.PushButton9_Click at line 100")});
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(entries().size(), 0);
}
