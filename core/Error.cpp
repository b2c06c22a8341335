/*
 * Gives an exception's text, preferring an Error's description over what().
 */
#include "core/Error.h"

namespace cw {

QString describe(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->description();
    return QString::fromUtf8(e.what());
}

} // namespace cw
