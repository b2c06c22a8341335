// The scrambler that keeps the stored list of sample files (joblist/SampleFiles.h) from being read
// at a glance: each character's code in the single-byte code page is shifted by the code of the
// key character at the same position, the key repeating from its start, and wraps within the codes
// 1 to 255. Unscrambling with the same key undoes it for every code from 1 to 255.
#pragma once

#include "core/Platform.h"

#include <QString>

namespace cw {

inline const QString kScrambleKey = QStringLiteral("quillpen");

// Both let pending window events run once before each character. A text of more than 32767
// characters fails with Error 6 (overflow); an empty key with Error 5.
QString ScrambleText(const QString& text, const QString& key, Platform& platform);
QString UnscrambleText(const QString& text, const QString& key, Platform& platform);

} // namespace cw
