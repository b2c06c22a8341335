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

class XRange : public excel::Range {
public:
    XRange(ScriptPtr s, std::shared_ptr<ExcelState> st, QString sheet) : s(std::move(s)), st(std::move(st)), sheet(std::move(sheet)) {}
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
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
    QString sheet;
};

class XWorksheet : public excel::Worksheet {
public:
    XWorksheet(ScriptPtr s, std::shared_ptr<ExcelState> st, QString n) : s(std::move(s)), st(std::move(st)), n(std::move(n)) {}
    QString name() override
    {
        s->call(QStringLiteral("Worksheet.name ") + n);
        return n;
    }
    std::shared_ptr<excel::Range> Cells() override
    {
        s->call(QStringLiteral("Worksheet.Cells ") + n);
        return std::make_shared<XRange>(s, st, n);
    }
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
    QString n;
};

class XWorksheets : public excel::Worksheets {
public:
    XWorksheets(ScriptPtr s, std::shared_ptr<ExcelState> st, QStringList names) : s(std::move(s)), st(std::move(st)), names(std::move(names)) {}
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
        return std::make_shared<XWorksheet>(s, st, names[j - 1]);
    }
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
    QStringList names;
};

class XWorkbook : public excel::Workbook {
public:
    XWorkbook(ScriptPtr s, std::shared_ptr<ExcelState> st, QString path) : s(std::move(s)), st(std::move(st)), path(std::move(path)) {}
    std::shared_ptr<excel::Worksheets> Worksheets() override
    {
        s->call(QStringLiteral("Workbook.Worksheets"));
        return std::make_shared<XWorksheets>(s, st, s->workbooks[path]);
    }
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
    QString path;
};

class XWorkbooks : public excel::Workbooks {
public:
    XWorkbooks(ScriptPtr s, std::shared_ptr<ExcelState> st) : s(std::move(s)), st(std::move(st)) {}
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
        return std::make_shared<XWorkbook>(s, st, st->openPaths[i - 1]);
    }
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
};

class XApplication : public excel::Application {
public:
    explicit XApplication(ScriptPtr s) : s(std::move(s)), st(std::make_shared<ExcelState>()) {}
    std::shared_ptr<excel::Workbooks> Workbooks() override
    {
        s->call(QStringLiteral("Application.Workbooks"));
        return std::make_shared<XWorkbooks>(s, st);
    }
    void setDisplayAlerts(bool value) override { s->call(QStringLiteral("Application.DisplayAlerts %1").arg(value ? "True" : "False")); }
    void quit() override
    {
        s->call(QStringLiteral("Application.quit"));
        // Like the built-in source, the copy leaves with the application.
        if (!st->clipboard.isEmpty() && XRange::clipboardContent() == st->clipboard)
            XRange::clipboardContent().clear();
    }
    ScriptPtr s;
    std::shared_ptr<ExcelState> st;
};

// ---- the spreadsheet sink ----

struct DocState {
    QStringList names;
    QStringList pasted; // per sheet, what was pasted
    int current = 0;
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

class CController : public calc::Controller {
public:
    CController(ScriptPtr s, std::shared_ptr<DocState> d) : s(std::move(s)), d(std::move(d)) {}
    std::shared_ptr<calc::Frame> getFrame() override
    {
        s->call(QStringLiteral("Controller.getFrame"));
        return std::make_shared<CFrame>(d);
    }
    ScriptPtr s;
    std::shared_ptr<DocState> d;
};

class CSheet : public calc::Sheet {
public:
    CSheet(ScriptPtr s, std::shared_ptr<DocState> d, int i) : s(std::move(s)), d(std::move(d)), i(i) {}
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
    ScriptPtr s;
    std::shared_ptr<DocState> d;
    int i;
};

class CSheets : public calc::Sheets {
public:
    CSheets(ScriptPtr s, std::shared_ptr<DocState> d) : s(std::move(s)), d(std::move(d)) {}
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
        return std::make_shared<CSheet>(s, d, k);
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
    ScriptPtr s;
    std::shared_ptr<DocState> d;
};

class CDocument : public calc::Document {
public:
    CDocument(ScriptPtr s, std::shared_ptr<DocState> d) : s(std::move(s)), d(std::move(d)) {}
    std::shared_ptr<calc::Controller> getCurrentController() override
    {
        s->call(QStringLiteral("Document.getCurrentController"));
        return std::make_shared<CController>(s, d);
    }
    std::shared_ptr<calc::Sheets> Sheets() override
    {
        s->call(QStringLiteral("Document.Sheets"));
        return std::make_shared<CSheets>(s, d);
    }
    void Close(bool value) override { s->call(QStringLiteral("Document.Close %1").arg(value ? "True" : "False")); }
    ScriptPtr s;
    std::shared_ptr<DocState> d;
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
        return std::make_shared<CDocument>(s, d);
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
