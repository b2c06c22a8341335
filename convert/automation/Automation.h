// Automation servers: objects created by an identifier, as the run creates the workbook source
// ("Excel.Application") and the spreadsheet sink ("com.sun.star.ServiceManager"). Both built-in
// stand-ins are registered by default; tests remove or replace them.
#pragma once

#include "core/Error.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace cw {

class AutomationObject {
public:
    virtual ~AutomationObject() = default;
};

using AutomationFactory = std::function<std::shared_ptr<AutomationObject>()>;

inline const QString kExcelProgId = QStringLiteral("Excel.Application");
inline const QString kOfficeProgId = QStringLiteral("com.sun.star.ServiceManager");

class AutomationRegistry {
public:
    static AutomationRegistry& instance();

    void registerServer(const QString& progId, AutomationFactory factory);
    void removeServer(const QString& progId);
    // Back to the built-in stand-ins only.
    void restoreDefaults();

    // Creates a new object of the server. Throws Error 429 when no server is registered under the
    // identifier, or what the factory throws.
    std::shared_ptr<AutomationObject> create(const QString& progId) const;

private:
    AutomationRegistry();
    mutable std::mutex m_mutex;
    std::map<QString, AutomationFactory> m_factories; // identifiers compare without regard to case (keys are lower-cased)
};

// Creates an object and checks that it offers the interface T.
template <typename T>
std::shared_ptr<T> createObject(const QString& progId)
{
    auto object = std::dynamic_pointer_cast<T>(AutomationRegistry::instance().create(progId));
    if (!object)
        throw Error(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    return object;
}

// Fails like a call on an object variable that holds nothing.
[[noreturn]] void throwObjectNotSet();

template <typename T>
T& deref(const std::shared_ptr<T>& object)
{
    if (!object)
        throwObjectNotSet();
    return *object;
}

// Registers the built-in stand-ins (defined with them).
void registerExcelStandIn(AutomationRegistry& registry);
void registerOfficeStandIn(AutomationRegistry& registry);

} // namespace cw
