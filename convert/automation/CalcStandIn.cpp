// The built-in spreadsheet sink: a service manager whose documents hold the sheets pasted into
// them and store themselves as OpenDocument spreadsheets with the "calc8" filter.
#include "convert/automation/Calc.h"
#include "convert/automation/HeavyWork.h"
#include "convert/automation/PrivateClipboard.h"
#include "convert/ods/OdsWriter.h"

#include <QFile>

#include <vector>

namespace cw {

namespace {

// A new spreadsheet document has this many sheets, "Sheet1" and on.
constexpr int kNewDocumentSheetCount = 1;

// Every office-side failure becomes an Automation error whose message leads with the exception
// name, e.g. "com.sun.star.lang.DisposedException: the document has been closed".
Error unoError(const QString& exception, const QString& message)
{
    return Error(ErrorNumber::Automation, exception + QStringLiteral(": ") + message);
}

// One sheet of a document. content stays empty until a paste lands on the sheet; an empty sheet is
// saved with only its name.
struct SheetState {
    QString name;
    std::optional<SheetCopy> content;
};

// One document's state, shared through the same pointer by every frame, controller, sheets and
// sheet object handed out for it. A rename made through one object is therefore seen through all
// of them, and closing makes the next call on any of them throw. current is the 0-based index of
// the sheet that pastes land on; JumpToTable sets it.
struct DocumentState {
    std::vector<std::shared_ptr<SheetState>> sheets;
    int current = 0;
    bool closed = false;

    void checkOpen() const
    {
        if (closed)
            throw unoError(QStringLiteral("com.sun.star.lang.DisposedException"), QStringLiteral("the document has been closed"));
    }
    // A linear search returning the 0-based index or -1. The caller picks the case rule: name
    // clashes are checked ignoring case, while removal matches the name exactly.
    int indexOfName(const QString& name, Qt::CaseSensitivity cs) const
    {
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (sheets[i]->name.compare(name, cs) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }
};

using DocumentPtr = std::shared_ptr<DocumentState>;

// A sheet name the office accepts: not empty, at most kLongestSheetName characters (31 is Excel's
// limit, which the source already keeps), none of the characters [ ] * ? : / \ and no apostrophe
// at either end.
constexpr qsizetype kLongestSheetName = 255;

// For example "Data" passes, while "", "'Data", "Data'" and "a/b" each throw a RuntimeException
// naming the rejected text.
void checkSheetName(const QString& name)
{
    static const QString forbidden = QStringLiteral("[]*?:/\\");
    bool valid = !name.isEmpty() && name.size() <= kLongestSheetName && !name.startsWith(QLatin1Char('\''))
                 && !name.endsWith(QLatin1Char('\''));
    for (const QChar c : name)
        valid = valid && !forbidden.contains(c);
    if (!valid)
        throw unoError(QStringLiteral("com.sun.star.uno.RuntimeException"),
                       QStringLiteral("\"%1\" is not a valid sheet name").arg(name));
}

// Carries the document so that executeDispatch can reach it from the frame it is handed.
class StandInFrame final : public calc::Frame {
public:
    explicit StandInFrame(DocumentPtr state) : document(std::move(state)) {}
    DocumentPtr document;
};

class StandInController final : public calc::Controller {
public:
    explicit StandInController(DocumentPtr document) : m_document(std::move(document)) {}
    std::shared_ptr<calc::Frame> getFrame() override
    {
        m_document->checkOpen();
        // Each call returns a new frame object, and every one of them points at the same document
        // state.
        return std::make_shared<StandInFrame>(m_document);
    }

private:
    DocumentPtr m_document;
};

class StandInSheet final : public calc::Sheet {
public:
    StandInSheet(DocumentPtr document, std::shared_ptr<SheetState> sheet)
        : m_document(std::move(document)), m_sheet(std::move(sheet))
    {
    }
    QString name() override
    {
        m_document->checkOpen();
        return m_sheet->name;
    }
    void setName(const QString& name) override
    {
        m_document->checkOpen();
        // An identical name returns before validation. A change of case only, such as "Sheet1" to
        // "SHEET1", finds this very sheet at the clash check below and is allowed.
        if (name == m_sheet->name)
            return;
        checkSheetName(name);
        const int other = m_document->indexOfName(name, Qt::CaseInsensitive);
        if (other >= 0 && m_document->sheets[static_cast<size_t>(other)] != m_sheet)
            throw unoError(QStringLiteral("com.sun.star.uno.RuntimeException"),
                           QStringLiteral("a sheet named \"%1\" already exists").arg(name));
        m_sheet->name = name;
    }

private:
    DocumentPtr m_document;
    std::shared_ptr<SheetState> m_sheet;
};

class StandInSheets final : public calc::Sheets {
public:
    explicit StandInSheets(DocumentPtr document) : m_document(std::move(document)) {}
    int getCount() override
    {
        m_document->checkOpen();
        return static_cast<int>(m_document->sheets.size());
    }
    int count() override { return getCount(); }
    std::shared_ptr<calc::Sheet> getByIndex(int index) override
    {
        m_document->checkOpen();
        if (index < 0 || index >= getCount())
            throw unoError(QStringLiteral("com.sun.star.lang.IndexOutOfBoundsException"),
                           QStringLiteral("there is no sheet %1").arg(index));
        // The wrapper holds the SheetState pointer rather than the index, so it keeps naming the
        // same sheet after other sheets are inserted or removed.
        return std::make_shared<StandInSheet>(m_document, m_document->sheets[static_cast<size_t>(index)]);
    }
    void removeByName(const QString& name) override
    {
        m_document->checkOpen();
        const int i = m_document->indexOfName(name, Qt::CaseSensitive);
        if (i < 0)
            throw unoError(QStringLiteral("com.sun.star.container.NoSuchElementException"),
                           QStringLiteral("there is no sheet named \"%1\"").arg(name));
        // A document always keeps at least one sheet.
        if (m_document->sheets.size() == 1)
            throw unoError(QStringLiteral("com.sun.star.uno.RuntimeException"),
                           QStringLiteral("the last sheet of a document cannot be removed"));
        m_document->sheets.erase(m_document->sheets.begin() + i);
        // Keeps current inside the shrunken list. For example, with three sheets and current 2,
        // removing any sheet leaves two sheets and sets current to 1.
        if (m_document->current >= static_cast<int>(m_document->sheets.size()))
            m_document->current = static_cast<int>(m_document->sheets.size()) - 1;
    }
    void InsertNewByName(const QString& name, int position) override
    {
        m_document->checkOpen();
        // The name is validated first, then checked for a clash ignoring case, so inserting
        // "sheet1" fails with ElementExistException while "Sheet1" exists.
        checkSheetName(name);
        if (m_document->indexOfName(name, Qt::CaseInsensitive) >= 0)
            throw unoError(QStringLiteral("com.sun.star.container.ElementExistException"),
                           QStringLiteral("a sheet named \"%1\" already exists").arg(name));
        const int count = getCount();
        // The position is clamped to the range 0 through count. With three sheets, 7 becomes 3
        // (appended) and -2 becomes 0.
        const int at = position < 0 ? 0 : (position > count ? count : position);
        auto sheet = std::make_shared<SheetState>();
        sheet->name = name;
        m_document->sheets.insert(m_document->sheets.begin() + at, std::move(sheet));
    }

private:
    DocumentPtr m_document;
};

class StandInDocument final : public calc::Document {
public:
    explicit StandInDocument(DocumentPtr document) : m_document(std::move(document)) {}
    std::shared_ptr<calc::Controller> getCurrentController() override
    {
        m_document->checkOpen();
        return std::make_shared<StandInController>(m_document);
    }
    std::shared_ptr<calc::Sheets> Sheets() override
    {
        m_document->checkOpen();
        return std::make_shared<StandInSheets>(m_document);
    }
    void Close(bool) override
    {
        m_document->checkOpen();
        // After this, every call through any wrapper of the document throws DisposedException, a
        // second Close included; the flag argument is not read.
        m_document->closed = true;
        m_document->sheets.clear(); // lets the pasted workbooks go
    }

private:
    DocumentPtr m_document;
};

class StandInDesktop final : public calc::Desktop {
public:
    std::shared_ptr<calc::Document> loadComponentFromURL(const QString& url, const QString&, int16_t,
                                                         const calc::ArgumentArray&) override
    {
        // Only a new empty spreadsheet can be loaded. The target frame, search flags and arguments
        // are not read.
        if (url != QStringLiteral("private:factory/scalc"))
            throw unoError(QStringLiteral("com.sun.star.lang.IllegalArgumentException"),
                           QStringLiteral("only new spreadsheet documents (\"private:factory/scalc\") can be created, not \"%1\"").arg(url));
        auto document = std::make_shared<DocumentState>();
        // Names the new sheets "Sheet1" up to "Sheet" followed by kNewDocumentSheetCount.
        for (int i = 1; i <= kNewDocumentSheetCount; ++i) {
            auto sheet = std::make_shared<SheetState>();
            sheet->name = QStringLiteral("Sheet%1").arg(i);
            document->sheets.push_back(std::move(sheet));
        }
        return std::make_shared<StandInDocument>(std::move(document));
    }
};

// Empty slots are skipped, names compare case-sensitively, and the first match wins when a name
// repeats.
const calc::PropertyValue* findArgument(const calc::ArgumentArray& arguments, const QString& name)
{
    for (const auto& slot : arguments) {
        if (slot && slot->name == name)
            return &*slot;
    }
    return nullptr;
}

// Checks its inputs in a fixed order: a missing URL first, then the filter (a missing filter reads
// as "" and fails), then an address that is not a file. It then copies every sheet, in order, into
// an OdsDocument; sheets that were never pasted go out empty.
void saveDocument(const DocumentState& state, const calc::ArgumentArray& arguments)
{
    const calc::PropertyValue* url = findArgument(arguments, QStringLiteral("URL"));
    const calc::PropertyValue* filter = findArgument(arguments, QStringLiteral("FilterName"));
    if (!url)
        throw unoError(QStringLiteral("com.sun.star.lang.IllegalArgumentException"),
                       QStringLiteral("the store names no URL"));
    const QString filterName = filter ? filter->Value.toString() : QString();
    if (filterName != QStringLiteral("calc8"))
        throw unoError(QStringLiteral("com.sun.star.task.ErrorCodeIOException"),
                       QStringLiteral("the filter \"%1\" is not available; documents are stored with \"calc8\" (OpenDocument spreadsheet)").arg(filterName));
    const QString path = filePathFromUrl(url->Value.toString());
    if (path.isEmpty())
        throw unoError(QStringLiteral("com.sun.star.lang.IllegalArgumentException"),
                       QStringLiteral("\"%1\" is not the address of a file").arg(url->Value.toString()));

    OdsDocument document;
    for (const auto& sheet : state.sheets) {
        OdsSheet out;
        out.name = sheet->name.toStdString();
        if (sheet->content) {
            out.book = sheet->content->book;
            out.sheetIndex = sheet->content->sheet;
        }
        document.sheets.push_back(std::move(out));
    }
    // The document opens on the sheet that was active in the workbook, as the workbook did; the
    // run's last jump to the first sheet only steered the pastes. A workbook whose active sheet
    // was not pasted (a dialog sheet) leaves the current sheet active.
    document.activeSheet = static_cast<uint32_t>(state.current);
    // Only the first sheet's workbook is consulted. For example, if that workbook's active sheet
    // is 2 and document sheet 2 holds its sheet 2, the saved document opens on sheet index 2. A
    // sheet pasted from another workbook never matches.
    if (!document.sheets.empty() && document.sheets.front().book) {
        const std::shared_ptr<const Workbook>& book = document.sheets.front().book;
        for (size_t i = 0; i < document.sheets.size(); ++i) {
            if (document.sheets[i].book == book && book->activeSheet >= 0
                && document.sheets[i].sheetIndex == static_cast<uint32_t>(book->activeSheet)) {
                document.activeSheet = static_cast<uint32_t>(i);
                break;
            }
        }
    }
    WriteReport report;
    try {
        // QFile::encodeName gives the path in the local 8-bit file-name encoding that writeOds
        // takes.
        const std::string nativePath = QFile::encodeName(path).toStdString();
        // runHeavyWork rethrows on this thread whatever writeOds throws, so the catches below see
        // write failures even when the work ran elsewhere.
        runHeavyWork([&] { writeOds(document, nativePath, &report); });
    } catch (const WriteError& e) {
        throw unoError(QStringLiteral("com.sun.star.task.ErrorCodeIOException"),
                       QStringLiteral("%1 could not be stored: %2").arg(path, QString::fromUtf8(e.what())));
    } catch (const std::bad_alloc&) {
        throw unoError(QStringLiteral("com.sun.star.task.ErrorCodeIOException"),
                       QStringLiteral("%1 could not be stored: not enough memory").arg(path));
    }
    // The file is already written at this point. Its warnings still surface as a StoredWithNotes
    // error, joined with "; ".
    if (!report.warnings.empty()) {
        QStringList notes;
        for (const std::string& warning : report.warnings)
            notes << QString::fromStdString(warning);
        throw Error(ErrorNumber::StoredWithNotes, QStringLiteral("%1 was stored, but %2").arg(path, notes.join(QStringLiteral("; "))));
    }
}

class StandInDispatchHelper final : public calc::DispatchHelper {
public:
    void executeDispatch(const std::shared_ptr<calc::Frame>& frame, const QString& command, const QString&, int16_t,
                         const calc::ArgumentArray& arguments) override
    {
        // A null frame, or one that did not come from this module's controller, has no document to
        // act on and is refused.
        auto* target = dynamic_cast<StandInFrame*>(frame.get());
        if (!target)
            throw unoError(QStringLiteral("com.sun.star.lang.IllegalArgumentException"),
                           QStringLiteral("the dispatch has no frame"));
        DocumentState& document = *target->document;
        document.checkOpen();
        if (command == QStringLiteral(".uno:JumpToTable")) {
            const calc::PropertyValue* nr = findArgument(arguments, QStringLiteral("Nr"));
            bool ok = false;
            // Nr is 1-based. A missing Nr or one that is not an integer fails, and so does one out
            // of range; with three sheets, Nr 2 sets current to 1.
            const int number = nr ? nr->Value.toInt(&ok) : 0;
            if (!ok || number < 1 || number > static_cast<int>(document.sheets.size()))
                throw unoError(QStringLiteral("com.sun.star.lang.IllegalArgumentException"),
                               QStringLiteral("there is no sheet number %1").arg(nr ? nr->Value.toString() : QStringLiteral("(none)")));
            document.current = number - 1;
        } else if (command == QStringLiteral(".uno:Paste")) {
            // An empty clipboard leaves the sheet unchanged without error. A paste replaces
            // whatever an earlier paste put on the current sheet. get returns a copy, so the
            // clipboard still holds the sheet for further pastes.
            if (auto copy = PrivateClipboard::get())
                document.sheets[static_cast<size_t>(document.current)]->content = std::move(copy);
        } else if (command == QStringLiteral(".uno:SaveAs")) {
            saveDocument(document, arguments);
        } else {
            throw unoError(QStringLiteral("com.sun.star.lang.IllegalArgumentException"),
                           QStringLiteral("the command \"%1\" is not supported").arg(command));
        }
    }
};

class StandInServiceManager final : public calc::ServiceManager {
public:
    std::shared_ptr<calc::UnoObject> createInstance(const QString& serviceName) override
    {
        // Each call returns a new object. Only these two services exist; any other name throws.
        if (serviceName == QStringLiteral("com.sun.star.frame.Desktop"))
            return std::make_shared<StandInDesktop>();
        if (serviceName == QStringLiteral("com.sun.star.frame.DispatchHelper"))
            return std::make_shared<StandInDispatchHelper>();
        throw unoError(QStringLiteral("com.sun.star.uno.Exception"),
                       QStringLiteral("the service \"%1\" is not available").arg(serviceName));
    }
    calc::PropertyValue Bridge_GetStruct(const QString& typeName) override
    {
        if (typeName != QStringLiteral("com.sun.star.beans.PropertyValue"))
            throw unoError(QStringLiteral("com.sun.star.uno.Exception"),
                           QStringLiteral("the struct \"%1\" is not available").arg(typeName));
        // An empty struct; MakePropertyValue fills in the name and Value.
        return calc::PropertyValue{};
    }
};

} // namespace

void registerOfficeStandIn(AutomationRegistry& registry)
{
    // Each create under kOfficeProgId yields a fresh service manager.
    registry.registerServer(kOfficeProgId, [] { return std::make_shared<StandInServiceManager>(); });
}

QString filePathFromUrl(const QString& url)
{
    static const QString scheme = QStringLiteral("file://");
    if (!url.startsWith(scheme, Qt::CaseInsensitive))
        return QString();
    QString path = url.mid(scheme.size());
    if (path.size() >= 3 && path[0] == QLatin1Char('/') && path[1].isLetter() && path[2] == QLatin1Char(':'))
        path = path.mid(1);
    return path;
}

bool SheetExists(const std::shared_ptr<calc::Document>& document, const QString& name)
{
    bool result = false;
    // deref throws ObjectNotSet for a null document. The loop fetches a fresh Sheets object on
    // each pass and reads every sheet even after a match.
    auto sheets = deref(document).Sheets();
    const int m = sheets->count();
    for (int i = 0; i <= m - 1; ++i) {
        if (document->Sheets()->getByIndex(i)->name() == name)
            result = true;
    }
    return result;
}

calc::PropertyValue MakePropertyValue(const QString& name, const QVariant& value)
{
    // A new service manager comes from the registry on each call. This throws Error 429 if the
    // server was removed, or Type mismatch if the registered object is not a ServiceManager.
    auto manager = createObject<calc::ServiceManager>(kOfficeProgId);
    calc::PropertyValue property = manager->Bridge_GetStruct(QStringLiteral("com.sun.star.beans.PropertyValue"));
    property.name = name;
    property.Value = value;
    return property;
}

} // namespace cw
