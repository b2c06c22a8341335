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

std::string describeFailure(FailureReason reason, std::string_view detail, std::string_view part, int64_t offset)
{
    // Placeholder wording until every thrower gives its detail in the new form: the detail is the
    // whole sentence.
    (void)reason;
    (void)part;
    (void)offset;
    return std::string(detail);
}

} // namespace cw
