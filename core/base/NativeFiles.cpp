/*
 * Converts between UTF-8 text and filesystem paths by taking the bytes as char8_t, and opens,
 * exclusively creates or replaces files by path. On Windows the mode and path go to the wide C
 * runtime and Win32 calls, and Win32 failure codes are mapped onto std::errc values. Elsewhere the
 * narrow fopen and rename are used, and the target's folder is fsynced after a rename.
 */
#include "core/base/NativeFiles.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace cw {

namespace fs = std::filesystem;

fs::path pathFromUtf8(std::string_view name)
{
    // The bytes are taken as UTF-8 without any check; the path converts them to its native
    // encoding.
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string utf8FromPath(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

#ifdef _WIN32

std::FILE* openFile(const fs::path& path, const char* mode)
{
    std::wstring wideMode;
    // Each byte is widened by value, which keeps ASCII mode letters such as "rb" intact.
    for (const char* c = mode; *c; ++c)
        wideMode += static_cast<wchar_t>(*c);
    return _wfopen(path.c_str(), wideMode.c_str());
}

std::FILE* createNewFile(const fs::path& path)
{
    // The C runtime's fopen knows no "x": the exclusive create is asked of _wopen.
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    // On success the FILE owns fd; if _fdopen fails, nothing owns the descriptor, so it is closed
    // here.
    std::FILE* file = _fdopen(fd, "wb");
    if (!file)
        _close(fd);
    return file;
}

void replaceFile(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    ec.clear();
    // REPLACE_EXISTING lets the move overwrite to; WRITE_THROUGH makes the call return only after
    // the move has been flushed, the counterpart of the POSIX fsync below.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    // Reported as errno values, as on other systems.
    std::errc reason = std::errc::io_error;
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED: {
        std::error_code ignored;
        // Windows also reports access denied when to is a directory, so that case is split out as
        // is_a_directory.
        reason = fs::is_directory(to, ignored) ? std::errc::is_a_directory : std::errc::permission_denied;
        break;
    }
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: reason = std::errc::device_or_resource_busy; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: reason = std::errc::no_such_file_or_directory; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: reason = std::errc::no_space_on_device; break;
    case ERROR_NOT_SAME_DEVICE: reason = std::errc::cross_device_link; break;
    default: break;
    }
    ec = std::make_error_code(reason);
}

#else

std::FILE* openFile(const fs::path& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

std::FILE* createNewFile(const fs::path& path)
{
    // The "x" flag makes fopen fail with EEXIST when the file already exists.
    return std::fopen(path.c_str(), "wbx");
}

void replaceFile(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    fs::rename(from, to, ec);
    if (ec)
        return;
    // Make the rename itself durable.
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    // The fsync persists the new directory entry. A failure to open or sync the folder is ignored,
    // because the rename has already succeeded.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

} // namespace cw
