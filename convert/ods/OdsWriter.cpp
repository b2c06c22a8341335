#include "convert/ods/OdsWriter.h"

namespace cw {

void writeOds(const OdsDocument&, const std::string&, WriteReport*)
{
    throw WriteError("writing .ods files is not available yet");
}

} // namespace cw
