// The settings store on disk: one INI file per application name in the user's configuration
// folder ("Tessovane.ini"), one group per section. Names (application, section, key) match without
// regard to case; values are texts. Every read looks at the file afresh and every write is synced
// to it at once, so two copies of the program share the values and the last writer wins. A file
// that cannot be read or parsed, or cannot be written, makes the call fail with an Error and is
// left as it was.
#pragma once

#include "core/Settings.h"

#include <QString>

#include <memory>

class QSettings;

namespace cw {

class QSettingsStore final : public SettingsStore {
public:
    // Keeps its files in folder; by default the user's configuration folder.
    explicit QSettingsStore(QString folder = defaultFolder());

    QString GetSetting(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue) override;
    void SaveSetting(const QString& application, const QString& section, const QString& key,
                     const QString& value) override;

    // The file that holds an application's values.
    QString filePath(const QString& application) const;

    static QString defaultFolder();

private:
    std::unique_ptr<QSettings> open(const QString& path) const;

    QString m_folder;
};

} // namespace cw
