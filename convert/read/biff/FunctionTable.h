// The built-in function numbers of the binary workbook formats (.xls and .xlsb formula tokens):
// each number's English name and, for functions called with a fixed argument count, that count.
#pragma once

#include <cstdint>
#include <string_view>

namespace cw::biff {

struct BuiltinFunction {
    std::string_view name; // as written in the workbook's A1 grammar; empty when the number is unused
    int8_t fixedArgs = -1; // the argument count of a fixed-argument call; -1 when it varies
};

// The function with this number; a function with an empty name when the number is unknown.
BuiltinFunction builtinFunction(uint16_t index);

// The number that calls an add-in or a function newer than the binary format: its first
// argument names the function.
inline constexpr uint16_t kExternalFunction = 255;

} // namespace cw::biff
