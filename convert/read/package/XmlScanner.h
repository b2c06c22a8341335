// A fast XML tokenizer for UTF-8 parts, the form nearly every workbook part takes. It checks what
// makes a document well-formed (tags that match, one root element, quoted attributes given once,
// known entities and valid character references, valid UTF-8 and no characters XML forbids) and
// reports start tags, end tags and text with entities decoded and line ends and attribute white
// space normalised, as an XML parser does. Names are taken as written: no namespace processing.
// Document type declarations are refused.
//
// Parts in another encoding, and parts whose XML declaration it does not recognise, are left to
// the general parser: see scannerReads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cw::xml {

class ScanSink {
public:
    virtual ~ScanSink() = default;
    // atts holds name, value, name, value... Views stay valid during the call only.
    virtual void scanStart(std::string_view qname, std::span<const std::string_view> atts) = 0;
    virtual void scanEnd(std::string_view qname) = 0;
    virtual void scanText(std::string_view text) = 0;
};

// Why a scan stopped. line counts from 1, column (in bytes) from 0.
struct ScanError {
    std::string reason;
    bool doctype = false; // the part declares a document type
    uint64_t line = 1;
    uint64_t column = 0;
};

// Whether the scanner reads a part that starts with head (the part's first bytes, a few hundred at
// least, or the whole part if it is shorter): UTF-8 with or without a byte order mark, and an XML
// declaration that is absent or plainly written with encoding UTF-8.
bool scannerReads(std::string_view head, bool wholePart);

class Scanner {
public:
    explicit Scanner(ScanSink& sink);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Room for at least size more bytes of the part; fill it and call parse with how many arrived.
    char* buffer(size_t size);
    // Scans what arrived; last says the part ends here. Throws ScanError, and passes on what the
    // sink throws.
    void parse(size_t size, bool last);
    // Bytes kept for a token that continues in data yet to come. Reading at least as much again
    // next keeps a long token from being scanned over and over.
    size_t pending() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace cw::xml
