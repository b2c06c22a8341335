// The built-in workbook source: an application object that reads workbooks with the program's own
// readers and copies a worksheet onto the private clipboard.
#include "convert/automation/Excel.h"
#include "convert/automation/HeavyWork.h"
#include "convert/automation/PrivateClipboard.h"
#include "convert/read/WorkbookReader.h"

#include <QFile>

#include <exception>
#include <vector>

namespace cw {

namespace {

// State shared by every object one application hands out. Once quit is set, every later call on
// any of them throws ServerUnavailable. books holds opened workbooks in Open order, so
// Workbooks().Item(n) reads books[n-1].
struct ApplicationState {
    bool quit = false;
    bool displayAlerts = true;
    std::vector<std::shared_ptr<const Workbook>> books;

    void checkRunning() const
    {
        if (quit)
            throw Error(ErrorNumber::ServerUnavailable,
                        QStringLiteral("The remote server machine does not exist or is unavailable"));
    }
};

using StatePtr = std::shared_ptr<ApplicationState>;

class StandInRange final : public excel::Range {
public:
    StandInRange(StatePtr state, std::shared_ptr<const Workbook> book, uint32_t sheet)
        : m_state(std::move(state)), m_book(std::move(book)), m_sheet(sheet)
    {
    }
    void Copy() override
    {
        m_state->checkRunning();
        // Replaces any earlier copy on this thread's clipboard. The copy holds the workbook
        // pointer, the 0-based sheet index, and this application's state address as its owner,
        // which quit uses to take the copy back.
        PrivateClipboard::set(SheetCopy{m_book, m_sheet, m_state.get()});
    }

private:
    StatePtr m_state;
    std::shared_ptr<const Workbook> m_book;
    uint32_t m_sheet;
};

class StandInWorksheet final : public excel::Worksheet {
public:
    StandInWorksheet(StatePtr state, std::shared_ptr<const Workbook> book, uint32_t sheet)
        : m_state(std::move(state)), m_book(std::move(book)), m_sheet(sheet)
    {
    }
    QString name() override
    {
        m_state->checkRunning();
        // m_sheet is in range because Worksheets::Item checked the index before building this
        // object.
        return QString::fromStdString(m_book->sheets[m_sheet].name);
    }
    std::shared_ptr<excel::Range> Cells() override
    {
        m_state->checkRunning();
        return std::make_shared<StandInRange>(m_state, m_book, m_sheet);
    }

private:
    StatePtr m_state;
    std::shared_ptr<const Workbook> m_book;
    uint32_t m_sheet;
};

class StandInWorksheets final : public excel::Worksheets {
public:
    StandInWorksheets(StatePtr state, std::shared_ptr<const Workbook> book)
        : m_state(std::move(state)), m_book(std::move(book))
    {
    }
    int count() override
    {
        m_state->checkRunning();
        return static_cast<int>(m_book->sheets.size());
    }
    std::shared_ptr<excel::Worksheet> Item(int index) override
    {
        m_state->checkRunning();
        // 1-based. With three sheets, Item(3) reads index 2, while Item(0) and Item(4) raise
        // SubscriptOutOfRange.
        if (index < 1 || index > count())
            throw Error(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        return std::make_shared<StandInWorksheet>(m_state, m_book, static_cast<uint32_t>(index - 1));
    }

private:
    StatePtr m_state;
    std::shared_ptr<const Workbook> m_book;
};

class StandInWorkbook final : public excel::Workbook {
public:
    StandInWorkbook(StatePtr state, std::shared_ptr<const cw::Workbook> book)
        : m_state(std::move(state)), m_book(std::move(book))
    {
    }
    std::shared_ptr<excel::Worksheets> Worksheets() override
    {
        m_state->checkRunning();
        return std::make_shared<StandInWorksheets>(m_state, m_book);
    }

private:
    StatePtr m_state;
    std::shared_ptr<const cw::Workbook> m_book;
};

class StandInWorkbooks final : public excel::Workbooks {
public:
    explicit StandInWorkbooks(StatePtr state) : m_state(std::move(state)) {}
    void Open(const QString& path) override
    {
        m_state->checkRunning();
        std::shared_ptr<const cw::Workbook> book;
        // readWorkbook may run on another thread through runHeavyWork, which rethrows its failure
        // here. A ReadError is wrapped as a nested exception and bad_alloc becomes OutOfMemory;
        // any other exception passes through unchanged.
        try {
            const std::string nativePath = QFile::encodeName(path).toStdString();
            runHeavyWork([&] { book = readWorkbook(nativePath); });
        } catch (const ReadError& e) {
            // The reader's typed failure rides along, for callers that report why (the batch tool).
            std::throw_with_nested(Error(ErrorNumber::ApplicationDefined,
                                         QStringLiteral("Cannot open the workbook %1: %2.")
                                             .arg(path, QString::fromUtf8(e.what()))));
        } catch (const std::bad_alloc&) {
            throw Error(ErrorNumber::OutOfMemory,
                        QStringLiteral("Cannot open the workbook %1: it needs more memory than is available.").arg(path));
        }
        // The workbook is appended only after a successful read, so a failed Open leaves count
        // unchanged.
        m_state->books.push_back(std::move(book));
    }
    int count() override
    {
        m_state->checkRunning();
        return static_cast<int>(m_state->books.size());
    }
    std::shared_ptr<excel::Workbook> Item(int index) override
    {
        m_state->checkRunning();
        if (index < 1 || index > count())
            throw Error(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        // Each call builds a new wrapper that shares the application state.
        return std::make_shared<StandInWorkbook>(m_state, m_state->books[static_cast<size_t>(index - 1)]);
    }

private:
    StatePtr m_state;
};

class StandInApplication final : public excel::Application {
public:
    StandInApplication() : m_state(std::make_shared<ApplicationState>()) {}
    std::shared_ptr<excel::Workbooks> Workbooks() override
    {
        m_state->checkRunning();
        return std::make_shared<StandInWorkbooks>(m_state);
    }
    void setDisplayAlerts(bool value) override
    {
        m_state->checkRunning();
        m_state->displayAlerts = value;
    }
    void quit() override
    {
        m_state->checkRunning();
        // Sets the flag first, so a second quit throws. It then clears the clipboard only if it
        // holds this application's copy, and drops the opened workbooks.
        m_state->quit = true;
        // The copy belongs to the application: it leaves with it.
        PrivateClipboard::releaseOwnedBy(m_state.get());
        m_state->books.clear();
    }

private:
    StatePtr m_state;
};

} // namespace

void registerExcelStandIn(AutomationRegistry& registry)
{
    registry.registerServer(kExcelProgId, [] { return std::make_shared<StandInApplication>(); });
}

std::shared_ptr<excel::Application> OpenWorkbook(const QString& path)
{
    // createObject throws Error 429 or Type mismatch. If Open throws, the local pointer is the
    // only reference, and the application is released as the exception leaves.
    auto application = createObject<excel::Application>(kExcelProgId);
    application->Workbooks()->Open(path);
    return application;
}

} // namespace cw
