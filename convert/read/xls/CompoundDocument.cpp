#include "convert/read/WorkbookReader.h"
#include "convert/read/cfb/CompoundFile.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "convert/read/xls/XlsReader.h"

namespace cw {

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
            throw ReadError("the workbook is password-protected");
        if (plain->size() < 4 || (*plain)[0] != 'P' || (*plain)[1] != 'K')
            throw ReadError("the workbook is encrypted and what it holds is not a workbook package");
        return readOoxmlPackage(*plain);
    }
    // BIFF8 keeps its records in "Workbook", BIFF5 in "Book" (any case).
    const cfb::Entry* stream = file.find("Workbook");
    if (!stream || stream->type != cfb::EntryType::Stream)
        stream = file.find("Book");
    if (!stream || stream->type != cfb::EntryType::Stream) {
        if (file.find("WordDocument"))
            throw ReadError("the file is a Word document, not an Excel workbook");
        if (file.find("PowerPoint Document"))
            throw ReadError("the file is a PowerPoint presentation, not an Excel workbook");
        throw ReadError("the file is a compound document without an Excel workbook stream");
    }
    return xls::readBiffStream(file.readStream(*stream));
}

} // namespace cw
