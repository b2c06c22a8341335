// The progress line of calderwick-convert on a terminal: files done of the total, the current file,
// the time taken and an estimate of the time left, redrawn in place on standard error. Nothing is
// drawn when standard error is not a terminal.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace cw::tool {

class Progress {
public:
    // Draws only when enabled and out is a terminal.
    Progress(std::FILE* out, bool enabled, int total);

    bool drawing() const { return m_drawing; }

    void started(const QString& file);
    void finished();
    // Clears the line before other output is printed to the terminal; the next update redraws it.
    void clear();
    // The line for done files of total after seconds, with current the file under way.
    static QString line(int done, int total, const QString& current, double seconds, int width);

private:
    void draw();

    std::FILE* m_out;
    bool m_drawing;
    int m_total;
    int m_done = 0;
    QString m_current;
    QElapsedTimer m_clock;
};

// "1:05" for 65 seconds, "1:02:03" past an hour.
QString clockText(double seconds);

} // namespace cw::tool
