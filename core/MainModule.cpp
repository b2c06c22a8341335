/*
 * Carries the shared procedures: the application title, the file tests, separator-aware path
 * texts, the padded desktop buffer, a clock-seeded random generator, a number reader and an
 * event-pumping pause. DesktopFolder reads back the buffer that SpecialFolderPath builds, and
 * RandomNumber reseeds through Randomize before each draw from Rnd. The title and the generator
 * live in statics reached only through their accessor functions.
 */
#include "core/MainModule.h"

#include "core/Error.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <random>

namespace cw {

namespace {
QString& applicationTitleStorage()
{
    // Built on the first call; setApplicationTitleText overwrites this one instance for every
    // later caller.
    static QString title = QStringLiteral("Calderwick");
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return applicationTitleStorage();
}

void setApplicationTitleText(const QString& title)
{
    applicationTitleStorage() = title;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.lastModified().isValid();
}

bool IsFolder(const QString& path)
{
    // GetAttr throws Error 53 for a missing path, which is caught here as false. isDir follows
    // links, so a link to a folder counts.
    try {
        return (GetAttr(path) & Attribute::Directory) != 0;
    } catch (...) {
        return false;
    }
}

QString RemoveDoubleBackslashes(const QString& path, PathStyle style)
{
    const QChar sep = separator(style);
    const QString twice = QString(sep) + sep;
    if (style == PathStyle::Posix || !path.startsWith(sep)) {
        QString result = path;
        return result.replace(twice, QString(sep));
    }
    // Windows style with a leading separator: the whole leading run is skipped and exactly two are
    // put back, so one or three leading backslashes before "a" both give two.
    qsizetype k = 1;
    while (k < path.size() && path[k] == sep)
        ++k;
    QString rest = path.mid(k);
    return twice + rest.replace(twice, QString(sep));
}

QString SpecialFolderPath(Platform& platform, int number)
{
    if (number != 0)
        return QString();
    const QString path = platform.desktopPath();
    if (path.isEmpty())
        return QString();
    // Holds 511 path characters, then the NUL, then spaces; a 10-character path gives 11
    // characters and 501 spaces.
    QString buffer = path.left(511);
    buffer += QChar(0);
    buffer += QString(512 - buffer.size(), QLatin1Char(' '));
    return buffer;
}

QString DesktopFolder(Platform& platform, PathStyle style)
{
    const QString t = SpecialFolderPath(platform, 0);
    const qsizetype p = t.lastIndexOf(QChar(0));
    // An empty result from SpecialFolderPath has no NUL, so a desktop that cannot be found ends
    // here as an Error.
    if (p < 0)
        throw Error(ErrorNumber::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
    return t.left(p) + separator(style);
}

QString FileNamePart(const QString& path, PathStyle style)
{
    const qsizetype i = path.lastIndexOf(separator(style));
    return i < 0 ? path : path.mid(i + 1);
}

QString FolderPart(const QString& path, PathStyle style)
{
    const qsizetype i = path.lastIndexOf(separator(style));
    return i < 0 ? QString() : path.left(i + 1);
}

namespace {

std::mt19937_64& generator()
{
    // One engine per thread with a fixed seed, so Rnd without Randomize repeats its sequence.
    static thread_local std::mt19937_64 engine(20210831);
    return engine;
}

} // namespace

void Randomize(Platform& platform)
{
    const double seconds = platform.secondsSinceMidnight();
    uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(seconds));
    // The clock double's bit pattern becomes the seed, so any difference in fractions changes the
    // seed.
    std::memcpy(&bits, &seconds, sizeof bits);
    generator().seed(bits);
}

double Rnd()
{
    return std::generate_canonical<double, 53>(generator());
}

int RandomNumber(Platform& platform, int n)
{
    Randomize(platform);
    const double r = Rnd();
    // Rounds half to even: r = 0.25 and n = 10 give 2.5, which rounds to 2 and is returned as 3.
    return static_cast<int>(std::nearbyint(r * n)) + 1;
}

double LeadingNumber(const QString& text)
{
    std::string digits;
    bool seenDigit = false, seenPoint = false, inExponent = false, exponentDigit = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        if (c >= u'0' && c <= u'9') {
            digits += static_cast<char>(c);
            if (inExponent)
                exponentDigit = true;
            else
                seenDigit = true;
            continue;
        }
        if ((c == u'+' || c == u'-') && (digits.empty() || (inExponent && (digits.back() == 'e')))) {
            digits += static_cast<char>(c);
            continue;
        }
        if (c == u'.' && !seenPoint && !inExponent) {
            seenPoint = true;
            digits += '.';
            continue;
        }
        if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && seenDigit && !inExponent) {
            inExponent = true;
            digits += 'e';
            continue;
        }
        break;
    }
    if (!seenDigit)
        return 0;
    if (inExponent && !exponentDigit) {
        // An exponent mark without digits ends the number before it.
        digits.erase(digits.find('e'));
    }
    // "1 2.5e" collects "12.5e"; the bare mark is cut above, so stod gives 12.5. A value beyond
    // the range of double becomes an Overflow Error.
    try {
        return std::stod(digits);
    } catch (const std::out_of_range&) {
        throw Error(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    } catch (...) {
        return 0;
    }
}

void Pause(Platform& platform, double seconds)
{
    if (!(seconds > 0))
        return;
    const double start = platform.secondsSinceMidnight();
    for (;;) {
        double elapsed = platform.secondsSinceMidnight() - start;
        // The clock restarts at midnight: a start of 86399.9 and a reading of 0.1 give -86399.8 +
        // 86400 = 0.2.
        if (elapsed < 0)
            elapsed += 86400;
        if (elapsed >= seconds)
            return;
        // Each wait lasts at most 0.05 seconds, so the elapsed time is checked again often while
        // events run.
        platform.waitForEvents(std::min(seconds - elapsed, 0.05));
    }
}

int GetAttr(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link does not exist but is still a link, so it passes and gets only ReparsePoint,
    // plus Hidden for a dot name.
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
    int attributes = 0;
    if (info.isDir())
        attributes |= Attribute::Directory;
    else if (info.exists())
        attributes |= Attribute::Archive;
    if (info.isSymLink())
        attributes |= Attribute::ReparsePoint;
    if (info.fileName().startsWith(QLatin1Char('.')))
        attributes |= Attribute::Hidden;
    if (info.exists() && !info.isWritable())
        attributes |= Attribute::ReadOnly;
    return attributes;
}

} // namespace cw
