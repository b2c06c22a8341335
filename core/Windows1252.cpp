#include "core/Windows1252.h"

#include "core/base/Windows1252.h"

namespace cw {

int toWindows1252(QChar ch)
{
    const int code = unicodeToWindows1252(ch.unicode());
    return code < 0 ? '?' : code;
}

QChar fromWindows1252(int code)
{
    return QChar(windows1252ToUnicode(static_cast<uint8_t>(code & 0xFF)));
}

} // namespace cw
