// The per-user settings store: named texts addressed by application name, section and key (keys
// compare without regard to case). Each value is written the moment it changes and read with a
// default the moment it is needed; the store keeps no copy of its own.
#pragma once

#include <QString>

#include <map>

namespace cw {

inline const QString kSettingsApplication = QStringLiteral("Tessovane");
inline const QString kSettingsSection = QStringLiteral("Calderwick");

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or defaultValue when the key is absent (a key holding "" reads as "").
    // Throws Error when the store cannot be read.
    virtual QString GetSetting(const QString& application, const QString& section, const QString& key,
                               const QString& defaultValue) = 0;
    // Stores the value at once. Throws Error when the store cannot be written.
    virtual void SaveSetting(const QString& application, const QString& section, const QString& key,
                             const QString& value) = 0;

    // The program's own values (application "Tessovane", section "Calderwick").
    QString get(const QString& key, const QString& defaultValue)
    {
        return GetSetting(kSettingsApplication, kSettingsSection, key, defaultValue);
    }
    void save(const QString& key, const QString& value) { SaveSetting(kSettingsApplication, kSettingsSection, key, value); }
};

// A store held in memory, for tests and for the headless converter.
class MemorySettingsStore : public SettingsStore {
public:
    QString GetSetting(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue) override
    {
        const auto it = values.find(address(application, section, key));
        return it == values.end() ? defaultValue : it->second;
    }
    void SaveSetting(const QString& application, const QString& section, const QString& key, const QString& value) override
    {
        values[address(application, section, key)] = value;
    }
    static QString address(const QString& application, const QString& section, const QString& key)
    {
        return (application + QLatin1Char('/') + section + QLatin1Char('/') + key).toLower();
    }
    std::map<QString, QString> values;
};

} // namespace cw
