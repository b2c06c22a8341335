// Any bytes as an XML part, read by our scanner and by expat: where expat reads the document, the
// scanner must show the handler exactly what expat shows it; where expat refuses it, so must the
// scanner, unless the document holds characters beyond ASCII (the scanner takes any of them in
// names, where expat follows older Unicode tables).
#include "convert/read/WorkbookReader.h"
#include "convert/read/package/XmlStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Transcript final : public cw::xml::Handler {
public:
    std::string log;
    cw::xml::Want startElement(const cw::xml::StartTag& tag) override
    {
        log += '<';
        log += std::to_string(static_cast<int>(tag.ns));
        log += tag.local;
        for (const auto& a : tag.attributes()) {
            log += ' ';
            log += a.local;
            log += '=';
            log += a.value;
        }
        log += '>';
        return cw::xml::Want::Text;
    }
    void endElement(const cw::xml::EndTag& tag) override
    {
        log += "</";
        log += tag.text;
        log += '>';
    }
};

bool read(std::string_view text, bool expat, std::string& log)
{
    Transcript t;
    try {
        if (expat)
            cw::xml::parseTextWithExpat(text, "p.xml", t);
        else
            cw::xml::parseText(text, "p.xml", t);
    } catch (const cw::ReadError&) {
        return false;
    }
    log = std::move(t.log);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string expected, seen;
    const bool expatReads = read(text, true, expected);
    const bool scannerReads = read(text, false, seen);
    if (expatReads && (!scannerReads || expected != seen))
        std::abort();
    if (!expatReads && scannerReads) {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return 0;
        }
        std::abort();
    }
    return 0;
}
