/*
 * Turns one outcome into a single-line JSON object: statusName supplies the status word,
 * jsonString quotes and escapes every text field, and reportLine assembles the fields and the
 * notes array from those two.
 */
#include "convert/tool/Report.h"

namespace cw::tool {

QString statusName(Status status)
{
    switch (status) {
    case Status::Converted: return QStringLiteral("converted");
    case Status::Recovered: return QStringLiteral("recovered");
    case Status::Failed: return QStringLiteral("failed");
    case Status::Skipped: return QStringLiteral("skipped");
    }
    // A value outside the four enumerators gives an empty string.
    return QString();
}

QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // Each UTF-16 unit is handled on its own, so a character outside the Basic Multilingual Plane
    // passes through as its two surrogate units, which JSON accepts unescaped.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString reportLine(const Outcome& outcome)
{
    // An empty text is written as JSON null rather than "", so an outcome with no output file
    // gives "output":null.
    const auto orNull = [](const QString& text) { return text.isEmpty() ? QStringLiteral("null") : jsonString(text); };
    QString notes = QStringLiteral("[");
    for (size_t i = 0; i < outcome.notes.size(); ++i) {
        if (i > 0)
            notes += QLatin1Char(',');
        // The lost key appears only when it is true, so a note that lost nothing carries just what
        // and where.
        notes += QStringLiteral("{\"what\":%1,\"where\":%2%3}")
                     .arg(jsonString(outcome.notes[i].what), orNull(outcome.notes[i].where),
                          outcome.notes[i].lost ? QStringLiteral(",\"lost\":true") : QString());
    }
    notes += QLatin1Char(']');
    // Cells and sheets mean something only once a file was stored, so failed and skipped outcomes
    // write null for both.
    const bool converted = outcome.status == Status::Converted || outcome.status == Status::Recovered;
    // Seconds are fixed to three decimals, so 1.5 is written as 1.500.
    return QStringLiteral("{\"input\":%1,\"output\":%2,\"status\":\"%3\",\"reason\":%4,\"notes\":%5,\"seconds\":%6,"
                          "\"cells\":%7,\"sheets\":%8}")
        .arg(jsonString(outcome.input), orNull(outcome.output), statusName(outcome.status),
             outcome.reason ? jsonString(*outcome.reason) : QStringLiteral("null"), notes,
             QString::number(outcome.seconds, 'f', 3),
             converted ? QString::number(outcome.cells) : QStringLiteral("null"),
             converted ? QString::number(outcome.sheets) : QStringLiteral("null"));
}

} // namespace cw::tool
