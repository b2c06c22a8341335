// Scripted stand-ins for the workbook source and the spreadsheet sink: they record every call the
// run makes, in order, and can fail a chosen call. Installed into the automation registry for the
// life of the object.
#pragma once

#include "convert/automation/Calc.h"
#include "convert/automation/Excel.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace cw::test {

struct ServerScript {
    // Workbooks that open, by path, with their worksheet names; any other path fails to open.
    std::map<QString, QStringList> workbooks;
    // Sheets of a new document.
    QStringList newDocumentSheets{QStringLiteral("Sheet1"), QStringLiteral("Sheet2"), QStringLiteral("Sheet3")};
    // Calls that fail: a call whose log line starts with this text throws an Error (once per entry).
    QStringList failures;

    // Everything called, one line per call.
    QStringList calls;
    // Each store: the URL and the sheets of the document with what was pasted into them
    // ("Sheet name <- worksheet name").
    struct Store {
        QString url;
        QString filter;
        QStringList sheets;
    };
    std::vector<Store> stores;

    // Logs the call and throws when it is scripted to fail.
    void call(const QString& line);
};

class ScriptedServers {
public:
    ScriptedServers();
    ~ScriptedServers();
    ScriptedServers(const ScriptedServers&) = delete;
    ScriptedServers& operator=(const ScriptedServers&) = delete;

    std::shared_ptr<ServerScript> script = std::make_shared<ServerScript>();
};

} // namespace cw::test
