#include "convert/read/WorkbookReader.h"

namespace cw {

std::unique_ptr<Workbook> readOoxmlPackage(const std::vector<unsigned char>&)
{
    throw ReadError("reading OOXML workbooks is not available yet");
}

} // namespace cw
