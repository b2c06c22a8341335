#include "core/base/Failure.h"

namespace cw {

std::string_view failureReasonName(FailureReason reason)
{
    switch (reason) {
    case FailureReason::NotAWorkbook: return "not-a-workbook";
    case FailureReason::Damaged: return "damaged";
    case FailureReason::PasswordProtected: return "password-protected";
    case FailureReason::TooLarge: return "too-large";
    case FailureReason::Unsupported: return "unsupported";
    case FailureReason::Io: return "io";
    }
    return "damaged";
}

Failure::Failure(FailureReason reason, std::string detail, std::string part, int64_t offset)
    : std::runtime_error(describeFailure(reason, detail, part, offset)), m_reason(reason), m_detail(std::move(detail)),
      m_part(std::move(part)), m_offset(offset)
{
}

namespace {

bool startsWith(std::string_view text, std::string_view head)
{
    return text.substr(0, head.size()) == head;
}

// A detail that names its own subject ("the file is ...", "the workbook is ...") is a sentence of
// its own; any other detail completes the reason's opening words.
bool isSentence(std::string_view detail)
{
    return startsWith(detail, "the file is ") || startsWith(detail, "the file cannot ") || startsWith(detail, "the workbook is ")
           || startsWith(detail, "the workbook holds more ") || startsWith(detail, "out of memory ");
}

} // namespace

std::string describeFailure(FailureReason reason, std::string_view detail, std::string_view part, int64_t offset)
{
    // Where the failure is shows in the detail where it helps the user; the part and the offset
    // are for reports and tests.
    (void)part;
    (void)offset;
    if (isSentence(detail))
        return std::string(detail);
    switch (reason) {
    case FailureReason::Damaged: return "the file is damaged: " + std::string(detail);
    case FailureReason::TooLarge: return "the file is refused: " + std::string(detail);
    case FailureReason::PasswordProtected:
        return detail.empty() ? std::string("the workbook is password-protected") : std::string(detail);
    case FailureReason::NotAWorkbook:
    case FailureReason::Unsupported:
    case FailureReason::Io: break;
    }
    return std::string(detail);
}

} // namespace cw
