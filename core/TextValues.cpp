#include "core/TextValues.h"

#include "core/Error.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace cw {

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
    try {
        return std::stod(digits);
    } catch (const std::out_of_range&) {
        throw Error(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    } catch (...) {
        return 0;
    }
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
