// The per-user settings store: named texts addressed by application name, section and key (keys
// compare without regard to case). Each value is written the moment it changes and read with a
// default the moment it is needed; the store keeps no copy of its own.
//
// Every value the program keeps is listed once, in the Setting table below, with the key it is
// stored under and the default a read gives when the key is absent. Keys and defaults are what
// users' stored settings hold: they never change.
#pragma once

#include <QString>

#include <iterator>
#include <map>

namespace cw {

inline const QString kSettingsApplication = QStringLiteral("Tessovane");
inline const QString kSettingsSection = QStringLiteral("Calderwick");

enum class Setting {
    OutputFolder,       // "Text1": the output folder, as typed or chosen
    Pause,              // "Text2": the pause between automation steps in seconds, as typed
    SaveInOutputFolder, // "Option1": results go into the output folder (a truth value)
    SaveBesideInput,    // "Option2": results go beside each input file (a truth value)
    LastOutputFolder,   // "LastFolderDot": the folder last chosen with the output-folder browser
    LastImportFolder,   // "LastFolder": the folder last chosen for a folder import
    ImportExtension,    // "Extension": the extension pattern last entered for a folder import
    SampleList,         // "Snapshot": the scrambled list of sample-file paths
};

struct SettingDefinition {
    Setting setting;
    const char* key;
    // What a read gives when the key is absent, unless the reader names its own default:
    // OutputFolder is read with the desktop folder, and the sample loader reads SampleList with
    // "False" (which names no file).
    const char* defaultValue;
};

inline constexpr SettingDefinition kSettingDefinitions[] = {
    {Setting::OutputFolder, "Text1", ""},
    {Setting::Pause, "Text2", "0.5"},
    {Setting::SaveInOutputFolder, "Option1", "1"},
    {Setting::SaveBesideInput, "Option2", "0"},
    {Setting::LastOutputFolder, "LastFolderDot", ""},
    {Setting::LastImportFolder, "LastFolder", ""},
    {Setting::ImportExtension, "Extension", "xl*"},
    {Setting::SampleList, "Snapshot", ""},
};

constexpr const SettingDefinition& definitionOf(Setting setting)
{
    return kSettingDefinitions[static_cast<int>(setting)];
}
static_assert([] {
    for (int i = 0; i < static_cast<int>(std::size(kSettingDefinitions)); ++i) {
        if (static_cast<int>(kSettingDefinitions[i].setting) != i)
            return false;
    }
    return true;
}(), "kSettingDefinitions lists the settings in the order of their enumerators");

// The key a setting is stored under, and its default.
inline QString settingKey(Setting setting)
{
    return QString::fromLatin1(definitionOf(setting).key);
}
inline QString settingDefault(Setting setting)
{
    const char* value = definitionOf(setting).defaultValue;
    return *value ? QString::fromLatin1(value) : QString();
}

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
    QString get(Setting setting) { return get(settingKey(setting), settingDefault(setting)); }
    QString get(Setting setting, const QString& defaultValue) { return get(settingKey(setting), defaultValue); }
    void save(Setting setting, const QString& value) { save(settingKey(setting), value); }

    // Any key of the program's section.
    QString get(const QString& key, const QString& defaultValue)
    {
        return GetSetting(kSettingsApplication, kSettingsSection, key, defaultValue);
    }
    void save(const QString& key, const QString& value) { SaveSetting(kSettingsApplication, kSettingsSection, key, value); }
};

// A store held in memory, for tests and benchmarks.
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
