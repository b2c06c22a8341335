// Files named by UTF-8 text, the way the whole program carries names. On Windows the names go
// through the wide (UTF-16) calls, so that a name in any script opens; elsewhere the bytes are the
// name. Everything that opens, creates or replaces a file by name comes through here.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace cw {

// The path a UTF-8 name stands for, and back.
std::filesystem::path pathFromUtf8(std::string_view name);
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// Creates a file that must not exist yet, for binary writing. nullptr with errno set on failure
// (EEXIST: a file of that name is already there).
std::FILE* createNewFile(const std::filesystem::path& path);

// Renames from onto to in one step, replacing a file at to, and makes the rename durable.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

} // namespace cw
