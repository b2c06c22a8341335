// Any bytes as a compound document (.xls, encrypted packages): read or ReadError, nothing else.
#include "convert/read/WorkbookReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    try {
        cw::readCompoundDocument(bytes);
    } catch (const cw::ReadError&) {
    }
    return 0;
}
