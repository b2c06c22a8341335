// The real platform adapter driven offscreen: the file dialog's result shape, the limit on its
// length, message boxes, the folder browser and the pause's wait in the event loop.
#include "app/gui/QtPlatform.h"
#include "core/ApplicationTitle.h"
#include "core/Clock.h"
#include "core/Error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace cw;

namespace {

// Runs handle on the modal dialog of type T once it is open (polling the event loop).
template <typename T>
void whenOpen(std::function<void(T*)> handle)
{
    // The timer lives on the heap and removes itself with deleteLater, because the caller then
    // blocks in the dialog's own event loop. Polling every 20 ms is needed because the dialog only
    // opens once the call after whenOpen has started.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        // activeModalWidget gives the topmost modal widget, and qobject_cast yields null for any
        // other type, so the timer keeps polling until a T is open.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            // The timer is stopped before handle runs, so handle runs once even if it processes
            // events while the timer would fire again.
            handle(dialog);
        }
    });
    timer->start();
}

} // namespace

TEST(QtPlatformFileDialog, ResultShapes)
{
    // No files give an empty string and one file gives its full path. Several files give the
    // folder they share, followed by each name relative to it, with NUL between the parts.
    EXPECT_EQ(fileDialogResult({}, 30000), QString());
    EXPECT_EQ(fileDialogResult({QStringLiteral("/data/a.xls")}, 30000), QStringLiteral("/data/a.xls"));
    // QChar(0) is the separator, so a name containing a space, such as "b c.xlsx", needs no
    // quoting.
    const QChar nul(0);
    EXPECT_EQ(fileDialogResult({QStringLiteral("/data/a.xls"), QStringLiteral("/data/b c.xlsx")}, 30000),
              QStringLiteral("/data") + nul + QStringLiteral("a.xls") + nul + QStringLiteral("b c.xlsx"));
    // Files from two folders: named below the folder that holds both, so none is lost or misplaced.
    EXPECT_EQ(fileDialogResult({QStringLiteral("/data/2023/a.xls"), QStringLiteral("/data/2024/q1/b.xls")}, 30000),
              QStringLiteral("/data") + nul + QStringLiteral("2023/a.xls") + nul + QStringLiteral("2024/q1/b.xls"));
    // When the only shared folder is the root, "/" is the first part and each name keeps the rest
    // of its path.
    EXPECT_EQ(fileDialogResult({QStringLiteral("/home/a.xls"), QStringLiteral("/srv/b.xls")}, 30000),
              QStringLiteral("/") + nul + QStringLiteral("home/a.xls") + nul + QStringLiteral("srv/b.xls"));
}

TEST(QtPlatformFileDialog, LongerThanTheLimitIsError20476)
{
    QStringList files;
    // Each name relative to /data is 100 x's plus 1 to 3 digits plus ".xls", about 106 characters
    // with its NUL separator; 300 of them make roughly 32000, over the 30000 limit.
    for (int i = 0; i < 300; ++i)
        files << QStringLiteral("/data/") + QString(100, QLatin1Char('x')) + QString::number(i) + QStringLiteral(".xls");
    try {
        fileDialogResult(files, 30000);
        FAIL() << "a result over 30000 characters must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), ErrorNumber::FileNamesTooLong);
    }
    // resize keeps the first 250 paths, which are under the limit, so the same call must now
    // succeed.
    files.resize(250); // about 26000 characters
    EXPECT_LE(fileDialogResult(files, 30000).size(), 30000);
}

TEST(QtPlatformFileDialog, TheDialogReturnsTheChosenFiles)
{
    QTemporaryDir dir;
    for (const char* name : {"a.xls", "b.xlsx"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QtPlatform platform;
    QString title;
    whenOpen<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        // The dialog is pointed at the temporary folder before the names are typed, so the bare
        // names resolve inside it.
        dialog->setDirectory(dir.path());
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // The two quoted names in the file-name field select both files in one accept.
        edit->setText(QStringLiteral("\"a.xls\" \"b.xlsx\""));
        static_cast<QDialog*>(dialog)->accept();
    });
    // The filter uses a "description|pattern" form; the call blocks inside the dialog until the
    // timer's handler accepts it.
    const QString result = platform.openFilesDialog(QStringLiteral("Add Excel files"), QStringLiteral("Excel Files (*.xls*)|*.xls*"), 30000);
    EXPECT_EQ(title, QStringLiteral("Add Excel files"));
    // Splitting on NUL must give the folder and then the two names, the same shape ResultShapes
    // checks.
    const QStringList parts = result.split(QChar(0));
    ASSERT_EQ(parts.size(), 3) << result.toStdString();
    EXPECT_EQ(parts[0], dir.path());
    EXPECT_EQ(QStringList({parts[1], parts[2]}), QStringList({QStringLiteral("a.xls"), QStringLiteral("b.xlsx")}));
}

TEST(QtPlatformMessageBox, TextsCaptionsIconsAndAnswers)
{
    QtPlatform platform;
    // Each case pairs the arguments given to messageBox with what the open box must show, the
    // button the handler clicks, and the answer that click must return.
    const struct {
        QString text, caption;
        Platform::Icon icon;
        Platform::Buttons buttons;
        QMessageBox::StandardButton click;
        QString shownText, shownCaption;
        QMessageBox::Icon shownIcon;
        Platform::Answer answer;
    } cases[] = {
        {QStringLiteral("Done."), QString(), Platform::Icon::None, Platform::Buttons::Ok, QMessageBox::Ok,
         QStringLiteral("Done."), ApplicationTitle(), QMessageBox::NoIcon, Platform::Answer::Ok},
        {QStringLiteral("first\r\nsecond\r\rthird"), QStringLiteral("Application Error"), Platform::Icon::Warning,
         Platform::Buttons::Ok, QMessageBox::Ok, QStringLiteral("first\nsecond\n\nthird"), QStringLiteral("Application Error"),
         QMessageBox::Warning, Platform::Answer::Ok},
        {QStringLiteral("Load samples?"), QStringLiteral("Question"), Platform::Icon::Question, Platform::Buttons::YesNo,
         QMessageBox::No, QStringLiteral("Load samples?"), QStringLiteral("Question"), QMessageBox::Question, Platform::Answer::No},
        {QStringLiteral("Load samples?"), QString(), Platform::Icon::Information, Platform::Buttons::YesNo, QMessageBox::Yes,
         QStringLiteral("Load samples?"), ApplicationTitle(), QMessageBox::Information, Platform::Answer::Yes},
    };
    // The second case shows the conversion of line breaks: "\r\n" and a lone "\r" each become
    // "\n", so "\r\r" turns into "\n\n". An empty caption is shown as ApplicationTitle().
    for (const auto& c : cases) {
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // These are filled in by the handler while messageBox is blocking, and compared after it
        // returns.
        QMessageBox::StandardButtons buttons;
        whenOpen<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            // Clicking the case's button closes the box, and that button becomes the answer
            // messageBox returns.
            box->button(c.click)->click();
        });
        EXPECT_EQ(platform.messageBox(c.text, c.caption, c.icon, c.buttons), c.answer);
        EXPECT_EQ(text, c.shownText);
        EXPECT_EQ(caption, c.shownCaption);
        EXPECT_EQ(icon, c.shownIcon);
        // YesNo must show exactly Yes and No; every other case shows a lone Ok.
        EXPECT_EQ(buttons, c.buttons == Platform::Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                                  : QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

TEST(QtPlatformFolderBrowser, OpensAtTheStartFolderAndReturnsTheChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("chosen")));
    QtPlatform platform;
    QString openedAt, title;
    whenOpen<QFileDialog>([&](QFileDialog* dialog) {
        // Read before the directory is changed, so it records where browseForFolder opened the
        // dialog.
        openedAt = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        // Accepting with the subfolder as the current directory must return that subfolder's path.
        dialog->setDirectory(dir.filePath(QStringLiteral("chosen")));
        static_cast<QDialog*>(dialog)->accept();
    });
    const QString chosen = platform.browseForFolder(QStringLiteral("Select folder"), dir.path());
    EXPECT_EQ(openedAt, dir.path());
    EXPECT_EQ(title, QStringLiteral("Select folder"));
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("chosen")));

    // A rejected dialog must give an empty string, not the start folder.
    whenOpen<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(platform.browseForFolder(QStringLiteral("Select folder"), dir.path()), QString());
}

TEST(QtPlatformPause, WaitsUntilItsDeadlineOrTheNextEvent)
{
    QtPlatform platform;
    QElapsedTimer clock;
    // The pause waits in the event loop, one wait after the other, until its length has passed.
    clock.start();
    // Pause takes seconds, so 0.2 is 200 ms; the lower bound of 150 ms leaves room for coarse
    // timers.
    Pause(platform, 0.2);
    EXPECT_GE(clock.elapsed(), 150);
    // An event ends a wait early: a 30-second wait does not hold the timer's event back.
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    clock.restart();
    // The 10-second cap keeps the test from hanging if a wait ignored the event; one full
    // 30-second wait alone would pass the cap and fail EXPECT_LT.
    while (!fired && clock.elapsed() < 10000)
        platform.waitForEvents(30);
    EXPECT_TRUE(fired);
    EXPECT_LT(clock.elapsed(), 10000);
}
