#include "convert/read/xls/BookReader.h"

#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/biff/FormatRuns.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "convert/read/xls/XlsDecryption.h"

#include <algorithm>

namespace cw::xls {

namespace {

constexpr std::array<std::string_view, 14> kBuiltinNames = {
    "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
    "Print_Titles", "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase",
};

} // namespace

void BookReader::readBiff8Or5Globals(Record& record)
{
    (void)record;
    while (m_records.next(record)) {
        try {
            Cursor c(record);
            switch (record.type) {
            case rt::Eof:
                return;
            case rt::FilePass:
                decrypt(record);
                break;
            case rt::CodePage:
                if (m_biff < 8)
                    m_codePage.set(c.u16());
                break;
            case rt::DateMode:
                m_book.date1904 = c.u16() != 0;
                break;
            case rt::Window1:
                c.skip(10);
                m_activeTab = c.u16();
                break;
            case rt::Font:
            case rt::Font3:
                readFont(c);
                break;
            case rt::Format:
                readFormat(c, record.type);
                break;
            case rt::Xf:
                readXf(c, record.type);
                break;
            case rt::Palette: {
                const uint16_t count = c.u16();
                // The record replaces the changeable colours, in order.
                for (uint32_t i = kFirstChangeableColor; i < kFirstChangeableColor + count && i < m_palette.size(); ++i) {
                    const auto rgb = c.bytes(4);
                    m_palette[i] = (static_cast<uint32_t>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2];
                }
                break;
            }
            case rt::Sst:
                readSst(record);
                break;
            case rt::MsoDrawingGroup:
                if (m_biff >= 8)
                    readDrawingGroup(record);
                break;
            case rt::Bof:
                damaged("the workbook globals are not closed before a sheet begins");
            default:
                if (!readListRecord(c, record.type))
                    readBookProtection(c, record.type);
                break;
            }
        } catch (const ShortRecord&) {
            damaged("record " + hex4(record.type) + " is shorter than its contents");
        }
    }
    if (!salvage::active())
        damaged("the workbook globals end without an end-of-file record (the file may be truncated)");
    salvage::lost("the workbook globals break off: the sheets, names and formats listed after the damage are lost");
}

// The records that list the workbook's sheets, the other workbooks and sheets formulas refer to,
// and the defined names; false for other records.
bool BookReader::readListRecord(Cursor& c, uint16_t type)
{
    static constexpr std::pair<uint16_t, void (BookReader::*)(Cursor&)> kReaders[] = {
        {rt::BoundSheet, &BookReader::readBoundSheet}, {rt::SupBook, &BookReader::readSupBook},
        {rt::ExternSheet, &BookReader::readExternSheet}, {rt::ExternName, &BookReader::readExternName},
        {rt::Name, &BookReader::readName},
    };
    for (const auto& [recordType, read] : kReaders) {
        if (recordType == type) {
            (this->*read)(c);
            return true;
        }
    }
    return false;
}

// Excel opens a workbook encrypted with its built-in default password without asking; any other
// password is the user's secret.
void BookReader::decrypt(const Record& filePass)
{
    if (m_sawFilePass)
        damaged("the workbook is encrypted twice");
    m_sawFilePass = true;
    auto decryptor = RecordDecryptor::open(filePass.data, m_biff, crypto::kExcelDefaultPassword);
    if (!decryptor)
        throw ReadError(FailureReason::PasswordProtected, "");
    const size_t from = m_records.position();
    std::span<uint8_t> stream = m_writable;
    if (stream.data() != m_stream.data() || stream.size() != m_stream.size()) {
        m_decrypted.assign(m_stream.begin(), m_stream.end());
        stream = m_decrypted;
    }
    decryptor->decrypt(stream, from);
    m_stream = stream;
    m_records = RecordReader(stream);
    m_records.seek(from);
}

void BookReader::readBoundSheet(Cursor& c)
{
    SheetEntry entry;
    if (m_biff == 4) {
        entry.offset = c.u32();
        entry.name = readString(c, true);
        m_sheets.push_back(std::move(entry));
        return;
    }
    entry.offset = c.u32();
    const uint8_t state = c.u8() & 0x03;
    entry.visibility = state == 1 ? SheetVisibility::Hidden : state == 2 ? SheetVisibility::VeryHidden : SheetVisibility::Visible;
    entry.type = c.u8();
    entry.name = readString(c, true);
    m_sheets.push_back(std::move(entry));
}

void BookReader::readSst(const Record& record)
{
    Cursor c(record);
    c.skip(4);
    const uint32_t unique = c.u32();
    // Every string takes at least three bytes: never trust the count beyond that.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(unique, record.data.size() / 3));
    m_sstBase = m_book.strings.size();
    m_book.strings.reserve(m_book.strings.size() + count, record.data.size());
    uint32_t read = 0;
    try {
        for (; read < count && !c.atEnd(); ++read) {
            m_text.clear();
            m_runs.clear();
            c.unicodeString(m_text, false, &m_runs);
            const uint32_t index = m_book.strings.add(m_text);
            if (!m_runs.empty())
                addFormatRuns(index);
        }
    } catch (const ShortRecord&) {
        // A table cut short keeps the strings read so far; cells pointing past them are
        // reported below as damaged.
    }
    m_sstCount = read;
}

// The formatting runs of the string just read (m_text, m_runs) as its formatted runs. Font number
// 4 was never written: later fonts are one lower in the list.
void BookReader::addFormatRuns(uint32_t text)
{
    auto runs = biff::formattedRuns(m_text, m_runs, [](uint16_t font) -> std::optional<uint32_t> {
        return font >= 4 ? font - 1u : font;
    });
    if (!runs.empty())
        m_book.richTexts[text] = std::move(runs);
}

void BookReader::readSupBook(Cursor& c)
{
    FormulaLinks::Book book;
    const uint16_t sheets = c.u16();
    const uint16_t marker = c.u16();
    if (marker == 0x0401) {
        book.kind = FormulaLinks::BookKind::Self;
    } else if (marker == 0x3A01) {
        book.kind = FormulaLinks::BookKind::AddIn;
    } else {
        m_text.clear();
        c.unicodeChars(m_text, marker, c.u8());
        const std::string encoded = m_text;
        if (encoded.size() == 1 && (encoded[0] == ' ' || encoded[0] == '\0')) {
            book.kind = FormulaLinks::BookKind::Other;
        } else {
            book.kind = FormulaLinks::BookKind::External;
            ExternalBook external;
            external.target = decodePath(encoded);
            for (uint16_t i = 0; i < sheets && !c.atEnd(); ++i)
                book.sheetNames.push_back(readString(c, false));
            external.sheetNames = book.sheetNames;
            m_book.externalBooks.push_back(std::move(external));
            book.externalIndex = static_cast<uint32_t>(m_book.externalBooks.size());
        }
    }
    m_links.books.push_back(std::move(book));
}

std::string BookReader::decodePath(std::string_view encoded) const
{
    std::string out;
    size_t i = 0;
    if (!encoded.empty() && encoded[0] == '\x01') {
        i = 1;
        while (i < encoded.size()) {
            const char ch = encoded[i++];
            switch (ch) {
            case '\x01':
                if (i < encoded.size()) {
                    const char drive = encoded[i++];
                    if (drive == '@')
                        out += "\\\\";
                    else {
                        out += drive;
                        out += ":\\";
                    }
                }
                break;
            case '\x02': out += '\\'; break;
            case '\x03': out += '\\'; break;
            case '\x04': out += "..\\"; break;
            case '\x05':
                if (i < encoded.size())
                    ++i; // the length of the address that follows
                break;
            case '\x06':
            case '\x07':
            case '\x08': break;
            default: out += ch; break;
            }
        }
        return out;
    }
    return std::string(encoded);
}

void BookReader::readExternSheet(Cursor& c)
{
    if (m_biff >= 8) {
        const uint16_t count = c.u16();
        const size_t n = std::min<size_t>(count, c.remaining() / 6);
        for (size_t i = 0; i < n; ++i) {
            FormulaLinks::SheetRef ref;
            ref.book = c.u16();
            ref.first = c.u16();
            ref.last = c.u16();
            m_links.refs.push_back(ref);
        }
        return;
    }
    // BIFF5: one record per referenced sheet or workbook, each followed by its external names.
    const uint8_t length = c.u8();
    const auto bytes = c.bytes(std::min<size_t>(length, c.remaining()));
    FormulaLinks::Book book;
    FormulaLinks::SheetRef ref;
    ref.book = static_cast<uint16_t>(m_links.books.size());
    if (!bytes.empty() && bytes[0] == 0x01) {
        std::string text;
        m_codePage.decode(bytes.data(), bytes.size(), text);
        ref.self = false;
        book.kind = FormulaLinks::BookKind::External;
        ExternalBook external;
        external.target = decodePath(text);
        m_book.externalBooks.push_back(std::move(external));
        book.externalIndex = ref.externalIndex = static_cast<uint32_t>(m_book.externalBooks.size());
    } else if (bytes.size() == 1 && bytes[0] == 0x3A) {
        book.kind = FormulaLinks::BookKind::AddIn;
        ref.self = false;
    } else {
        book.kind = FormulaLinks::BookKind::Self;
    }
    m_links.books.push_back(std::move(book));
    m_links.refs.push_back(std::move(ref));
}

// A name's characters into m_text: BIFF8 as a string without its length, earlier versions in the
// workbook's code page.
void BookReader::readNameText(Cursor& c, uint8_t length)
{
    m_text.clear();
    if (m_biff >= 8)
        c.unicodeChars(m_text, length, c.u8());
    else {
        const auto b = c.bytes(length);
        m_codePage.decode(b.data(), b.size(), m_text);
    }
}

void BookReader::readExternName(Cursor& c)
{
    if (m_links.books.empty())
        return;
    c.skip(2 + 4);
    const uint8_t length = c.u8();
    readNameText(c, length);
    m_links.books.back().names.push_back(m_text);
}

void BookReader::readName(Cursor& c)
{
    RawName name;
    const uint16_t flags = c.u16();
    name.hidden = (flags & 0x01) != 0;
    name.builtIn = (flags & 0x20) != 0;
    c.skip(1);
    const uint8_t length = c.u8();
    const uint16_t size = c.u16();
    // BIFF3 and BIFF4 names end their header here: the name belongs to the sheet it is read in.
    if (m_biff >= 5) {
        c.skip(2);
        name.itab = c.u16();
        c.skip(4);
    }
    readNameText(c, length);
    if (name.builtIn && !m_text.empty() && static_cast<uint8_t>(m_text[0]) < kBuiltinNames.size())
        name.name = kBuiltinNames[static_cast<uint8_t>(m_text[0])];
    else
        name.name = m_text;
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    name.tokens.assign(tokens.begin(), tokens.end());
    const auto extra = c.rest();
    name.extra.assign(extra.begin(), extra.end());
    m_links.names.push_back(name.builtIn ? "_xlnm." + name.name : name.name);
    m_names.push_back(std::move(name));
}

void BookReader::finishGlobals()
{
    for (const SheetEntry& entry : m_sheets) {
        // Salvaging, such a sheet is found missing where the cells are read, and noted there.
        if (entry.offset >= m_stream.size() && !salvage::active())
            damaged("sheet \"" + entry.name + "\" lies past the end of the workbook stream");
        m_links.sheetNames.push_back(entry.name);
    }
    buildStyles();
}

} // namespace cw::xls
