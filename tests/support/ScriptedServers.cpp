#include "tests/support/ScriptedServers.h"

#include "core/Error.h"

namespace cw::test {

void ServerScript::call(const QString& line)
{
    calls.append(line);
    for (qsizetype i = 0; i < failures.size(); ++i) {
        if (line.startsWith(failures[i])) {
            failures.removeAt(i);
            throw Error(ErrorNumber::Automation, QStringLiteral("Injected failure of ") + line);
        }
    }
}

namespace {

using ScriptPtr = std::shared_ptr<ServerScript>;

// ---- the workbook source ----

struct ExcelState {
    QStringList openPaths;
    QString clipboard;
};

// What every scripted Excel object holds: the script it logs to and the application's state.
struct ExcelHandle {
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
    const ExcelHandle& handle() const { return *this; }
};

class XRange : public excel::Range, ExcelHandle {
public:
    XRange(ExcelHandle h, QString sheet) : ExcelHandle(std::move(h)), sheet(std::move(sheet)) {}
    void Copy() override
    {
        s->call(QStringLiteral("Cells.Copy ") + sheet);
        st->clipboard = sheet;
        clipboardContent() = sheet;
    }
    static QString& clipboardContent()
    {
        static QString content;
        return content;
    }
    QString sheet;
};

class XWorksheet : public excel::Worksheet, ExcelHandle {
public:
    XWorksheet(ExcelHandle h, QString n) : ExcelHandle(std::move(h)), n(std::move(n)) {}
    QString name() override
    {
        s->call(QStringLiteral("Worksheet.name ") + n);
        return n;
    }
    std::shared_ptr<excel::Range> Cells() override
    {
        s->call(QStringLiteral("Worksheet.Cells ") + n);
        return std::make_shared<XRange>(handle(), n);
    }
    QString n;
};

class XWorksheets : public excel::Worksheets, ExcelHandle {
public:
    XWorksheets(ExcelHandle h, QStringList names) : ExcelHandle(std::move(h)), names(std::move(names)) {}
    int count() override
    {
        s->call(QStringLiteral("Worksheets.count"));
        return static_cast<int>(names.size());
    }
    std::shared_ptr<excel::Worksheet> Item(int j) override
    {
        s->call(QStringLiteral("Worksheets.Item %1").arg(j));
        if (j < 1 || j > names.size())
            throw Error(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        return std::make_shared<XWorksheet>(handle(), names[j - 1]);
    }
    QStringList names;
};

class XWorkbook : public excel::Workbook, ExcelHandle {
public:
    XWorkbook(ExcelHandle h, QString path) : ExcelHandle(std::move(h)), path(std::move(path)) {}
    std::shared_ptr<excel::Worksheets> Worksheets() override
    {
        s->call(QStringLiteral("Workbook.Worksheets"));
        return std::make_shared<XWorksheets>(handle(), s->workbooks[path]);
    }
    QString path;
};

class XWorkbooks : public excel::Workbooks, ExcelHandle {
public:
    explicit XWorkbooks(ExcelHandle h) : ExcelHandle(std::move(h)) {}
    void Open(const QString& path) override
    {
        s->call(QStringLiteral("Workbooks.Open ") + path);
        if (!s->workbooks.count(path))
            throw Error(ErrorNumber::ApplicationDefined, QStringLiteral("Cannot open the workbook ") + path);
        st->openPaths.append(path);
    }
    int count() override
    {
        s->call(QStringLiteral("Workbooks.count"));
        return static_cast<int>(st->openPaths.size());
    }
    std::shared_ptr<excel::Workbook> Item(int i) override
    {
        s->call(QStringLiteral("Workbooks.Item %1").arg(i));
        if (i < 1 || i > st->openPaths.size())
            throw Error(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        return std::make_shared<XWorkbook>(handle(), st->openPaths[i - 1]);
    }
};

class XApplication : public excel::Application, ExcelHandle {
public:
    explicit XApplication(ScriptPtr s) : ExcelHandle{std::move(s), std::make_shared<ExcelState>()} {}
    std::shared_ptr<excel::Workbooks> Workbooks() override
    {
        s->call(QStringLiteral("Application.Workbooks"));
        return std::make_shared<XWorkbooks>(handle());
    }
    void setDisplayAlerts(bool value) override { s->call(QStringLiteral("Application.DisplayAlerts %1").arg(value ? "True" : "False")); }
    void quit() override
    {
        s->call(QStringLiteral("Application.quit"));
        // Like the built-in source, the copy leaves with the application.
        if (!st->clipboard.isEmpty() && XRange::clipboardContent() == st->clipboard)
            XRange::clipboardContent().clear();
    }
};

// ---- the spreadsheet sink ----

struct DocState {
    QStringList names;
    QStringList pasted; // per sheet, what was pasted
    int current = 0;
};

// What every scripted object of an open document holds: the script it logs to and the document.
struct CalcHandle {
    ScriptPtr s;
    std::shared_ptr<DocState> d;
    const CalcHandle& handle() const { return *this; }
};

QString describe(const calc::ArgumentArray& args)
{
    QStringList parts;
    for (const auto& slot : args)
        parts += slot ? slot->name + QLatin1Char('=') + slot->Value.toString() : QStringLiteral("(empty)");
    return parts.join(QLatin1Char(','));
}

class CFrame : public calc::Frame {
public:
    explicit CFrame(std::shared_ptr<DocState> d) : d(std::move(d)) {}
    std::shared_ptr<DocState> d;
};

class CController : public calc::Controller, CalcHandle {
public:
    explicit CController(CalcHandle h) : CalcHandle(std::move(h)) {}
    std::shared_ptr<calc::Frame> getFrame() override
    {
        s->call(QStringLiteral("Controller.getFrame"));
        return std::make_shared<CFrame>(d);
    }
};

class CSheet : public calc::Sheet, CalcHandle {
public:
    CSheet(CalcHandle h, int i) : CalcHandle(std::move(h)), i(i) {}
    QString name() override
    {
        s->call(QStringLiteral("Sheet.name %1").arg(i));
        return d->names[i];
    }
    void setName(const QString& n) override
    {
        s->call(QStringLiteral("Sheet.setName %1 ").arg(i) + n);
        d->names[i] = n;
    }
    int i;
};

class CSheets : public calc::Sheets, CalcHandle {
public:
    explicit CSheets(CalcHandle h) : CalcHandle(std::move(h)) {}
    int getCount() override
    {
        s->call(QStringLiteral("Sheets.getCount"));
        return static_cast<int>(d->names.size());
    }
    int count() override
    {
        s->call(QStringLiteral("Sheets.count"));
        return static_cast<int>(d->names.size());
    }
    std::shared_ptr<calc::Sheet> getByIndex(int k) override
    {
        s->call(QStringLiteral("Sheets.getByIndex %1").arg(k));
        if (k < 0 || k >= d->names.size())
            throw Error(ErrorNumber::Automation, QStringLiteral("IndexOutOfBoundsException"));
        return std::make_shared<CSheet>(handle(), k);
    }
    void removeByName(const QString& n) override
    {
        s->call(QStringLiteral("Sheets.removeByName ") + n);
        const auto i = d->names.indexOf(n);
        d->names.removeAt(i);
        d->pasted.removeAt(i);
    }
    void InsertNewByName(const QString& n, int position) override
    {
        s->call(QStringLiteral("Sheets.InsertNewByName %1 %2").arg(n).arg(position));
        d->names.insert(position, n);
        d->pasted.insert(position, QString());
    }
};

class CDocument : public calc::Document, CalcHandle {
public:
    explicit CDocument(CalcHandle h) : CalcHandle(std::move(h)) {}
    std::shared_ptr<calc::Controller> getCurrentController() override
    {
        s->call(QStringLiteral("Document.getCurrentController"));
        return std::make_shared<CController>(handle());
    }
    std::shared_ptr<calc::Sheets> Sheets() override
    {
        s->call(QStringLiteral("Document.Sheets"));
        return std::make_shared<CSheets>(handle());
    }
    void Close(bool value) override { s->call(QStringLiteral("Document.Close %1").arg(value ? "True" : "False")); }
};

class CDesktop : public calc::Desktop {
public:
    explicit CDesktop(ScriptPtr s) : s(std::move(s)) {}
    std::shared_ptr<calc::Document> loadComponentFromURL(const QString& url, const QString& target, int16_t flags,
                                                         const calc::ArgumentArray& args) override
    {
        s->call(QStringLiteral("Desktop.loadComponentFromURL %1 %2 %3 [%4]").arg(url, target).arg(flags).arg(describe(args)));
        auto d = std::make_shared<DocState>();
        d->names = s->newDocumentSheets;
        for (qsizetype i = 0; i < d->names.size(); ++i)
            d->pasted.append(QString());
        return std::make_shared<CDocument>(CalcHandle{s, d});
    }
    ScriptPtr s;
};

class CDispatcher : public calc::DispatchHelper {
public:
    explicit CDispatcher(ScriptPtr s) : s(std::move(s)) {}
    void executeDispatch(const std::shared_ptr<calc::Frame>& frame, const QString& command, const QString& target,
                         int16_t flags, const calc::ArgumentArray& args) override
    {
        s->call(QStringLiteral("executeDispatch %1 \"%2\" %3 [%4]").arg(command, target).arg(flags).arg(describe(args)));
        auto* f = dynamic_cast<CFrame*>(frame.get());
        if (!f)
            throw Error(ErrorNumber::ObjectNotSet, QStringLiteral("no frame"));
        auto& d = *f->d;
        if (command == QStringLiteral(".uno:JumpToTable")) {
            for (const auto& slot : args) {
                if (slot && slot->name == QStringLiteral("Nr"))
                    d.current = slot->Value.toInt() - 1;
            }
        } else if (command == QStringLiteral(".uno:Paste")) {
            if (!XRange::clipboardContent().isEmpty())
                d.pasted[d.current] = XRange::clipboardContent();
        } else if (command == QStringLiteral(".uno:SaveAs")) {
            ServerScript::Store store;
            for (const auto& slot : args) {
                if (slot && slot->name == QStringLiteral("URL"))
                    store.url = slot->Value.toString();
                if (slot && slot->name == QStringLiteral("FilterName"))
                    store.filter = slot->Value.toString();
            }
            for (qsizetype i = 0; i < d.names.size(); ++i)
                store.sheets += d.names[i] + QStringLiteral(" <- ") + d.pasted[i];
            s->stores.push_back(store);
        }
    }
    ScriptPtr s;
};

class CServiceManager : public calc::ServiceManager {
public:
    explicit CServiceManager(ScriptPtr s) : s(std::move(s)) {}
    std::shared_ptr<calc::UnoObject> createInstance(const QString& name) override
    {
        s->call(QStringLiteral("ServiceManager.createInstance ") + name);
        if (name == QStringLiteral("com.sun.star.frame.Desktop"))
            return std::make_shared<CDesktop>(s);
        return std::make_shared<CDispatcher>(s);
    }
    calc::PropertyValue Bridge_GetStruct(const QString& type) override
    {
        s->call(QStringLiteral("ServiceManager.Bridge_GetStruct ") + type);
        return {};
    }
    ScriptPtr s;
};

} // namespace

ScriptedServers::ScriptedServers()
{
    auto s = script;
    XRange::clipboardContent().clear();
    AutomationRegistry::instance().registerServer(kExcelProgId, [s] {
        s->call(QStringLiteral("create Excel.Application"));
        return std::make_shared<XApplication>(s);
    });
    AutomationRegistry::instance().registerServer(kOfficeProgId, [s] {
        s->call(QStringLiteral("create com.sun.star.ServiceManager"));
        return std::make_shared<CServiceManager>(s);
    });
}

ScriptedServers::~ScriptedServers()
{
    AutomationRegistry::instance().restoreDefaults();
}

} // namespace cw::test
