// Any bytes as a zip package: the reader either reads a workbook or throws ReadError.
#include "convert/read/WorkbookReader.h"
#include "tests/fuzz/ReadOrRefuse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readOrRefuse([&] { cw::readOoxmlPackage(std::vector<unsigned char>(data, data + size)); });
}
