// Any bytes as a zip package: the reader either reads a workbook or throws ReadError.
#include "convert/read/WorkbookReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    try {
        cw::readOoxmlPackage(bytes);
    } catch (const cw::ReadError&) {
    }
    return 0;
}
