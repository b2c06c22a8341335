// Any bytes as a BIFF record stream (the inside of an .xls): read or ReadError, nothing else.
// A compound file given as input is opened first, so that the shared corpus seeds the records.
#include "convert/read/WorkbookReader.h"
#include "convert/read/cfb/CompoundFile.h"
#include "convert/read/xls/XlsReader.h"
#include "tests/fuzz/ReadOrRefuse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readOrRefuse([&] {
        std::span<const uint8_t> bytes(data, size);
        if (cw::cfb::CompoundFile::hasSignature(bytes)) {
            const cw::cfb::CompoundFile file(bytes);
            const cw::cfb::Entry* stream = file.find("Workbook");
            if (!stream)
                stream = file.find("Book");
            if (stream)
                cw::xls::readBiffStream(file.readStream(*stream));
        } else {
            cw::xls::readBiffStream(bytes);
        }
    });
}
