// Between the program's path texts and the file system's own names, for the folder walk and the
// file listing: the std::filesystem path of a text, the text of a listed name, and the Error a
// failed directory listing gives.
#pragma once

#include "core/Error.h"

#include <QString>

#include <filesystem>
#include <system_error>

namespace cw {

std::filesystem::path toFsPath(const QString& path);
QString fromFsName(const std::filesystem::path& name);

// False for a name whose bytes are no valid text in the file-name encoding: its decoded form names
// no file, so it must be looked at before it is trusted.
bool decodesExactly(const std::filesystem::path& name, const QString& decoded);

// Error 70 (permission denied), 76 (path not found) or 75 (path/file access error).
Error listingError(const std::error_code& ec);

} // namespace cw
