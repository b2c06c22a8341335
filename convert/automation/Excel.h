// The members of the workbook source ("Excel.Application") that the conversion run calls.
// Member names are those the run sends. Every call may throw Error.
#pragma once

#include "convert/automation/Automation.h"

#include <QString>

#include <memory>

namespace cw::excel {

class Range {
public:
    virtual ~Range() = default;
    // Puts all cells of the range on the private clipboard.
    virtual void Copy() = 0;
};

class Worksheet {
public:
    virtual ~Worksheet() = default;
    virtual QString name() = 0;
    virtual std::shared_ptr<Range> Cells() = 0;
};

class Worksheets {
public:
    virtual ~Worksheets() = default;
    virtual int count() = 0;
    virtual std::shared_ptr<Worksheet> Item(int index) = 0; // 1-based
};

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual std::shared_ptr<excel::Worksheets> Worksheets() = 0;
};

class Workbooks {
public:
    virtual ~Workbooks() = default;
    virtual void Open(const QString& path) = 0;
    virtual int count() = 0;
    virtual std::shared_ptr<Workbook> Item(int index) = 0; // 1-based
};

class Application : public AutomationObject {
public:
    virtual std::shared_ptr<excel::Workbooks> Workbooks() = 0;
    virtual void setDisplayAlerts(bool value) = 0;
    virtual void quit() = 0;
};

} // namespace cw::excel

namespace cw {

// The Excel1 module's procedure: a new application that has opened the workbook. The application
// created before a failed Open is let go without being told to quit.
std::shared_ptr<excel::Application> OpenWorkbook(const QString& path);

} // namespace cw
