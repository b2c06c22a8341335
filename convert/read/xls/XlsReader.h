// Reading BIFF record streams (legacy .xls workbooks) into the copy model: the "Workbook" (BIFF8)
// or "Book" (BIFF5) stream of a compound file, or a bare BIFF2-4 file.
#pragma once

#include "convert/model/Workbook.h"

#include <memory>
#include <span>
#include <vector>

namespace cw::xls {

// Reads the whole record stream. Throws ReadError. A stream encrypted with Excel's default
// password is decrypted: in place when the reader is handed the stream, else in a copy.
std::unique_ptr<Workbook> readBiffStream(std::span<const uint8_t> stream);
std::unique_ptr<Workbook> readBiffStream(std::vector<uint8_t>&& stream);

// True when the bytes start with a BIFF2-4 beginning-of-file record (a file that is a bare record
// stream rather than a compound document).
bool isBareBiffStream(std::span<const uint8_t> bytes);

// True for a bare BIFF2-4 file holding a single worksheet: Excel names its sheet after the file.
bool isBareWorksheet(std::span<const uint8_t> bytes);

} // namespace cw::xls
