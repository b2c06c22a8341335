// The single-byte code page the program's texts pass through where a Windows program would use the
// system's ANSI code page: Windows-1252. Every byte value maps to a character and back (the five
// codes the code page leaves unassigned map to the control characters of the same value).
#pragma once

#include <QChar>
#include <QString>

namespace cw {

// The code of a character, or the code of "?" for a character the code page cannot hold.
int toWindows1252(QChar ch);

// The character of a code from 0 to 255.
QChar fromWindows1252(int code);

} // namespace cw
