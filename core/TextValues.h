// Texts read as values: the leading number of a text (the pause as typed) and the truth values the
// settings store keeps as text.
#pragma once

#include <QString>

namespace cw {

// Reads a leading number from a text: blanks, tabs and line feeds are skipped wherever they stand;
// an optional sign, digits with at most one "." and an optional exponent; 0 when there is none.
// Throws Error 6 (overflow) for a number too large for a double.
double LeadingNumber(const QString& text);

// A stored truth value: "True" and "False" (any letter case, blanks around ignored), or a number
// (0 is false, any other true). Anything else fails with Error 13 (type mismatch).
bool readTruthValue(const QString& text);

// The stored form of a truth value: "True" or "False".
QString truthText(bool value);

} // namespace cw
