// Any bytes as a compound document (.xls, encrypted packages): read or ReadError, nothing else.
#include "convert/read/WorkbookReader.h"
#include "tests/fuzz/ReadOrRefuse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readOrRefuse([&] { cw::readCompoundDocument(std::vector<unsigned char>(data, data + size)); });
}
