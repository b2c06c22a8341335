// The members of the spreadsheet sink ("com.sun.star.ServiceManager") that the conversion run
// calls. Member names are those the run sends. Every call may throw Error.
#pragma once

#include "convert/automation/Automation.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace cw::calc {

// The office's name/value struct.
struct PropertyValue {
    QString name;
    QVariant Value;
};

// An argument array whose slots may be empty.
using ArgumentArray = std::vector<std::optional<PropertyValue>>;

class UnoObject : public AutomationObject {};

class Frame : public UnoObject {};

class Controller : public UnoObject {
public:
    virtual std::shared_ptr<Frame> getFrame() = 0;
};

class Sheet : public UnoObject {
public:
    virtual QString name() = 0;
    virtual void setName(const QString& name) = 0;
};

class Sheets : public UnoObject {
public:
    virtual int getCount() = 0;
    virtual int count() = 0;
    virtual std::shared_ptr<Sheet> getByIndex(int index) = 0; // 0-based
    virtual void removeByName(const QString& name) = 0;
    virtual void InsertNewByName(const QString& name, int position) = 0;
};

class Document : public UnoObject {
public:
    virtual std::shared_ptr<Controller> getCurrentController() = 0;
    virtual std::shared_ptr<calc::Sheets> Sheets() = 0;
    virtual void Close(bool deliverOwnership) = 0;
};

class Desktop : public UnoObject {
public:
    virtual std::shared_ptr<Document> loadComponentFromURL(const QString& url, const QString& targetFrame,
                                                           int16_t searchFlags, const ArgumentArray& arguments) = 0;
};

class DispatchHelper : public UnoObject {
public:
    virtual void executeDispatch(const std::shared_ptr<Frame>& frame, const QString& command,
                                 const QString& targetFrame, int16_t searchFlags, const ArgumentArray& arguments) = 0;
};

class ServiceManager : public UnoObject {
public:
    virtual std::shared_ptr<UnoObject> createInstance(const QString& serviceName) = 0;
    virtual PropertyValue Bridge_GetStruct(const QString& typeName) = 0;
};

} // namespace cw::calc

namespace cw {

// The Calc1 module's procedures.

// True when a sheet of the document bears the name exactly (case-sensitive); every sheet is read.
bool SheetExists(const std::shared_ptr<calc::Document>& document, const QString& name);

// A new PropertyValue struct from a fresh service manager.
calc::PropertyValue MakePropertyValue(const QString& name, const QVariant& value);

// The file path of a "file://" address, taken literally (no percent-decoding); a Windows drive
// path arrives as "file:///C:/...". "" when the address is no file address.
QString filePathFromUrl(const QString& url);

// The typed result of createInstance.
template <typename T>
std::shared_ptr<T> createInstanceAs(calc::ServiceManager& manager, const QString& serviceName)
{
    auto object = std::dynamic_pointer_cast<T>(manager.createInstance(serviceName));
    if (!object)
        throw Error(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    return object;
}

} // namespace cw
