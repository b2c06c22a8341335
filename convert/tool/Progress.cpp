/*
 * Shows a one-line progress display on a terminal. started and finished update the current file
 * name and done count, then redraw. line formats the text, and draw writes it after a carriage
 * return and an erase-line escape, so each draw overwrites the last. Whether anything is drawn is
 * decided once in the constructor: only when enabled and out is a terminal.
 */
#include "convert/tool/Progress.h"

#include <QFileInfo>

#include <cmath>

#include <sys/ioctl.h>
#include <unistd.h>

namespace cw::tool {

namespace {

int terminalWidth(std::FILE* out)
{
    winsize size{};
    // When the query fails or reports 20 columns or fewer, the width falls back to 80.
    if (::ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace

QString clockText(double seconds)
{
    // Negative input counts as 0. Examples: 3725 s gives "1:02:05" and 65 s gives "1:05".
    const long total = std::lround(std::max(0.0, seconds));
    const long h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

Progress::Progress(std::FILE* out, bool enabled, int total)
    : m_out(out), m_drawing(enabled && ::isatty(fileno(out)) == 1), m_total(total)
{
    m_clock.start();
}

void Progress::started(const QString& file)
{
    m_current = QFileInfo(file).fileName();
    draw();
}

void Progress::finished()
{
    ++m_done;
    draw();
}

void Progress::clear()
{
    if (!m_drawing)
        return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
}

QString Progress::line(int done, int total, const QString& current, double seconds, int width)
{
    QString left = QStringLiteral("--:--");
    // The time left is the average per finished file times the files remaining. Example: 30 s for
    // 3 of 10 files gives 70 s, shown as "1:10".
    if (done > 0 && done < total)
        left = clockText(seconds / done * (total - done));
    else if (done >= total)
        left = clockText(0);
    QString text = QStringLiteral("%1 of %2 files, %3 taken, about %4 left").arg(done).arg(total).arg(clockText(seconds), left);
    if (!current.isEmpty() && done < total)
        text += QStringLiteral(": ") + current;
    // Shortens the text to width-1 characters, ending in "...", so the line stays one column short
    // of the terminal's width.
    if (text.size() > width - 1)
        text = text.left(width - 4) + QStringLiteral("...");
    return text;
}

void Progress::draw()
{
    if (!m_drawing)
        return;
    const QString text = line(m_done, m_total, m_current, m_clock.elapsed() / 1000.0, terminalWidth(m_out));
    std::fprintf(m_out, "\r\033[K%s", text.toLocal8Bit().constData());
    std::fflush(m_out);
}

} // namespace cw::tool
