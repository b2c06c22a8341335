/*
 * Builds the main window: places the controls in twips, wires each control's signal to its
 * handler, and holds the start-up, option, job-list, drag-to-reorder and conversion handlers.
 * Handlers without an ErrorTrap of their own go through untrapped, which reports a std::exception
 * under the handler's name and lets ProcessExitRequest pass on. Settings are saved whenever a text
 * or option changes, so setText1, setText2 and setOptionValue run the change handlers as a user's
 * edit would. m_mousePointer is shared state: while it is the hourglass, pointer moves keep it,
 * and clearing the list and removing entries are refused. PushButton2_Click hands the run to
 * ConversionRun, which calls back through the RunHost methods.
 */
#include "app/gui/Form1.h"

#include "core/ApplicationTitle.h"
#include "core/Error.h"
#include "core/ErrorTrap.h"
#include "core/FileTests.h"
#include "core/Paths.h"
#include "core/TextValues.h"
#include "app/gui/NotesWindow.h"
#include "app/gui/PointerImage.h"
#include "app/gui/StartupProcedures.h"
#include "convert/IsInstalled.h"
#include "joblist/AddFiles.h"
#include "joblist/DragDrop.h"
#include "joblist/FolderImport.h"
#include "joblist/ListEditing.h"
#include "joblist/SampleFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>

#include <cmath>
#include <limits>

// The application icon, compiled into the program.
static void initApplicationIcon()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this helper sits before
    // namespace cw; it registers the compiled resources so the :/calderwick paths resolve.
    Q_INIT_RESOURCE(calderwick);
}

namespace cw {

namespace {

QIcon applicationIcon()
{
    QIcon icon;
    // Each image is added with its own size, so Qt can pick the nearest one for the title bar, the
    // task bar or a larger view.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/calderwick/calderwick-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The colour behind a widget (buttons, option buttons among them, fill with their button colour).
void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // The colour is set in all three groups so the background does not change when the window
    // loses focus or the widget is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, colour);
        // Both roles are set because a button paints with its own background role (its button
        // colour) rather than the window colour.
        palette.setColor(group, widget->backgroundRole(), colour);
    }
    widget->setPalette(palette);
    // Child widgets do not paint their background by default; without this the palette change
    // would not show.
    widget->setAutoFillBackground(true);
}

// A disabled frame keeps the look of its controls: only their input is refused.
void keepLookWhenDisabled(QWidget* widget)
{
    QPalette palette = widget->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        if (r == QPalette::NoRole)
            continue;
        // The disabled group gets the active colours, so a disabled Frame4 keeps its normal look
        // while still refusing input.
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
    widget->setPalette(palette);
}

// Frames drawn as an outline only: some styles fill a frame with a tint of their own, and the
// frames show the window's background.
class OutlineFrameStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The frame starts below the title, as the style places it.
        constexpr int kMargin = 3;
        const auto* frame = qobject_cast<const QGroupBox*>(widget);
        // An untitled frame starts 3 pixels down; a titled one starts below the taller of the
        // option indicator and the font line, e.g. indicator 13 and font height 15 give a top of
        // 18. A widget that is no QGroupBox counts as titled.
        const int top = frame && frame->title().isEmpty()
                            ? kMargin
                            : std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) + kMargin;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel pen on pixel centres, so the antialiased outline
        // stays sharp instead of blurring over two pixels.
        painter->drawRoundedRect(QRectF(option->rect.adjusted(0, top, 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
    }
};

} // namespace

Form1::Form1(Platform& platform, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), m_platform(platform), m_settings(settings)
{
    initApplicationIcon();
    setObjectName(QStringLiteral("Form1"));
    // A fixed-size window with a minimize button and no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The controls must exist before connectHandlers connects to them, and ConversionRun is made
    // afterwards with this window as its host.
    createControls();
    connectHandlers();
    m_run = std::make_unique<ConversionRun>(*this, m_platform, kRunLocation);
    // Centring comes last because createControls fixes the size that width() and height() report
    // here.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // Twips round to the nearest pixel: 8040 gives (8040 + 7) / 15 = 536 and 7530 gives 502.
    setFixedSize(twips(8040), twips(7530));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    setFont(font);
    QFont buttonFont = font;
    buttonFont.setPointSizeF(11.25);

    const auto place = [](QWidget* w, const char* name, int left, int top, int width, int height) {
        // The object name matters beyond layout: eventFilter builds error locations from it, such
        // as "PushButton1_MouseMove".
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(twips(left), twips(top), twips(width), twips(height));
    };
    const auto button = [&](QWidget* parent, const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* b = new QPushButton(caption, parent);
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        place(b, name, l, t, w, h);
        return b;
    };

    ListView1 = new cw::ListView1(this);
    place(ListView1, "ListView1", 120, 120, 7800, 2535);
    ListView1->setToolTip(kListToolTip);
    PushButton1 = button(this, "PushButton1", QStringLiteral("Add Excel File(s)"), 120, 2750, 3840, 405);
    PushButton4 = button(this, "PushButton4", QStringLiteral("Add All Excel File(s) In Folder"), 4080, 2750, 3840, 405);
    PushButton8 = button(this, "PushButton8", QStringLiteral("Clear List"), 120, 3260, 3840, 405);
    PushButton9 = button(this, "PushButton9", QStringLiteral("Load Sample/Example Files"), 4080, 3260, 3840, 405);

    Frame3 = new QGroupBox(QStringLiteral("Save Option"), this);
    place(Frame3, "Frame3", 120, 3710, 7800, 1815);
    Option1 = new QRadioButton(QStringLiteral("Save results to this folder:"), Frame3);
    place(Option1, "Option1", 240, 300, 3615, 255);
    // Option1 starts selected; Form_Load then applies the stored option values over it.
    Option1->setChecked(true);
    // Frame4 sits inside Frame3 and holds the output folder text and its browse button; it is
    // enabled only while Option1 is selected.
    Frame4 = new QGroupBox(Frame3);
    place(Frame4, "Frame4", 480, 510, 6840, 810);
    Text1 = new QLineEdit(Frame4);
    place(Text1, "Text1", 240, 300, 5670, 345);
    PushButton3 = button(Frame4, "PushButton3", QStringLiteral("..."), 6000, 300, 600, 345);
    Option2 = new QRadioButton(QStringLiteral("Save results in folder of original file"), Frame3);
    place(Option2, "Option2", 240, 1410, 3615, 255);

    Frame2 = new QGroupBox(QStringLiteral("Pause"), this);
    place(Frame2, "Frame2", 120, 5570, 7800, 810);
    Text2 = new QLineEdit(Frame2);
    place(Text2, "Text2", 240, 300, 6630, 345);
    PushButton5 = button(Frame2, "PushButton5", QStringLiteral("?"), 6960, 300, 600, 345);

    PushButton2 = button(this, "PushButton2", QStringLiteral("Start Converting"), 120, 6490, 7800, 405);
    ProgressBar1 = new QProgressBar(this);
    place(ProgressBar1, "ProgressBar1", 120, 7010, 7800, 405);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat(kIdleProgressText);
    ProgressBar1->setAlignment(Qt::AlignCenter);

    // QLineEdit limits text to 32767 characters by default; the limit is raised so long paths are
    // not cut.
    for (QLineEdit* text : {Text1, Text2})
        text->setMaxLength(std::numeric_limits<int>::max());

    // The window, the frames and the option buttons are white until a skin is applied.
    for (QWidget* w : std::initializer_list<QWidget*>{this, Frame2, Frame3, Frame4, Option1, Option2})
        setBackground(w, Qt::white);
    // Frame4 is the frame that gets disabled when Option2 is chosen, so only it needs the disabled
    // colours copied from the active ones.
    keepLookWhenDisabled(Frame4);
    auto* frameStyle = new OutlineFrameStyle;
    // QWidget::setStyle does not take ownership, so the window owns the single style shared by the
    // three frames and deletes it with itself.
    frameStyle->setParent(this);
    for (QGroupBox* frame : {Frame2, Frame3, Frame4})
        frame->setStyle(frameStyle);

    // Keyboard order.
    const QWidget* order[] = {ListView1, PushButton1, PushButton4, PushButton2, PushButton8, PushButton9,
                              Text2,     PushButton5, Text1,       PushButton3, Option1,     Option2};
    // Each widget is chained to the one before it: twelve widgets, eleven setTabOrder calls, with
    // Start Converting placed right after the folder import button.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

    // Pointer moves: the push buttons, the frames and the window have handlers and so follow the
    // pointer; a move over any other control stays with that control.
    setMouseTracking(true);
    for (QWidget* w : std::initializer_list<QWidget*>{Frame2, Frame3, Frame4}) {
        w->setMouseTracking(true);
        // The filter routes moves over a frame's background to Form_MouseMove, as moves over the
        // window itself reach it through mouseMoveEvent.
        w->installEventFilter(this);
    }
    for (QPushButton* b : {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5, PushButton8, PushButton9}) {
        b->setMouseTracking(true);
        // Without this a move over a button would also reach the window's mouseMoveEvent and reset
        // the hand to the default pointer.
        b->setAttribute(Qt::WA_NoMousePropagation);
        b->installEventFilter(this);
    }
    // These controls stop propagation too, so a move over them leaves the pointer as it was
    // instead of resetting it to the default.
    for (QWidget* w : std::initializer_list<QWidget*>{Text1, Text2, Option1, Option2, ProgressBar1, ListView1,
                                                      ListView1->viewport()})
        w->setAttribute(Qt::WA_NoMousePropagation);
}

void Form1::connectHandlers()
{
    // Wraps a handler with its procedure name for untrapped; name and handler are copied into the
    // returned lambda because it outlives this call.
    const auto on = [this](const char* procedure, std::function<void()> handler) {
        return [this, name = QString::fromLatin1(procedure), handler = std::move(handler)] { untrapped(name, handler); };
    };
    // The push buttons connect straight to their handlers, since each of those either sets up its
    // own ErrorTrap or passes a location to the job-list function it calls.
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Click(); });
    connect(PushButton9, &QPushButton::clicked, this, [this] { PushButton9_Click(); });
    connect(Option1, &QRadioButton::clicked, this, on("Option1_Click", [this] { Option1_Click(); }));
    connect(Option2, &QRadioButton::clicked, this, on("Option2_Click", [this] { Option2_Click(); }));
    connect(Text1, &QLineEdit::textEdited, this, on("Text1_Change", [this] { Text1_Change(); }));
    connect(Text2, &QLineEdit::textEdited, this, on("Text2_Change", [this] { Text2_Change(); }));

    connect(ListView1, &cw::ListView1::dblClick, this, on("ListView1_DblClick", [this] { ListView1_DblClick(); }));
    // Capturing by reference is enough here because untrapped runs the handler at once, while the
    // signal's arguments are still alive.
    connect(ListView1, &cw::ListView1::keyDown, this, [this](int key, Qt::KeyboardModifiers shift) {
        untrapped(QStringLiteral("ListView1_KeyDown"), [&] { ListView1_KeyDown(key, shift); });
    });
    connect(ListView1, &cw::ListView1::mouseDown, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers s, QPoint p) {
        untrapped(QStringLiteral("ListView1_MouseDown"), [&] { ListView1_MouseDown(b, s, p); });
    });
    connect(ListView1, &cw::ListView1::itemClick, this, [this](int row) {
        untrapped(QStringLiteral("ListView1_ItemClick"), [&] { ListView1_ItemClick(row); });
    });
    connect(ListView1, &cw::ListView1::mouseMove, this, [this](Qt::MouseButtons b, Qt::KeyboardModifiers s, QPoint p) {
        untrapped(QStringLiteral("ListView1_MouseMove"), [&] { ListView1_MouseMove(b, s, p); });
    });
    connect(ListView1, &cw::ListView1::mouseUp, this, [this](Qt::MouseButton b, Qt::KeyboardModifiers s, QPoint p) {
        untrapped(QStringLiteral("ListView1_MouseUp"), [&] { ListView1_MouseUp(b, s, p); });
    });
    // A drop is taken after the drag has finished, so the drag source is not kept waiting by a walk.
    connect(
        ListView1, &cw::ListView1::filesDropped, this,
        [this](const QStringList& paths) {
            untrapped(QStringLiteral("ListView1_OLEDragDrop"), [&] { ListView1_OLEDragDrop(paths); });
        },
        Qt::QueuedConnection);
}

void Form1::untrapped(const QString& procedure, const std::function<void()>& handler)
{
    // ProcessExitRequest is passed on so a request to end the process is never turned into an
    // error box; any other std::exception is reported under kForm1LocationPrefix plus the
    // procedure name, and a thrown value of another type is not caught here.
    try {
        handler();
    } catch (const ProcessExitRequest&) {
        throw;
    } catch (const std::exception& failure) {
        ErrorTrap(m_platform, kForm1LocationPrefix + procedure).report(failure);
    }
}

QString Form1::besideProgram(const QString& name) const
{
    // The program folder, the separator and the name joined as given, so name may itself contain a
    // subfolder, as ApplySkin uses it.
    return m_platform.programFolder() + separator() + name;
}

// ---- Start-up and shutdown ------------------------------------------------------------------

void Form1::Form_Load()
{
    // Each step carries the number that the trap reports with a failure in that step.
    ErrorTrap t(m_platform, kFormLoadLocation);
    t.run(100, [&] { ApplySkin(); });
    // The hand pointer loads only when its file exists; otherwise m_customPointer stays empty and
    // Pointer::Custom falls back to the default pointer.
    if (t.test(102, [&] { return FileExists(besideProgram(kHandPointerFile)); }))
        t.run(104, [&] { m_customPointer = loadPointerImage(besideProgram(kHandPointerFile)); });
    t.run(106, [&] { OpenHomePageAtRandom(m_platform); });
    if (t.test(108, [&] { return m_settings.get(Setting::SampleList).isEmpty(); }))
        t.run(108, [&] { RecordSampleList(m_platform, m_settings); });
    // Once more, for a first listing that stored nothing or failed.
    if (t.test(128, [&] { return m_settings.get(Setting::SampleList).isEmpty(); }))
        t.run(128, [&] { RecordSampleList(m_platform, m_settings); });
    t.run(130, [&] { setWindowTitle(kProductTitle); });
    t.run(130, [&] { setWindowIcon(applicationIcon()); });
    t.run(130, [&] { SetApplicationTitle(); });
    t.run(132, [&] { ListView1->addColumnHeader(QStringLiteral("Excel File(s)")); });
    t.run(134, [&] { ListView1->setColumnWidth(0, twips(7000)); });
    t.run(136, [&] {
        const QString desktop = DesktopFolder(m_platform);
        // setText1 runs Text1_Change when the text differs, so the loaded folder (the desktop
        // folder when none is stored) is saved back at once.
        setText1(m_settings.get(Setting::OutputFolder, desktop));
    });
    t.run(138, [&] { setText2(m_settings.get(Setting::Pause)); });
    // Option1 is applied before Option2, so when both are stored true Option2 ends up selected;
    // when both are stored false, Option1 is deselected here and neither is selected, which makes
    // outputChoice return None.
    t.run(140, [&] { setOptionValue(Option1, readTruthValue(m_settings.get(Setting::SaveInOutputFolder))); });
    t.run(142, [&] { setOptionValue(Option2, readTruthValue(m_settings.get(Setting::SaveBesideInput))); });
    // Frame4 follows Option1 directly, because a false value in setOptionValue deselects without
    // running a click handler.
    if (t.test(144, [&] { return Option1->isChecked(); }))
        t.run(146, [&] { setFrame4Enabled(true); });
    else
        t.run(148, [&] { setFrame4Enabled(false); });
    t.run(150, [&] { CheckExcel(m_platform); });
    t.run(152, [&] { CheckOpenOffice(m_platform); });
}

void Form1::Form_Unload()
{
    // Every setting was stored when it changed; a run or import under way is cut off where it stands.
    m_platform.exitProcess(0);
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The close is accepted and Form_Unload ends the process, so nothing runs after this call.
    event->accept();
    Form_Unload();
}

// ---- Cosmetics ------------------------------------------------------------------------------

void Form1::ApplySkin()
{
    const QString path = besideProgram(kSkinFolder + separator() + kSkinFile);
    const QFileInfo skin(path);
    // Without a regular, visible skin file the window keeps the white background set in
    // createControls.
    if (!skin.isFile() || skin.isHidden())
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // With a skin, the white backgrounds give way to the system button colour on the window and on
    // every option button, check box, frame and label.
    setBackground(this, buttonFace);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QGroupBox*>(w)
            || qobject_cast<QLabel*>(w))
            setBackground(w, buttonFace);
    }
    // setBackground rewrote Frame4's palette, so the active colours are copied into the disabled
    // group once more.
    keepLookWhenDisabled(Frame4);
    SkinFramework1.LoadSkin(path, QString());
    SkinFramework1.setApplyOptions(SkinFramework1.applyOptions() | SkinFramework::kStartupApplyOption);
    // The apply options and switches are set before ApplyWindow, which applies the loaded skin to
    // this window.
    for (const int number : SkinFramework::kStartupSwitches)
        SkinFramework1.setSwitch(number, true);
    SkinFramework1.ApplyWindow(*this);
}

void Form1::setMousePointer(int pointer)
{
    // The requested value is stored even when Custom falls back to the default pointer, so
    // MousePointer reports what was asked for.
    m_mousePointer = pointer;
    switch (pointer) {
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    case Pointer::Arrow: setCursor(Qt::ArrowCursor); break;
    case Pointer::Custom:
        if (m_customPointer)
            setCursor(*m_customPointer);
        else
            unsetCursor();
        break;
    // unsetCursor lets the window show the pointer of its parent or of the platform default.
    default: unsetCursor(); break;
    }
}

void Form1::PushButton_MouseMove()
{
    // While the hourglass shows, a move over a button leaves it in place, so a long job keeps its
    // wait pointer.
    if (MousePointer() != Pointer::Hourglass)
        setMousePointer(Pointer::Custom);
}

void Form1::Form_MouseMove()
{
    if (MousePointer() != Pointer::Hourglass)
        setMousePointer(Pointer::Default);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    untrapped(QStringLiteral("Form_MouseMove"), [this] { Form_MouseMove(); });
    // The base handler still runs after the pointer rule.
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // Buttons get the hand and frames the default; the handler name is built from the object
        // name, e.g. "Frame3_MouseMove" for a failure report.
        if (qobject_cast<QPushButton*>(watched))
            untrapped(watched->objectName() + QStringLiteral("_MouseMove"), [this] { PushButton_MouseMove(); });
        else if (qobject_cast<QGroupBox*>(watched))
            untrapped(watched->objectName() + QStringLiteral("_MouseMove"), [this] { Form_MouseMove(); });
    }
    // The filter never consumes the event, so the watched widget still handles the move.
    return QWidget::eventFilter(watched, event);
}

// ---- Output and pause options -----------------------------------------------------------------

void Form1::setFrame4Enabled(bool enabled)
{
    Frame4->setEnabled(enabled);
}

void Form1::optionClick()
{
    // Both settings are saved on either click, because selecting one option deselects the other.
    m_settings.save(Setting::SaveInOutputFolder, truthText(Option1->isChecked()));
    m_settings.save(Setting::SaveBesideInput, truthText(Option2->isChecked()));
    setFrame4Enabled(Option1->isChecked());
}

void Form1::Option1_Click()
{
    optionClick();
}

void Form1::Option2_Click()
{
    optionClick();
}

void Form1::Text1_Change()
{
    // textEdited fires only for a user's edit, which is why setText1 calls this itself after a
    // change in code.
    m_settings.save(Setting::OutputFolder, Text1->text());
}

void Form1::Text2_Change()
{
    m_settings.save(Setting::Pause, Text2->text());
}

void Form1::setText1(const QString& text)
{
    // An equal text returns early, so no change handler runs and nothing is saved.
    if (Text1->text() == text)
        return;
    Text1->setText(text);
    // Runs the change handler as a user edit would, so the new folder is saved.
    Text1_Change();
}

void Form1::setText2(const QString& text)
{
    if (Text2->text() == text)
        return;
    Text2->setText(text);
    Text2_Change();
}

void Form1::setOptionValue(QRadioButton* option, bool value)
{
    if (value) {
        option->setChecked(true); // deselects the other option of the group
        if (option == Option1)
            Option1_Click();
        else
            Option2_Click();
        return;
    }
    // A false value deselects without running a click handler, so the stored option settings are
    // left unchanged.
    if (option->isChecked()) {
        // An option of a group can only be deselected in code.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

void Form1::PushButton3_Click()
{
    ErrorTrap t(m_platform, kBrowseOutputLocation);
    QString start;
    QString folder;
    // The browse dialog opens at the last folder picked from it, which is kept apart from the
    // output folder in Text1.
    t.run(100, [&] { start = m_settings.get(Setting::LastOutputFolder); });
    t.run(100, [&] { folder = m_platform.browseForFolder(kSelectOutputFolderTitle, start); });
    // An empty result, such as a cancelled dialog, leaves the text and settings unchanged.
    if (t.test(102, [&] { return folder.isEmpty(); }))
        return;
    t.run(104, [&] { m_settings.save(Setting::LastOutputFolder, folder); });
    // A folder without a trailing separator gets one, so Text1 always ends in a separator after a
    // browse.
    if (t.test(104, [&] { return !folder.endsWith(separator()); }))
        t.run(106, [&] { setText1(folder + separator()); });
    else
        t.run(108, [&] { setText1(folder); });
}

void Form1::PushButton5_Click()
{
    ErrorTrap t(m_platform, kPauseHelpLocation);
    t.run(100, [&] { m_platform.messageBox(kPauseHelpText, QString(), Platform::Icon::None, Platform::Buttons::Ok); });
}

// ---- Job list -----------------------------------------------------------------------------------

void Form1::PushButton1_Click()
{
    addFilesFromDialog(m_platform, *ListView1, kAddFilesLocation);
}

void Form1::PushButton4_Click()
{
    // The import gets setMousePointer as a callback, so it sets the window's pointer itself.
    importFolder(m_platform, m_settings, *ListView1, [this](int pointer) { setMousePointer(pointer); },
                 kFolderImportLocation);
}

void Form1::ListView1_OLEDragDrop(const QStringList& paths)
{
    addDroppedPaths(paths, *ListView1, m_platform);
}

void Form1::PushButton8_Click()
{
    ErrorTrap t(m_platform, kClearListLocation);
    t.run(100, [&] {
        // Clearing is refused while the hourglass shows, so a job under way does not lose its
        // list.
        if (MousePointer() == Pointer::Hourglass)
            return;
        ListView1->clear();
    });
}

void Form1::PushButton9_Click()
{
    ErrorTrap t(m_platform, kSamplesLocation);
    t.run(100, [&] { AddSampleFiles(*ListView1, m_platform, m_settings); });
}

void Form1::removeSelectedEntry()
{
    if (MousePointer() == Pointer::Hourglass)
        return;
    if (ListView1->count() == 0)
        return;
    // An index of 0 means nothing is selected, so only a real row is removed.
    if (const int row = ListView1->selectedIndex())
        ListView1->remove(row);
}

void Form1::ListView1_DblClick()
{
    removeSelectedEntry();
}

void Form1::ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    if (keyCode == cw::ListView1::kDeleteKeyCode)
        removeSelectedEntry();
}

void Form1::ListView1_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    // Dragging lasts from this press until ListView1_MouseUp; only moves in between reorder the
    // list.
    DragActive = true;
}

void Form1::ListView1_ItemClick(int)
{
    // The drag pointer; without its image the list keeps the default pointer.
    ListView1->setMousePointer(Pointer::Custom, tryLoadPointerImage(besideProgram(kDragPointerFile)));
    const int selected = ListView1->selectedIndex();
    // A persistent index follows its row as rows move; with nothing selected it stays invalid,
    // which rowOf turns into no row.
    DraggedItem = selected ? ListView1->itemReference(selected) : QPersistentModelIndex();
}

void Form1::ListView1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint position)
{
    if (MousePointer() != Pointer::Hourglass)
        setMousePointer(Pointer::Default);
    if (!DragActive)
        return;
    // hitTest gives the row under the pointer, or 0 over no row.
    HoverItem = ListView1->hitTest(position);
    // A dragged item that was removed since it was recorded refers to no row and moves nothing.
    const int dragged = cw::ListView1::rowOf(DraggedItem);
    if (HoverItem && dragged) {
        // moveStep returns the row the dragged entry now holds, or 0 when it moved nothing; the
        // selection and DraggedItem then follow the entry.
        if (const int moved = moveStep(*ListView1, dragged, HoverItem)) {
            ListView1->selectRow(moved);
            DraggedItem = ListView1->itemReference(moved);
            // The scroll target is worked out from the screen position of the pointer; 0 means no
            // scrolling.
            const int visible = scrollTarget(HoverItem, ListView1->count(), m_platform.cursorPosition().y());
            if (visible)
                ListView1->ensureVisible(visible);
        }
    }
    // HoverItem is reset after each move, so it never keeps a row from an earlier one.
    HoverItem = 0;
}

void Form1::ListView1_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    DragActive = false;
    // Ending a drag sets the arrow on the list, replacing the drag pointer set on the item click.
    ListView1->setMousePointer(Pointer::Arrow);
}

// ---- Conversion ---------------------------------------------------------------------------------

void Form1::setProgressValue(double value)
{
    // The negated test also rejects NaN, which fails both comparisons: 42.5 shows as 43 (lround
    // rounds halves away from zero), and 100.4 throws.
    if (!(value >= 0 && value <= 100))
        throw Error(ErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value"));
    ProgressBar1->setValue(static_cast<int>(std::lround(value)));
}

void Form1::setProgressText(const QString& text)
{
    QString format = text;
    // QProgressBar reads %p, %v and %m as placeholders; doubling each % shows it as written, so
    // "50% done" is shown as "50% done".
    ProgressBar1->setFormat(format.replace(QLatin1Char('%'), QStringLiteral("%%")));
}

OutputChoice Form1::outputChoice()
{
    // Option1 is checked first; with neither selected, as Form_Load can leave them, the choice is
    // None.
    if (Option1->isChecked())
        return OutputChoice::OutputFolder;
    if (Option2->isChecked())
        return OutputChoice::BesideInput;
    return OutputChoice::None;
}

void Form1::PushButton2_Click()
{
    // A click while a run is under way changes nothing (the run ignores it): its notes stay.
    if (m_run->converting()) {
        m_run->start();
        return;
    }
    // Notes are cleared only when a new run starts, so runNotes keeps the last run's notes until
    // then.
    m_runNotes.clear();
    m_run->start();
    // Notes are no failures: none is shown during the run; after its "Done." they are shown together.
    if (m_runNotes.empty())
        return;
    // The notes window is made once and reused; QPointer turns null if it is deleted, and then a
    // new one is made.
    if (!m_notesWindow) {
        m_notesWindow = new NotesWindow(this);
        // The Window flag makes the child a window of its own rather than a part drawn inside
        // Form1.
        m_notesWindow->setWindowFlag(Qt::Window);
    }
    m_notesWindow->setNotes(m_runNotes);
    m_notesWindow->show();
    m_notesWindow->raise();
}

} // namespace cw
