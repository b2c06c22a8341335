#include "convert/read/WorkbookReader.h"

namespace cw {

std::unique_ptr<Workbook> readCompoundDocument(const std::vector<unsigned char>&)
{
    throw ReadError("reading legacy .xls workbooks is not available yet");
}

} // namespace cw
