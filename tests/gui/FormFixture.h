// A main window driven by a scripted platform and an in-memory settings store, with a program
// folder of its own (empty unless the test puts files there).
#pragma once

#include "core/Settings.h"
#include "app/gui/Form1.h"
#include "tests/support/ScriptedPlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace cw::test {

// A store that records every call ("get Key", "save Key=value") and can be told to fail some.
class RecordingStore : public MemorySettingsStore {
public:
    QString GetSetting(const QString& application, const QString& section, const QString& key,
                       const QString& defaultValue) override
    {
        log.append(QStringLiteral("get ") + key);
        if (failGet && failGet(key))
            throw Error(ErrorNumber::PermissionDenied, QStringLiteral("store unreadable"));
        return MemorySettingsStore::GetSetting(application, section, key, defaultValue);
    }
    void SaveSetting(const QString& application, const QString& section, const QString& key,
                     const QString& value) override
    {
        log.append(QStringLiteral("save ") + key + QLatin1Char('=') + value);
        if (failSave && failSave(key))
            throw Error(ErrorNumber::PermissionDenied, QStringLiteral("store unwritable"));
        MemorySettingsStore::SaveSetting(application, section, key, value);
    }
    QString value(const QString& key) const
    {
        const auto it = values.find(address(kSettingsApplication, kSettingsSection, key));
        return it == values.end() ? QStringLiteral("<absent>") : it->second;
    }
    void set(const QString& key, const QString& value)
    {
        save(key, value);
        log.clear();
    }

    QStringList log;
    std::function<bool(const QString&)> failGet;
    std::function<bool(const QString&)> failSave;
};

class FormFixture {
public:
    FormFixture() { platform.program = programDir.path(); }

    // A new window (as at process start) over the same store and program folder.
    Form1& create()
    {
        form = std::make_unique<Form1>(platform, settings);
        return *form;
    }
    Form1& load()
    {
        create().Form_Load();
        return *form;
    }

    QString programFile(const QString& name) const { return programDir.filePath(name); }
    void writeProgramFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(programFile(name)).absolutePath());
        QFile file(programFile(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // The lines "in <location> at line <n>" of the Application Error boxes shown.
    QStringList errorLines() const
    {
        QStringList lines;
        for (const auto& m : platform.messages) {
            if (m.caption == QStringLiteral("Application Error"))
                lines.append(m.text.section(QStringLiteral("\r\n"), 1).section(QLatin1Char('\r'), 0, 0));
        }
        return lines;
    }

    QTemporaryDir programDir;
    ScriptedPlatform platform;
    RecordingStore settings;
    std::unique_ptr<Form1> form;
};

} // namespace cw::test
