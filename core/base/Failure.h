// What went wrong with a workbook or a document, as a value: why (the reason), where (the part of
// the file and the byte offset in it, when known) and a detail in plain words. Readers and the
// writer throw it; the words a user reads are made from it in one place, describeFailure(), and
// tests and reports look at the reason, not at the words.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace cw {

enum class FailureReason : uint8_t {
    NotAWorkbook,      // another kind of file, or no known format at all
    Damaged,           // a workbook whose structure is broken or cut short
    PasswordProtected, // encrypted with a password the program is not given
    TooLarge,          // past one of the program's limits (size, cells, inflation), or out of memory
    Unsupported,       // a format version, compression or encryption the program cannot read
    Io,                // the file system refused: missing, unreadable, no room, not writable
};

// A short stable name for reports and logs: "not-a-workbook", "damaged", "password-protected",
// "too-large", "unsupported", "io".
std::string_view failureReasonName(FailureReason reason);

class Failure : public std::runtime_error {
public:
    // offset < 0: no offset is known.
    Failure(FailureReason reason, std::string detail, std::string part = {}, int64_t offset = -1);

    FailureReason reason() const { return m_reason; }
    const std::string& detail() const { return m_detail; }
    const std::string& part() const { return m_part; }
    int64_t offset() const { return m_offset; }

private:
    FailureReason m_reason;
    std::string m_detail;
    std::string m_part;
    int64_t m_offset;
};

// The sentence a user reads for a failure; what() of a Failure is this sentence. It does not name
// the file, which the caller adds.
std::string describeFailure(FailureReason reason, std::string_view detail, std::string_view part, int64_t offset);

} // namespace cw
