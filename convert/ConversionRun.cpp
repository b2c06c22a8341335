/*
 * Converts each job-list entry by driving two automation servers through a fixed sequence of
 * numbered steps. convertFile opens a blank sheet document in the spreadsheet sink and opens the
 * workbook in the workbook source. It then copies each worksheet into its own sheet, and store
 * saves the result. Every step runs through the one ErrorTrap, so a failing step is reported and
 * the steps after it still run. RunSession holds the per-file state and notes, and OutputClaims,
 * one per run, hands out output paths. ConversionRun::start walks the list once, guarded against
 * being re-entered.
 */
#include "convert/ConversionRun.h"

#include "core/Clock.h"
#include "core/FileTests.h"
#include "core/Pointer.h"
#include "core/TextValues.h"
#include "convert/automation/PrivateClipboard.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace cw {

namespace {

// Service names passed to createInstanceAs on the service manager, for the desktop and for the
// dispatch helper whose dispatches do the sheet jumps, pastes and the save.
const QString kDesktopService = QStringLiteral("com.sun.star.frame.Desktop");
const QString kDispatchService = QStringLiteral("com.sun.star.frame.DispatchHelper");

// A worksheet whose name an earlier sheet of the document already bears gets a random number from
// 1 to this one added to its name.
constexpr int kSheetNameNumberRange = 8000;

// The same file, compared by absolute path and, where both exist, by identity.
bool sameFile(const QString& a, const QString& b)
{
    // The first test compares cleaned absolute paths as plain strings, so "out/../a.ods" and
    // "a.ods" in the current folder match even before either file exists. The second test, by
    // canonical path, only applies when both files exist and catches two spellings of one file,
    // such as a link and its target.
    const QFileInfo fa(a), fb(b);
    if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath()))
        return true;
    // An empty canonical path means it could not be resolved; requiring it non-empty keeps two
    // unresolved paths from matching as equal empty strings.
    return fa.exists() && fb.exists() && !fa.canonicalFilePath().isEmpty()
           && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// Tabs and line breaks become blanks, so a field can never split a row or a column of the
// tab-separated notes text.
QString oneField(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

QString notesText(const std::vector<RunNote>& notes)
{
    QString text = QStringLiteral("File\tStored as\tWhat\tWhere\n");
    for (const RunNote& note : notes)
        text += oneField(note.input) + QLatin1Char('\t') + oneField(note.output) + QLatin1Char('\t') + oneField(note.what)
                + QLatin1Char('\t') + oneField(note.where) + QLatin1Char('\n');
    return text;
}

QString outputUrl(const QString& base, PathStyle style)
{
    // The output base already ends in ".", so appending "ods" supplies the extension. A Windows
    // base has its backslashes turned into slashes and gets three slashes after the scheme, before
    // the drive letter.
    if (style == PathStyle::Windows) {
        QString path = base;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QStringLiteral("file:///") + path + QStringLiteral("ods");
    }
    QString path = base;
    if (!path.startsWith(QLatin1Char('/')))
        path = QDir::currentPath() + QLatin1Char('/') + path;
    return QStringLiteral("file://") + path + QStringLiteral("ods");
}

QString OutputClaims::claim(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // The path itself is tried first, then numbered variants from 2 upward until one is free, with
    // the number placed before the extension. With "out/name.ods" and "out/name (2).ods" already
    // claimed, the result is "out/name (3).ods". The search and the insert both run under the
    // mutex, so two workers never receive the same path.
    QString candidate = path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // The last dot counts as an extension only when it lies in the file-name part and is not that
    // part's first character. "dir.x/name" and "dir/.hidden" therefore get the number appended at
    // the end.
    const bool hasExtension = dot > slash + 1;
    for (int n = 2; m_claimed.contains(QDir::cleanPath(candidate)); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        candidate = hasExtension ? path.left(dot) + suffix + path.mid(dot) : path + suffix;
    }
    // Keys are cleaned paths, so spellings that differ only by "." segments or doubled separators
    // collide. The returned path keeps the caller's own spelling.
    m_claimed.insert(QDir::cleanPath(candidate));
    return candidate;
}

void OutputClaims::release(const QString& path)
{
    std::lock_guard lock(m_mutex);
    // Removes by the same cleaned key that claim inserted; releasing a path that was never claimed
    // changes nothing.
    m_claimed.remove(QDir::cleanPath(path));
}

RunSession::RunSession(RunHost& host, Platform& platform, ErrorTrap& trap, PathStyle style, OutputClaims* claims)
    : m_host(host), m_platform(platform), m_trap(trap), m_style(style), m_claims(claims)
{
}

void RunSession::pause()
{
    // The pause text is read afresh on every call, so a change the user makes during a run takes
    // effect at the next pause.
    Pause(m_platform, LeadingNumber(m_host.pauseText()));
}

void RunSession::yield()
{
    m_platform.processEvents();
}

void RunSession::convertFile(int i)
{
    ErrorTrap& t = m_trap;
    const QChar sep = separator(m_style);
    // Per-file state is reset first, so the open flag, notes and counts never carry over from the
    // previous entry, even one whose steps failed.
    m_openFailed = false;
    m_notes.clear();
    m_sheetCount = 0;
    m_cellCount = 0;

    // Progress uses the 1-based index, so with four entries the first shows 25 and the last 100.
    // In start's loop the value stays within the 0 to 100 range the host accepts.
    t.run(112, [&] { m_host.setProgressValue(static_cast<double>(i) / m_host.jobList().count() * 100.0); });
    t.run(114, [&] { m_inputPath = m_host.jobList().text(i); });
    t.run(116, [&] { m_host.setProgressText(QStringLiteral("Processing: ") + FileNamePart(m_inputPath, m_style)); });
    t.run(118, [&] { yield(); });

    QStringList pieces;
    // The output base is every dot-separated piece but the last, each followed by ".", so
    // "C:\in\a.b.xlsx" gives "C:\in\a.b.". A path without a dot splits into one piece. Because
    // size() is signed, size() - 2 is -1 there rather than a huge value, the loop runs zero times
    // and the base stays empty.
    t.run(120, [&] { pieces = m_inputPath.split(QLatin1Char('.')); });
    t.run(122, [&] { m_outputBase.clear(); });
    t.begin(124);
    for (qsizetype k = 0; k <= pieces.size() - 2; ++k) {
        t.run(126, [&] { m_outputBase += pieces[k] + QLatin1Char('.'); });
        t.begin(128);
    }
    // With OutputChoice::None neither branch runs, and the output keeps the input's own folder and
    // name.
    if (t.test(130, [&] { return m_host.outputChoice() == OutputChoice::OutputFolder; })) {
        t.run(132, [&] { m_outputBase = m_host.outputFolder() + sep + FileNamePart(m_outputBase, m_style); });
    } else if (t.test(134, [&] { return m_host.outputChoice() == OutputChoice::BesideInput; })) {
        t.run(136, [&] { m_outputBase = FolderPart(m_inputPath, m_style) + sep + FileNamePart(m_outputBase, m_style); });
    }
    t.run(138, [&] { m_outputBase = RemoveDoubleBackslashes(m_outputBase, m_style); });
    t.run(140, [&] {
        if (m_style == PathStyle::Windows)
            m_outputBase.replace(QLatin1Char('\\'), QLatin1Char('/'));
    });
    // Collapses the doubled slash that joining a folder typed with a trailing separator leaves
    // behind, as in "/out/" plus "/" plus "name.".
    t.run(142, [&] { m_outputBase.replace(QStringLiteral("//"), QStringLiteral("/")); });

    t.run(144, [&] { m_serviceManager = createObject<calc::ServiceManager>(kOfficeProgId); });
    t.run(146, [&] { m_desktop = createInstanceAs<calc::Desktop>(deref(m_serviceManager), kDesktopService); });
    t.run(148, [&] {
        m_document = deref(m_desktop).loadComponentFromURL(QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"), 0,
                                                           m_noArguments);
    });
    t.run(150, [&] { m_dispatcher = createInstanceAs<calc::DispatchHelper>(deref(m_serviceManager), kDispatchService); });
    t.run(152, [&] { m_controller = deref(m_document).getCurrentController(); });
    t.run(154, [&] { m_frame = deref(m_document).getCurrentController()->getFrame(); });
    t.run(156, [&] { pause(); });
    // A failed open is remembered because the steps after it still run; store checks the flag
    // before saving.
    if (!t.run(158, [&] { m_application = OpenWorkbook(m_inputPath); }))
        m_openFailed = true;
    t.run(160, [&] { m_host.setMousePointer(Pointer::Hourglass); });
    t.run(162, [&] {
        // The workbook just opened is taken as the last in the source's collection, which is
        // 1-based, so count() is its index.
        auto workbooks = deref(m_application).Workbooks();
        m_workbook = workbooks->Item(workbooks->count());
    });
    t.run(164, [&] { pause(); });

    int lastSheet = 0;
    // All sheets but the first are removed, from the highest index down so that each removal
    // leaves the indices still to visit unchanged. The first sheet stays to receive the first
    // worksheet.
    t.run(166, [&] { lastSheet = deref(m_document).Sheets()->getCount() - 1; });
    for (int k = lastSheet; k >= 1; --k) {
        t.run(168, [&] {
            auto sheets = deref(m_document).Sheets();
            sheets->removeByName(sheets->getByIndex(k)->name());
        });
        t.begin(170);
    }

    int m = 0;
    t.run(172, [&] { m = deref(m_workbook).Worksheets()->count(); });
    for (int j = 1; j <= m; ++j) {
        t.run(174, [&] { yield(); });
        t.run(176, [&] { m_worksheet = deref(m_workbook).Worksheets()->Item(j); });
        t.run(178, [&] { pause(); });
        // The first worksheet's copy is also when the workbook facts are read from the private
        // clipboard, so they are taken once per file.
        t.run(180, [&] {
            deref(m_worksheet).Cells()->Copy();
            if (j == 1)
                takeWorkbookFacts();
        });
        t.run(182, [&] { pause(); });
        t.run(184, [&] { m_dispatcher = createInstanceAs<calc::DispatchHelper>(deref(m_serviceManager), kDispatchService); });
        t.run(186, [&] { m_controller = deref(m_document).getCurrentController(); });
        t.run(188, [&] { m_frame = deref(m_document).getCurrentController()->getFrame(); });
        t.run(190, [&] { pause(); });
        // The first worksheet reuses the sheet the document already has and only renames it at
        // step 208. Each later worksheet gets a new sheet appended at the end, with a random
        // suffix first when a sheet of that name exists.
        if (t.test(192, [&] { return j == 1; })) {
            t.run(194, [&] { m_sheetName = deref(m_worksheet).name(); });
        } else {
            t.run(196, [&] { m_sheetName = deref(m_worksheet).name(); });
            if (t.test(198, [&] { return SheetExists(m_document, m_sheetName); }))
                t.run(200, [&] { m_sheetName += QString::number(RandomNumber(m_platform, kSheetNameNumberRange)); });
            t.run(202, [&] {
                auto sheets = deref(m_document).Sheets();
                sheets->InsertNewByName(m_sheetName, sheets->getCount());
            });
        }
        // Either way the target is the last sheet: the one just appended, or, for the first
        // worksheet, the only one.
        t.run(204, [&] {
            auto sheets = deref(m_document).Sheets();
            m_sheet = sheets->getByIndex(sheets->getCount() - 1);
        });
        if (t.test(206, [&] { return j == 1; }))
            t.run(208, [&] { deref(m_sheet).setName(m_sheetName); });
        // Nr is the sheet count, so JumpToTable selects the last sheet, the one this worksheet's
        // paste fills; with three sheets Nr is 3.
        t.run(210, [&] { m_slots[0] = MakePropertyValue(QStringLiteral("Nr"), deref(m_document).Sheets()->getCount()); });
        t.run(212, [&] { pause(); });
        t.run(214, [&] {
            deref(m_dispatcher).executeDispatch(m_frame, QStringLiteral(".uno:JumpToTable"), QString(), 0, m_slots);
        });
        t.run(216, [&] { pause(); });
        t.run(218, [&] { deref(m_dispatcher).executeDispatch(m_frame, QStringLiteral(".uno:Paste"), QString(), 0, m_noArguments); });
        t.begin(220);
    }

    // Nr 1 returns the view to the first sheet before the source quits.
    t.run(222, [&] { m_slots[0] = MakePropertyValue(QStringLiteral("Nr"), QVariant::fromValue<short>(1)); });
    t.run(224, [&] {
        deref(m_dispatcher).executeDispatch(m_frame, QStringLiteral(".uno:JumpToTable"), QString(), 0, m_slots);
    });
    // Alerts are switched off so that quit does not wait on a prompt from the source.
    t.run(226, [&] { deref(m_application).setDisplayAlerts(false); });
    t.run(228, [&] { deref(m_application).quit(); });
    t.run(230, [&] { yield(); });
    t.run(232, [&] { pause(); });
    // Pastes what the clipboard holds once the workbook source has quit: nothing, since its copy
    // left with it, so the first sheet keeps the first worksheet's cells.
    t.run(234, [&] { deref(m_dispatcher).executeDispatch(m_frame, QStringLiteral(".uno:Paste"), QString(), 0, m_noArguments); });
    t.run(236, [&] { yield(); });
    t.run(238, [&] {
        // The file path is derived back from the URL and kept for store's checks, its messages and
        // the notes.
        const QString url = outputUrl(m_outputBase, m_style);
        m_outputPath = filePathFromUrl(url);
        m_slots[0] = MakePropertyValue(QStringLiteral("URL"), url);
    });
    // Slot 0 holds the URL and slot 1 the filter name. store may replace slot 0 in its own copy
    // with a numbered URL.
    t.run(240, [&] { m_slots[1] = MakePropertyValue(QStringLiteral("FilterName"), QStringLiteral("calc8")); });
    t.run(242, [&] { store(); });
    t.run(244, [&] { yield(); });
    t.run(246, [&] { yield(); });
    t.run(248, [&] { pause(); });
    // Closing and then dropping the document means the next entry starts from a new one created at
    // step 148.
    t.run(250, [&] { deref(m_document).Close(true); });
    t.run(252, [&] { m_document.reset(); });
    t.run(254, [&] { yield(); });
    t.run(256, [&] { yield(); });
}

void RunSession::store()
{
    // A workbook that could not be opened leaves an empty document: storing it would replace a
    // good earlier conversion of the same workbook with an empty spreadsheet.
    if (m_openFailed)
        throw Error(ErrorNumber::Automation,
                    QStringLiteral("%1 was not saved because its workbook %2 could not be opened.").arg(m_outputPath, m_inputPath));
    // Never store over one of the run's own inputs (for example a listed .ods named like its output).
    JobList& list = m_host.jobList();
    // Job-list entries are 1-based, and each is compared with the intended output before anything
    // is claimed, so a refusal here never leaves a claim behind.
    const int n = list.count();
    for (int k = 1; k <= n; ++k) {
        if (sameFile(list.text(k), m_outputPath))
            throw Error(ErrorNumber::Automation,
                        QStringLiteral("%1 was not saved because it is an input file in the job list; storing would overwrite it.")
                            .arg(m_outputPath));
    }
    // An earlier entry of this run already stored this output: store under a numbered name.
    const QString intended = m_outputPath;
    // A session built without a claims object stores under the intended path unchanged.
    const QString path = m_claims ? m_claims->claim(intended) : intended;
    // Only the copy's URL is replaced when the claimed path differs; the filter name in slot 1 is
    // kept.
    calc::ArgumentArray arguments = m_slots;
    if (path != intended) {
        const QString url = m_style == PathStyle::Windows ? QStringLiteral("file:///") + path : QStringLiteral("file://") + path;
        arguments[0] = MakePropertyValue(QStringLiteral("URL"), url);
    }
    QString storeNotes;
    try {
        deref(m_dispatcher).executeDispatch(m_frame, QStringLiteral(".uno:SaveAs"), QString(), 0, arguments);
    } catch (const Error& e) {
        // StoredWithNotes means the file was written, so the claim is kept and the description
        // becomes notes. Any other failure gives the claim back before rethrowing, so a later
        // entry can still use that name.
        if (e.number() != ErrorNumber::StoredWithNotes) {
            if (m_claims)
                m_claims->release(path);
            throw;
        }
        storeNotes = e.description();
    } catch (...) {
        if (m_claims)
            m_claims->release(path);
        throw;
    }
    // The claimed path becomes lastOutputPath, so callers see the numbered name that was actually
    // written.
    m_outputPath = path;
    if (path != intended)
        m_notes.push_back({m_inputPath, QString(),
                           QStringLiteral("stored as %1, because an earlier file of this run was already stored as %2")
                               .arg(FileNamePart(path, m_style), FileNamePart(intended, m_style)),
                           QString()});
    if (!storeNotes.isEmpty())
        takeStoreNotes(storeNotes);
    // Notes reach the host in the order gathered: the workbook's own notes, then the renaming
    // note, then the store notes. Each gets the stored path as its output, and the list is emptied
    // so that none is handed over twice.
    for (RunNote& note : m_notes) {
        note.output = path;
        m_host.addNote(note);
    }
    m_notes.clear();
}

void RunSession::takeWorkbookFacts()
{
    // The copy on the private clipboard carries the workbook as its reader left it.
    const std::optional<SheetCopy> copy = PrivateClipboard::get();
    // With no copy, or no workbook on the private clipboard, the counts stay at the zeros
    // convertFile set.
    if (!copy || !copy->book)
        return;
    // Cells are summed across all sheets into a 64-bit count. Notes keep the reader's lost flag.
    m_sheetCount = static_cast<int>(copy->book->sheets.size());
    for (const Sheet& sheet : copy->book->sheets)
        m_cellCount += static_cast<qint64>(sheet.cells.size());
    for (const Note& note : copy->book->notes)
        m_notes.push_back({m_inputPath, QString(), QString::fromStdString(note.what), QString::fromStdString(note.where), note.lost});
}

void RunSession::takeStoreNotes(const QString& description)
{
    // The sink says "<file> was stored, but <note>; <note>", each note beginning with its count.
    QString rest = description;
    const QString lead = QStringLiteral(" was stored, but ");
    // Without the lead text, the whole description is split as it is. The split is on "; " only
    // when a digit follows, so a semicolon inside one note stays in it. "a.ods was stored, but 2
    // charts were left out; 3 fonts were replaced" yields two notes.
    const qsizetype at = rest.indexOf(lead);
    if (at >= 0)
        rest = rest.mid(at + lead.size());
    static const QRegularExpression between(QStringLiteral("; (?=\\d)"));
    for (const QString& what : rest.split(between, Qt::SkipEmptyParts))
        m_notes.push_back({m_inputPath, QString(), what, QString()});
}

ConversionRun::ConversionRun(RunHost& host, Platform& platform, QString location, PathStyle style)
    : m_host(host), m_platform(platform), m_location(std::move(location)), m_style(style)
{
}

void ConversionRun::start()
{
    // Checked before the trap exists, so a second start while a run yields returns without any
    // step or message.
    if (m_converting) // step 100
        return;
    // One trap serves the whole run and is shared with the session, so every step reports its
    // number with this location.
    ErrorTrap t(m_platform, m_location);
    t.begin(100);
    t.run(102, [&] { m_converting = true; });

    const auto message = [&](const QString& text) {
        m_platform.messageBox(text, QString(), Platform::Icon::None, Platform::Buttons::Ok);
    };

    // Steps 270 and 268 are the two refusals. Every branch still reaches step 272, so m_converting
    // is reset however the run ends.
    if (t.test(104, [&] { return m_host.jobList().count() == 0; })) {
        t.run(270, [&] { message(QStringLiteral("No files added.")); });
    } else if (!t.test(106, [&] {
                   // The folder must exist unless outputs go beside their inputs; with no choice
                   // made, it is checked too.
                   return IsFolder(m_host.outputFolder()) || m_host.outputChoice() == OutputChoice::BesideInput;
               })) {
        t.run(268, [&] { message(QStringLiteral("Folder does not exist. Please select another folder.")); });
    } else {
        t.run(108, [&] { m_host.setMousePointer(Pointer::Hourglass); });
        int n = 0;
        t.run(110, [&] { n = m_host.jobList().count(); });
        // One claims set covers the whole run, so two entries that map to the same output are
        // numbered rather than overwriting each other.
        OutputClaims claims;
        RunSession session(m_host, m_platform, t, m_style, &claims);
        for (int i = 1; i <= n; ++i) {
            session.convertFile(i);
            t.begin(258);
        }
        t.run(260, [&] { m_host.setMousePointer(Pointer::Default); });
        t.run(262, [&] { m_host.setProgressValue(0); });
        t.run(264, [&] { m_host.setProgressText(kIdleProgressText); });
        t.run(266, [&] { message(QStringLiteral("Done.")); });
    }
    t.run(272, [&] { m_converting = false; });
}

} // namespace cw
