// Windows-1252, the single-byte code page of older workbooks and of the program's own scrambled
// texts. One table for every user: the codes 0x80 to 0x9F are the only ones that differ from
// Latin-1.
#pragma once

#include <cstdint>

namespace cw {

// The character (a UTF-16 code unit) of a code from 0 to 255. The five codes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the control characters of the same value.
char16_t windows1252ToUnicode(uint8_t code);

// True for the five codes the code page leaves unassigned.
bool isUnassignedWindows1252(uint8_t code);

// The code of a character, or -1 when the code page cannot hold it.
int unicodeToWindows1252(char16_t ch);

} // namespace cw
