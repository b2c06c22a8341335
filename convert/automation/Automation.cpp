/*
 * Keeps one process-wide table from lower-cased identifiers to factory functions, guarded by a
 * single mutex. The constructor fills it through restoreDefaults. create looks the factory up
 * under the lock and calls it after releasing the lock, so a factory may itself register servers
 * or create objects without deadlocking on the non-recursive mutex.
 */
#include "convert/automation/Automation.h"

namespace cw {

AutomationRegistry& AutomationRegistry::instance()
{
    // A function-local static is built once, on first call, and its initialisation is thread-safe,
    // so the defaults are registered exactly once.
    static AutomationRegistry registry;
    return registry;
}

AutomationRegistry::AutomationRegistry()
{
    restoreDefaults();
}

void AutomationRegistry::registerServer(const QString& progId, AutomationFactory factory)
{
    std::lock_guard lock(m_mutex);
    // Lower-casing the key means a second registration under any casing, such as
    // "EXCEL.APPLICATION", replaces the factory stored for "Excel.Application".
    m_factories[progId.toLower()] = std::move(factory);
}

void AutomationRegistry::removeServer(const QString& progId)
{
    std::lock_guard lock(m_mutex);
    m_factories.erase(progId.toLower());
}

void AutomationRegistry::restoreDefaults()
{
    {
        std::lock_guard lock(m_mutex);
        m_factories.clear();
    }
    // Runs after the lock is released because registerServer takes the same non-recursive mutex.
    registerExcelStandIn(*this);
    registerOfficeStandIn(*this);
}

std::shared_ptr<AutomationObject> AutomationRegistry::create(const QString& progId) const
{
    AutomationFactory factory;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_factories.find(progId.toLower());
        if (it != m_factories.end())
            factory = it->second;
    }
    // A missing identifier and a factory that returns null both raise the same Error 429.
    if (!factory)
        throw Error(ErrorNumber::CannotCreateObject, QStringLiteral("ActiveX component can't create object"));
    auto object = factory();
    if (!object)
        throw Error(ErrorNumber::CannotCreateObject, QStringLiteral("ActiveX component can't create object"));
    return object;
}

void throwObjectNotSet()
{
    throw Error(ErrorNumber::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
}

} // namespace cw
