#include "convert/read/WorkbookReader.h"

#include "convert/read/xls/XlsReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cw {

namespace {

// Far above any real workbook; a larger file is refused before it is read into memory.
constexpr uint64_t kMaxFileBytes = uint64_t(2) << 30;

bool startsWith(std::span<const unsigned char> bytes, std::initializer_list<unsigned char> magic)
{
    if (bytes.size() < magic.size())
        return false;
    return std::equal(magic.begin(), magic.end(), bytes.begin());
}

} // namespace

void ensureCellRoom(const Workbook& workbook, Sheet& sheet)
{
    size_t total = 0;
    for (const Sheet& s : workbook.sheets)
        total += s.cells.size();
    if (&sheet < workbook.sheets.data() || &sheet >= workbook.sheets.data() + workbook.sheets.size())
        total += sheet.cells.size(); // a sheet still being read outside the workbook's list
    if (total >= kMaxWorkbookCells)
        throw ReadError("the workbook holds more than " + std::to_string(kMaxWorkbookCells) +
                        " cells, the most Calderwick reads of one workbook (sheet \"" + sheet.name + "\")");
    // Grow as the vector would, but never past the room left, so that this check runs again
    // before the limit is passed.
    const size_t room = kMaxWorkbookCells - (total - sheet.cells.size());
    sheet.cells.reserve(std::min(std::max<size_t>(sheet.cells.size() * 2, 64), room));
}

std::shared_ptr<Workbook> readWorkbookFromMemory(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        throw ReadError("the file is empty");
    if (startsWith(bytes, {'P', 'K', 0x03, 0x04}) || startsWith(bytes, {'P', 'K', 0x05, 0x06}))
        return readOoxmlPackage(bytes);
    if (startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
        return readCompoundDocument(bytes);
    // Excel 2.x to 4.0 wrote bare record streams.
    if (xls::isBareBiffStream(bytes))
        return xls::readBiffStream(bytes);
    throw ReadError("the file is not an Excel workbook (it is neither a zip package nor a compound document)");
}

std::shared_ptr<Workbook> readWorkbook(const std::string& path)
{
    // Only regular files are read: a folder, a device or a pipe would fail or block.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
            throw ReadError("the file is a link to something that does not exist");
        throw ReadError("the file does not exist");
    }
    if (status.type() == std::filesystem::file_type::directory)
        throw ReadError("the path is a folder, not a workbook file");
    if (status.type() != std::filesystem::file_type::regular)
        throw ReadError("the path is not a regular file (a device, pipe or socket)");

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw ReadError(std::string("the file cannot be opened: ") + std::strerror(errno));
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0) {
        std::fclose(file);
        throw ReadError("the file cannot be read (it is not a regular file)");
    }
    if (static_cast<uint64_t>(size) > kMaxFileBytes) {
        std::fclose(file);
        throw ReadError("the file is larger than the 2 GB a workbook may have");
    }
    // The bytes go straight from the file into a block of huge pages: a big workbook then takes a
    // handful of page faults to load rather than one per 4 KiB, and nothing is cleared first.
    const size_t length = static_cast<size_t>(size);
    const std::unique_ptr<unsigned char, LargeBlockDeleter<unsigned char>> block(
        LargeBlockAllocator<unsigned char>().allocate(length));
    const std::span<const unsigned char> bytes(block.get(), length);
    const size_t got = length > 0 ? std::fread(block.get(), 1, length, file) : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got != length)
        throw ReadError("the file cannot be read completely");
    if (xls::isBareWorksheet(bytes)) {
        // A single-sheet file from Excel 2.x to 4.0: its sheet bears the file's name.
        auto book = readWorkbookFromMemory(bytes);
        if (book->sheets.size() == 1)
            book->sheets[0].name = std::filesystem::path(path).stem().string().substr(0, 31);
        return book;
    }
    return readWorkbookFromMemory(bytes);
}

} // namespace cw
