#include "convert/read/WorkbookReader.h"

#include "convert/model/BigArray.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/cfb/CompoundFile.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "convert/read/excel/CenterAcross.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/xls/XlsReader.h"
#include "convert/read/xlsb/XlsbReader.h"
#include "convert/read/xlsx/XlsxReader.h"
#include "core/base/NativeFiles.h"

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

// The workbook part: the package's office-document relationship names it; packages written
// without relationships are tried at the usual place.
std::string findWorkbookPart(OpcPackage& package)
{
    const Relationships rels = package.relationships("");
    for (const Relationship* r : rels.allOfKind("officeDocument")) {
        if (!r->external && !r->part.empty())
            return r->part;
    }
    for (const char* fallback : {"xl/workbook.xml", "xl/workbook.bin"}) {
        if (const std::string part = package.findPart(fallback); !part.empty())
            return part;
    }
    if (!rels.empty())
        throw ReadError(FailureReason::NotAWorkbook, "the file is a zip package without a workbook: its main document is missing");
    throw ReadError(FailureReason::NotAWorkbook, "the file is a zip package without a workbook");
}

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

// The one place that recognises the binary workbook format.
bool isBinaryWorkbook(OpcPackage& package, const std::string& part)
{
    const std::string_view suffix = ".bin";
    return contains(package.contentType(part), "sheet.binary")
           || (part.size() >= suffix.size()
               && ZipPackage::partKey(std::string_view(part).substr(part.size() - suffix.size())) == suffix);
}

void checkIsSpreadsheet(OpcPackage& package, const std::string& part)
{
    const std::string type = package.contentType(part);
    if (type.empty() || contains(type, "spreadsheetml") || contains(type, "ms-excel"))
        return;
    if (contains(type, "wordprocessingml"))
        throw ReadError(FailureReason::NotAWorkbook, "the file is a Word document, not an Excel workbook");
    if (contains(type, "presentationml"))
        throw ReadError(FailureReason::NotAWorkbook, "the file is a PowerPoint presentation, not an Excel workbook");
    throw ReadError(FailureReason::NotAWorkbook, "the file is a zip package of another kind (" + type + "), not an Excel workbook");
}

// An OpenDocument file names its kind in its first part, "mimetype".
void checkNotOpenDocument(OpcPackage& package)
{
    if (!package.contains("mimetype"))
        return;
    const std::string type = package.zip().readAll("mimetype", 256);
    const std::string_view prefix = "application/vnd.oasis.opendocument.";
    if (type.rfind(prefix, 0) != 0)
        return;
    const std::string kind = type.substr(prefix.size());
    if (kind == "spreadsheet" || kind == "spreadsheet-template")
        throw ReadError(FailureReason::NotAWorkbook, "the file is an OpenDocument spreadsheet (.ods), not an Excel workbook");
    throw ReadError(FailureReason::NotAWorkbook, "the file is an OpenDocument file (" + kind + "), not an Excel workbook");
}

} // namespace

std::unique_ptr<Workbook> readOoxmlPackage(std::span<const unsigned char> bytes)
{
    OpcPackage package(bytes);
    checkNotOpenDocument(package);
    const std::string workbookPart = findWorkbookPart(package);
    if (isBinaryWorkbook(package, workbookPart))
        return xlsb::readXlsbPackage(package, workbookPart);
    checkIsSpreadsheet(package, workbookPart);
    return xlsx::readXlsxPackage(package, workbookPart);
}

std::unique_ptr<Workbook> readCompoundDocument(std::span<const unsigned char> bytes)
{
    const cfb::CompoundFile file(bytes);
    // An OOXML package encrypted with a password travels in a compound file. Excel opens one
    // encrypted with its built-in default password without asking, and so do we.
    const cfb::Entry* info = file.find("EncryptionInfo");
    const cfb::Entry* package = file.find("EncryptedPackage");
    if (info && package) {
        const auto plain = crypto::decryptPackage(file.readStream(*info), file.readStream(*package),
                                                  crypto::kExcelDefaultPassword);
        if (!plain)
            throw ReadError(FailureReason::PasswordProtected, "");
        if (plain->size() < 4 || (*plain)[0] != 'P' || (*plain)[1] != 'K')
            throw ReadError(FailureReason::Damaged, "the workbook is encrypted and what it holds is not a workbook package");
        return readOoxmlPackage(*plain);
    }
    // BIFF8 keeps its records in "Workbook", BIFF5 in "Book" (any case).
    const cfb::Entry* stream = file.find("Workbook");
    if (!stream || stream->type != cfb::EntryType::Stream)
        stream = file.find("Book");
    if (!stream || stream->type != cfb::EntryType::Stream) {
        if (file.find("WordDocument"))
            throw ReadError(FailureReason::NotAWorkbook, "the file is a Word document, not an Excel workbook");
        if (file.find("PowerPoint Document"))
            throw ReadError(FailureReason::NotAWorkbook, "the file is a PowerPoint presentation, not an Excel workbook");
        throw ReadError(FailureReason::NotAWorkbook, "the file is a compound document without an Excel workbook stream");
    }
    return xls::readBiffStream(file.readStream(*stream));
}

namespace {

std::shared_ptr<Workbook> readByFormat(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        throw ReadError(FailureReason::NotAWorkbook, "the file is empty");
    if (startsWith(bytes, {'P', 'K', 0x03, 0x04}) || startsWith(bytes, {'P', 'K', 0x05, 0x06}))
        return readOoxmlPackage(bytes);
    if (startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
        return readCompoundDocument(bytes);
    // Excel 2.x to 4.0 wrote bare record streams.
    if (xls::isBareBiffStream(bytes))
        return xls::readBiffStream(bytes);
    throw ReadError(FailureReason::NotAWorkbook, "the file is not an Excel workbook (it is neither a zip package nor a compound document)");
}

bool holdsCells(const Workbook& book)
{
    for (const Sheet& sheet : book.sheets) {
        if (!sheet.cells.empty())
            return true;
    }
    return false;
}

// The second read of a damaged file, salvaging what it can. Throws `damage`, the strict read's
// failure, when nothing could be salvaged; a refusal met on the way is thrown as it is.
std::shared_ptr<Workbook> recover(std::span<const unsigned char> bytes, const ReadError& damage)
{
    std::shared_ptr<Workbook> book;
    std::vector<Note> losses;
    {
        salvage::Scope scope;
        try {
            book = readByFormat(bytes);
        } catch (const ReadError&) {
            // Damage past salvaging, or a refusal met on the way (a bomb, a limit): the file fails
            // as the strict read said.
            throw damage;
        }
        losses = scope.takeLosses();
    }
    if (!book || !holdsCells(*book))
        throw damage;
    book->recovered = true;
    std::vector<Note> notes;
    notes.push_back({"the file is damaged (" + damage.detail() + "); what could be read was recovered", {}, true});
    for (Note& loss : losses)
        notes.push_back(std::move(loss));
    for (Note& note : book->notes)
        notes.push_back(std::move(note));
    book->notes = std::move(notes);
    return book;
}

} // namespace

std::shared_ptr<Workbook> readWorkbookFromMemory(std::span<const unsigned char> bytes)
{
    std::shared_ptr<Workbook> book;
    try {
        book = readByFormat(bytes);
    } catch (const ReadError& failure) {
        if (!salvage::isDamage(failure))
            throw;
        book = recover(bytes, failure);
    }
    for (Sheet& sheet : book->sheets)
        excel::mergeCenteredAcross(sheet, book->styles);
    return book;
}

std::shared_ptr<Workbook> readWorkbook(const std::string& path)
{
    // Only regular files are read: a folder, a device or a pipe would fail or block.
    const std::filesystem::path native = pathFromUtf8(path);
    std::error_code ec;
    const auto status = std::filesystem::status(native, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(native, ec)))
            throw ReadError(FailureReason::Io, "the file is a link to something that does not exist");
        throw ReadError(FailureReason::Io, "the file does not exist");
    }
    if (status.type() == std::filesystem::file_type::directory)
        throw ReadError(FailureReason::Io, "the path is a folder, not a workbook file");
    if (status.type() != std::filesystem::file_type::regular)
        throw ReadError(FailureReason::Io, "the path is not a regular file (a device, pipe or socket)");

    std::FILE* file = openFile(native, "rb");
    if (!file)
        throw ReadError(FailureReason::Io, std::string("the file cannot be opened: ") + std::strerror(errno));
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0) {
        std::fclose(file);
        throw ReadError(FailureReason::Io, "the file cannot be read (it is not a regular file)");
    }
    if (static_cast<uint64_t>(size) > kMaxFileBytes) {
        std::fclose(file);
        throw ReadError(FailureReason::TooLarge, "the file is larger than the 2 GB a workbook may have");
    }
    // The bytes go straight from the file into a block of huge pages: a big workbook then takes a
    // handful of page faults to load rather than one per 4 KiB, and nothing is cleared first.
    const size_t length = static_cast<size_t>(size);
    const BigBlock<unsigned char> block = allocateBigBlock<unsigned char>(length);
    const std::span<const unsigned char> bytes(block.get(), length);
    const size_t got = length > 0 ? std::fread(block.get(), 1, length, file) : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got != length)
        throw ReadError(FailureReason::Io, "the file cannot be read completely");
    if (xls::isBareWorksheet(bytes)) {
        // A single-sheet file from Excel 2.x to 4.0: its sheet bears the file's name.
        auto book = readWorkbookFromMemory(bytes);
        if (book->sheets.size() == 1)
            book->sheets[0].name = utf8FromPath(native.stem()).substr(0, 31);
        return book;
    }
    return readWorkbookFromMemory(bytes);
}

} // namespace cw
