#include "core/StartupProcedures.h"

#include "core/Error.h"
#include "core/MainModule.h"

#include <cmath>

namespace cw {

namespace {
constexpr qsizetype kLongestApplicationTitle = 40;
} // namespace

QString applicationTitleFor(const QString& productTitle)
{
    QString t = productTitle;
    const QChar space = QLatin1Char(' ');
    if (t.contains(space)) {
        do {
            t.truncate(t.lastIndexOf(space));
        } while (t.size() > kLongestApplicationTitle && t.contains(space));
    }
    return t.left(kLongestApplicationTitle);
}

void SetApplicationTitle()
{
    setApplicationTitleText(applicationTitleFor(kProductTitle));
}

bool OpenHomePageAtRandom(Platform& platform)
{
    Randomize(platform);
    const int n = static_cast<int>(std::floor(Rnd() * 100.0)) + 1;
    if (n != 7)
        return false;
    platform.openExternally(kHomePageAddress);
    return true;
}

bool readTruthValue(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double value = t.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(value))
        throw Error(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
    return value != 0;
}

QString truthText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace cw
