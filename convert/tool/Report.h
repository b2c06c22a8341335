// What became of each input of calderwick-convert, and its --report line: one JSON object a line.
#pragma once

#include "convert/RunHost.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace cw::tool {

// Recovered: a damaged file was stored with what could be read; its notes marked lost say what is
// missing.
enum class Status { Converted, Recovered, Failed, Skipped };

struct Outcome {
    QString input;
    QString output; // the file stored, or the up-to-date one skipped; "" when none
    Status status = Status::Failed;
    // The typed failure's short name ("damaged", "password-protected", ...), when the first cause
    // was one; nullopt otherwise.
    std::optional<QString> reason;
    std::vector<std::pair<int, QString>> failures; // every failed step and its description, in order
    std::vector<RunNote> notes;
    QString hint; // printed under a failure ("" for none)
    double seconds = 0;
    qint64 cells = 0;
    int sheets = 0;
};

// "converted", "recovered", "failed" or "skipped".
QString statusName(Status status);

// The report line of an outcome (without the line feed): input, output, status, reason, notes,
// seconds, cells, sheets. Output and reason are null when there are none; cells and sheets are
// null unless the file was converted.
QString reportLine(const Outcome& outcome);

// The text as a JSON string, quoted.
QString jsonString(const QString& text);

} // namespace cw::tool
