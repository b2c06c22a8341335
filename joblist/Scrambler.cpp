/*
 * Shifts each character's Windows-1252 code by the code of the key character at the same position,
 * the key repeating. Scrambling adds and unscrambling subtracts, and each result wraps into 1 to
 * 255.
 */
#include "joblist/Scrambler.h"

#include "core/Error.h"
#include "core/Windows1252.h"

namespace cw {

namespace {

// The character counter of the scrambler is a signed 16-bit number.
constexpr qsizetype kLongestText = 32767;
// Shifted codes wrap within 1 to kHighestCode.
constexpr int kHighestCode = 255;

QString shift(const QString& text, const QString& key, Platform& platform, int direction)
{
    if (text.size() > kLongestText)
        throw Error(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    // An empty text with an empty key passes and returns empty, because the loop below never
    // reaches the modulo by the key's size.
    if (key.isEmpty() && !text.isEmpty())
        throw Error(ErrorNumber::InvalidArgument, QStringLiteral("Invalid procedure call or argument"));
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        platform.processEvents();
        const int c = toWindows1252(text[i]);
        const int k = toWindows1252(key[i % key.size()]);
        // Scrambling c 200 with k 100 gives 300, which wraps to 45. Unscrambling 45 with 100 gives
        // -55, which wraps back to 200.
        int v = c + direction * k;
        if (v > kHighestCode)
            v -= kHighestCode;
        if (v < 1)
            v += kHighestCode;
        result += fromWindows1252(v);
    }
    return result;
}

} // namespace

QString ScrambleText(const QString& text, const QString& key, Platform& platform)
{
    return shift(text, key, platform, +1);
}

QString UnscrambleText(const QString& text, const QString& key, Platform& platform)
{
    return shift(text, key, platform, -1);
}

} // namespace cw
