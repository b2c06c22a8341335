// The conversion run behind Start Converting: for every job-list entry, the workbook source opens
// the workbook and copies each worksheet; the spreadsheet sink receives one sheet per worksheet and
// stores the document as an .ods file. Every step is numbered; a failing step shows the
// Application Error box and the run goes on with the next one.
#pragma once

#include "core/ErrorTrap.h"
#include "core/Paths.h"
#include "core/Platform.h"
#include "convert/RunHost.h"
#include "convert/automation/Calc.h"
#include "convert/automation/Excel.h"

#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace cw {

// The output file's address for an output base (the input path without its last extension,
// ending in ".", moved into the output folder): "file:///C:/out/name.ods" for a Windows path,
// "file://" and the absolute path for a POSIX one.
QString outputUrl(const QString& outputBase, PathStyle style = nativePathStyle());

// The output files one run has stored, so that two entries that map to the same output do not
// silently overwrite each other: the later one is stored under a numbered name. Shared by the
// workers of a run that converts several files at once.
class OutputClaims {
public:
    // Reserves path, or the first free numbered variant "name (2).ods", "name (3).ods", ...
    QString claim(const QString& path);
    // Gives a reservation back (the store failed).
    void release(const QString& path);

private:
    std::mutex m_mutex;
    QSet<QString> m_claimed;
};

// The run-local state of one run: the objects of both suites and the two-slot argument array.
// The window runs one session for the whole list; the headless converter one per worker.
class RunSession {
public:
    RunSession(RunHost& host, Platform& platform, ErrorTrap& trap, PathStyle style = nativePathStyle(),
               OutputClaims* claims = nullptr);

    // Steps 112 to 258 for job-list entry i (1-based).
    void convertFile(int i);

    // The output file path that the last store of convertFile aimed at ("" before the first).
    const QString& lastOutputPath() const { return m_outputPath; }
    // The worksheets and cells (values, formulas and styled blanks) of the workbook that the last
    // convertFile read; 0 when it could not be read.
    int lastSheetCount() const { return m_sheetCount; }
    qint64 lastCellCount() const { return m_cellCount; }

private:
    void pause();
    void yield();
    void store();
    void takeWorkbookFacts();
    void takeStoreNotes(const QString& description);

    RunHost& m_host;
    Platform& m_platform;
    ErrorTrap& m_trap;
    PathStyle m_style;
    OutputClaims* m_claims;

    QString m_inputPath;
    QString m_outputBase;
    QString m_outputPath;
    QString m_sheetName;
    bool m_openFailed = false;
    // The notes of the file under way, handed to the host once it is stored.
    std::vector<RunNote> m_notes;
    int m_sheetCount = 0;
    qint64 m_cellCount = 0;

    std::shared_ptr<calc::ServiceManager> m_serviceManager;
    std::shared_ptr<calc::Desktop> m_desktop;
    std::shared_ptr<calc::Document> m_document;
    std::shared_ptr<calc::DispatchHelper> m_dispatcher;
    std::shared_ptr<calc::Controller> m_controller;
    std::shared_ptr<calc::Frame> m_frame;
    std::shared_ptr<calc::Sheet> m_sheet;
    std::shared_ptr<excel::Application> m_application;
    std::shared_ptr<excel::Workbook> m_workbook;
    std::shared_ptr<excel::Worksheet> m_worksheet;
    calc::ArgumentArray m_slots{std::nullopt, std::nullopt};
    const calc::ArgumentArray m_noArguments;
};

// The whole run over the job list, under one error trap that reports failures with location.
class ConversionRun {
public:
    ConversionRun(RunHost& host, Platform& platform, QString location, PathStyle style = nativePathStyle());

    // Converts every entry of the job list (Start Converting). Does nothing while a run is under
    // way (a second click while the first run yields).
    void start();

    bool converting() const { return m_converting; }

private:
    RunHost& m_host;
    Platform& m_platform;
    QString m_location;
    PathStyle m_style;
    bool m_converting = false;
};

} // namespace cw
