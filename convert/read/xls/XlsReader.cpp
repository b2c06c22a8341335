#include "convert/read/xls/XlsReader.h"

#include "convert/model/NumberFormat.h"
#include "convert/model/Palette.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/biff/RkNumber.h"
#include "convert/read/crypto/OfficeCrypto.h"
#include "convert/read/xls/CodePage.h"
#include "convert/read/xls/FormulaDecoder.h"
#include "convert/read/xls/RecordReader.h"
#include "convert/read/xls/XlsDecryption.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace cw::xls {

namespace {

// Record numbers.
namespace rt {
constexpr uint16_t Formula2 = 0x0006, Eof = 0x000A, Note = 0x001C, Format2 = 0x001E, DateMode = 0x0022,
                   ExternName = 0x0023, FilePass = 0x002F, Font = 0x0031, Font3 = 0x0231,
                   Window1 = 0x003D, Pane = 0x0041, CodePage = 0x0042, Xf2 = 0x0043, ExternSheet = 0x0017,
                   Name = 0x0018, DefColWidth = 0x0055, Obj = 0x005D, ColInfo = 0x007D,
                   WsBool = 0x0081, BoundSheet = 0x0085, BundleSheet4 = 0x008F, Palette = 0x0092,
                   StandardWidth = 0x0099, MulRk = 0x00BD, MulBlank = 0x00BE, RString = 0x00D6, Xf = 0x00E0,
                   MergedCells = 0x00E5, Sst = 0x00FC, LabelSst = 0x00FD, SupBook = 0x01AE, Txo = 0x01B6,
                   HLink = 0x01B8, Blank2 = 0x0001, Integer2 = 0x0002, Number2 = 0x0003, Label2 = 0x0004,
                   BoolErr2 = 0x0005, String2 = 0x0007, Row2 = 0x0008, Bof2 = 0x0009, Blank = 0x0201,
                   Number = 0x0203, Label = 0x0204, BoolErr = 0x0205, Formula3 = 0x0206, String = 0x0207,
                   Row = 0x0208, Bof3 = 0x0209, Array = 0x0221, DefaultRowHeight = 0x0225,
                   Window2 = 0x023E, Xf3 = 0x0243, Rk = 0x027E, Formula4 = 0x0406, Bof4 = 0x0409,
                   Format = 0x041E, Xf4 = 0x0443, ShrFmla = 0x04BC, HLinkTooltip = 0x0800, Bof = 0x0809,
                   SheetExt = 0x0862;
} // namespace rt

// Share of the pattern colour in a pattern fill, by fill pattern number.
constexpr std::array<double, 19> kPatternCoverage = {
    0, 1, 0.5, 0.75, 0.25, 0.5, 0.5, 0.5, 0.5, 0.75, 0.75, 0.25, 0.25, 0.25, 0.25, 0.4375, 0.375, 0.125, 0.0625,
};

// Border line numbers as the file stores them, in model terms.
constexpr std::array<BorderStyle, 14> kBorderStyles = {
    BorderStyle::None, BorderStyle::Thin, BorderStyle::Medium, BorderStyle::Dashed, BorderStyle::Dotted,
    BorderStyle::Thick, BorderStyle::Double, BorderStyle::Hair, BorderStyle::MediumDashed, BorderStyle::DashDot,
    BorderStyle::MediumDashDot, BorderStyle::DashDotDot, BorderStyle::MediumDashDotDot, BorderStyle::SlantDashDot,
};

constexpr std::array<std::string_view, 14> kBuiltinNames = {
    "Consolidate_Area", "Auto_Open", "Auto_Close", "Extract", "Database", "Criteria", "Print_Area",
    "Print_Titles", "Recorder", "Data_Form", "Auto_Activate", "Auto_Deactivate", "Sheet_Title", "_FilterDatabase",
};

[[noreturn]] void damaged(const std::string& what) { throw ReadError("the file is damaged: " + what); }

std::string hex4(uint16_t v)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x0000";
    for (int i = 0; i < 4; ++i)
        s[5 - static_cast<size_t>(i)] = digits[(v >> (4 * i)) & 0xF];
    return s;
}

struct RawFont {
    Font font;
    uint16_t color = 0x7FFF;
};

// An extended format as stored; attributes a cell format does not use come from its parent style.
struct RawXf {
    uint16_t font = 0;
    uint16_t format = 0;
    bool isStyle = false;
    uint16_t parent = 0xFFF;
    uint8_t used = 0x3F; // bits: number, font, alignment, border, fill, protection
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    bool shrink = false;
    uint8_t indent = 0;
    int16_t rotation = 0;
    bool locked = true;
    bool hidden = false;
    std::array<uint8_t, 5> line{};   // left, right, top, bottom, diagonal
    std::array<uint16_t, 5> lineColor{};
    uint8_t diagonals = 0;           // 1: top-left to bottom-right, 2: bottom-left to top-right
    uint8_t pattern = 0;
    uint16_t fore = 64;
    uint16_t back = 65;
};

enum Used : uint8_t { kUsedNumber = 1, kUsedFont = 2, kUsedAlign = 4, kUsedBorder = 8, kUsedFill = 16, kUsedProt = 32 };

struct SheetEntry {
    std::string name;
    uint32_t offset = 0;
    SheetVisibility visibility = SheetVisibility::Visible;
    uint8_t type = 0;       // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    int32_t modelIndex = -1; // index into Workbook::sheets
};

struct RawName {
    std::string name;
    int32_t itab = 0; // 1-based sheet of a sheet-scoped name, 0 for the workbook
    bool hidden = false;
    bool builtIn = false;
    bool function = false;
    std::vector<uint8_t> tokens;
    std::vector<uint8_t> extra;
};

class BookReader {
public:
    // A writable stream, when given, is decrypted in place; otherwise an encrypted stream is copied.
    BookReader(std::span<const uint8_t> stream, std::span<uint8_t> writable, Workbook& book)
        : m_stream(stream), m_writable(writable), m_records(stream), m_book(book)
    {
    }
    void read();

private:
    // Globals.
    void readGlobals();
    void readBiff8Or5Globals(Record& record);
    void decrypt(const Record& filePass);
    void readFont(Cursor& c);
    void readFormat(Cursor& c, uint16_t type);
    void readXf(Cursor& c, uint16_t type);
    void readSupBook(Cursor& c);
    void readExternSheet(Cursor& c);
    void readExternName(Cursor& c);
    void readName(Cursor& c);
    void readSst(const Record& record);
    void readBoundSheet(Cursor& c);
    void finishGlobals();
    void buildStyles();
    Color color(uint16_t icv, bool forFont) const;
    uint32_t numberFormatIndex(uint16_t ifmt);
    std::string decodePath(std::string_view encoded) const;

    // Sheets.
    void readSheet(SheetEntry& entry, Sheet& sheet);
    void readSheetRecords(Sheet& sheet, bool& isDialog);
    uint32_t styleOf(uint16_t xf) const { return xf < m_xfStyle.size() ? m_xfStyle[xf] : 0; }
    void addCell(Sheet& sheet, uint32_t row, uint32_t col, uint16_t xf, CellType type, double number,
                 uint32_t text = 0);
    void readFormula(Sheet& sheet, Cursor& c, const Record& record);
    void addFormulaText(Sheet& sheet, uint32_t cell, uint32_t originRow, uint32_t originCol, FormulaKind kind,
                        uint32_t rows, uint32_t cols);
    void readSharedFormula(Sheet& sheet, Cursor& c);
    void readArrayFormula(Sheet& sheet, Cursor& c);
    void readHyperlink(Sheet& sheet, Cursor& c);
    void readRow(Sheet& sheet, Cursor& c);
    void readColInfo(Sheet& sheet, Cursor& c);
    double columnWidthPt(uint32_t width256) const;
    double maxDigitWidthPx() const;
    std::string readString(Cursor& c, bool shortCount);

    // Bare BIFF2-4 streams.
    void readOldStream(uint16_t bofType);
    void readOldSheet(Sheet& sheet, size_t endHint);

    std::span<const uint8_t> m_stream;
    std::span<uint8_t> m_writable;
    std::vector<uint8_t> m_decrypted; // an encrypted stream that could not be decrypted in place
    RecordReader m_records;
    Workbook& m_book;
    int m_biff = 8;
    CodePage m_codePage;
    std::vector<RawFont> m_fonts;
    std::unordered_map<uint16_t, std::string> m_formats;
    std::vector<std::string> m_oldFormats; // BIFF2-4: formats by position
    std::vector<RawXf> m_xfs;
    std::array<uint32_t, 64> m_palette = kDefaultPalette;
    std::vector<uint32_t> m_xfStyle;
    std::unordered_map<uint32_t, uint32_t> m_numberFormatIndex;
    std::vector<SheetEntry> m_sheets;
    std::vector<RawName> m_names;
    FormulaLinks m_links;
    uint32_t m_sstBase = 0;
    uint32_t m_sstCount = 0;
    uint16_t m_activeTab = 0;
    std::unique_ptr<FormulaDecoder> m_decoder;
    std::string m_text;    // reused text buffer
    std::string m_formula; // reused formula text buffer

    // Per sheet.
    struct Shared {
        uint32_t text;
        uint32_t originRow;
        uint32_t originCol;
        CellRange range;
    };
    std::vector<Shared> m_sharedList;
    std::unordered_map<uint32_t, uint32_t> m_shared; // by master cell (row << 16 | col): index into m_sharedList
    // The ranges of m_sharedList by the rows they span, in bands of kSharedBand rows, so a cell
    // finds the ranges around it without a walk through all of them; a range taller than
    // kSharedBands bands goes to m_sharedTall instead. Indices ascend in each list.
    static constexpr uint32_t kSharedBand = 16;
    static constexpr uint32_t kSharedBands = 64;
    std::vector<std::vector<uint32_t>> m_sharedByBand;
    std::vector<uint32_t> m_sharedTall;
    void indexShared(uint32_t index);
    const Shared* findShared(uint32_t row, uint32_t col) const;
    struct PendingExp {
        uint32_t cell;
        uint32_t key;
    };
    std::vector<PendingExp> m_pendingExp;
    std::unordered_set<uint32_t> m_arrayMasters;
    int64_t m_stringCell = -1; // a formula cell waiting for its STRING record
    std::unordered_map<uint16_t, std::string> m_noteTexts; // by drawing object id
    int32_t m_noteObject = -1;
    struct NoteRef {
        uint32_t row, col;
        uint16_t object;
        bool visible;
        std::string author;
    };
    std::vector<NoteRef> m_notes;
    bool m_sawFilePass = false;
};

std::string BookReader::readString(Cursor& c, bool shortCount)
{
    m_text.clear();
    if (m_biff >= 8)
        c.unicodeString(m_text, shortCount);
    else
        c.byteString(m_text, shortCount, m_codePage);
    return m_text;
}

void BookReader::read()
{
    Record record;
    if (!m_records.next(record))
        damaged("the workbook stream is empty");
    const uint16_t type = record.type;
    if (type != rt::Bof && type != rt::Bof4 && type != rt::Bof3 && type != rt::Bof2)
        damaged("the workbook stream does not begin with a beginning-of-file record");
    Cursor c(record);
    if (type == rt::Bof) {
        const uint16_t version = c.remaining() >= 2 ? c.u16() : 0;
        m_biff = version >= 0x0600 ? 8 : 5;
        // Some writers leave the version at zero: the stream's name then decides, and BIFF8
        // files always hold their globals' BOF at least 16 bytes long.
        if (version == 0 && record.data.size() >= 16)
            m_biff = 8;
        m_codePage.set(m_biff >= 8 ? 1200 : 1252);
        m_decoder = std::make_unique<FormulaDecoder>(m_links, m_biff);
        readBiff8Or5Globals(record);
        finishGlobals();
        for (SheetEntry& entry : m_sheets) {
            // Worksheets only, as Excel's Worksheets collection holds them: no chart sheets, Excel 4
            // macro sheets, modules or dialog sheets.
            if (entry.type != 0)
                continue;
            Sheet sheet;
            sheet.name = entry.name;
            sheet.visibility = entry.visibility;
            // Room for the cells the sheet's bytes can hold (a cell record takes 14 bytes or
            // more, six in a run of numbers), so that the list grows rarely.
            size_t end = m_stream.size();
            for (const SheetEntry& other : m_sheets) {
                if (other.offset > entry.offset && other.offset < end)
                    end = other.offset;
            }
            sheet.cells.reserve(std::min<size_t>((end - entry.offset) / 14, kMaxWorkbookCells));
            bool isDialog = false;
            m_records.seek(entry.offset);
            Record bof;
            if (!m_records.next(bof) || (bof.type != rt::Bof && bof.type != rt::Bof4 && bof.type != rt::Bof3))
                damaged("sheet \"" + entry.name + "\" does not start where the workbook says");
            Cursor bc(bof);
            bc.skip(std::min<size_t>(2, bc.remaining()));
            const uint16_t dt = bc.remaining() >= 2 ? bc.u16() : 0x10;
            if (dt == 0x20 || dt == 0x06 || dt == 0x40)
                continue; // a chart, module or macro sheet after all
            readSheetRecords(sheet, isDialog);
            if (isDialog)
                continue;
            entry.modelIndex = static_cast<int32_t>(m_book.sheets.size());
            Workbook::finishSheet(sheet);
            m_book.sheets.push_back(std::move(sheet));
        }
    } else {
        m_biff = type == rt::Bof4 ? 4 : type == rt::Bof3 ? 3 : 2;
        m_decoder = std::make_unique<FormulaDecoder>(m_links, m_biff);
        readOldStream(type);
    }

    // Active sheet and defined names need the model's sheet indexes.
    m_book.activeSheet = 0;
    if (m_activeTab < m_sheets.size() && m_sheets[m_activeTab].modelIndex >= 0)
        m_book.activeSheet = m_sheets[m_activeTab].modelIndex;
    for (const RawName& raw : m_names) {
        if (raw.function || raw.name.empty() || raw.name.rfind("_xlfn.", 0) == 0)
            continue;
        DefinedName name;
        name.name = raw.builtIn ? "_xlnm." + raw.name : raw.name;
        name.hidden = raw.hidden;
        name.builtIn = raw.builtIn;
        if (raw.itab > 0) {
            const auto at = static_cast<size_t>(raw.itab - 1);
            if (at >= m_sheets.size() || m_sheets[at].modelIndex < 0)
                continue;
            name.sheet = m_sheets[at].modelIndex;
        }
        if (!m_decoder || !m_decoder->decode(raw.tokens, raw.extra, 0, 0, m_formula))
            continue;
        name.formula = m_formula;
        m_book.names.push_back(std::move(name));
    }
}

// ---- globals ------------------------------------------------------------------------------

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
                for (uint16_t i = 0; i < count && 8 + i < 64; ++i) {
                    const auto rgb = c.bytes(4);
                    m_palette[8 + i] = (static_cast<uint32_t>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2];
                }
                break;
            }
            case rt::BoundSheet:
                readBoundSheet(c);
                break;
            case rt::Sst:
                readSst(record);
                break;
            case rt::SupBook:
                readSupBook(c);
                break;
            case rt::ExternSheet:
                readExternSheet(c);
                break;
            case rt::ExternName:
                readExternName(c);
                break;
            case rt::Name:
                readName(c);
                break;
            case rt::Bof:
                damaged("the workbook globals are not closed before a sheet begins");
            default:
                break;
            }
        } catch (const ShortRecord&) {
            damaged("record " + hex4(record.type) + " is shorter than its contents");
        }
    }
    damaged("the workbook globals end without an end-of-file record (the file may be truncated)");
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
        throw ReadError("the workbook is password-protected");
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

void BookReader::readFont(Cursor& c)
{
    RawFont raw;
    Font& f = raw.font;
    f.sizePt = c.u16() / 20.0;
    const uint16_t flags = c.u16();
    f.italic = (flags & 0x02) != 0;
    f.strike = (flags & 0x08) != 0;
    if (m_biff <= 2) {
        f.bold = (flags & 0x01) != 0;
        f.underline = (flags & 0x04) ? Underline::Single : Underline::None;
        f.name = readString(c, true);
        m_fonts.push_back(std::move(raw));
        return;
    }
    raw.color = c.u16();
    if (m_biff <= 4) {
        f.bold = (flags & 0x01) != 0;
        f.underline = (flags & 0x04) ? Underline::Single : Underline::None;
        f.name = readString(c, true);
        m_fonts.push_back(std::move(raw));
        return;
    }
    f.bold = c.u16() >= 600;
    const uint16_t script = c.u16();
    f.vertAlign = script == 1 ? VertAlignRun::Superscript : script == 2 ? VertAlignRun::Subscript : VertAlignRun::Baseline;
    switch (c.u8()) {
    case 0x01: f.underline = Underline::Single; break;
    case 0x02: f.underline = Underline::Double; break;
    case 0x21: f.underline = Underline::SingleAccounting; break;
    case 0x22: f.underline = Underline::DoubleAccounting; break;
    default: f.underline = Underline::None; break;
    }
    c.skip(3);
    f.name = readString(c, true);
    m_fonts.push_back(std::move(raw));
}

void BookReader::readFormat(Cursor& c, uint16_t type)
{
    if (type == rt::Format2) {
        m_oldFormats.push_back(readString(c, true));
        return;
    }
    if (m_biff <= 4) {
        c.skip(2);
        m_oldFormats.push_back(readString(c, true));
        return;
    }
    const uint16_t id = c.u16();
    m_formats[id] = readString(c, m_biff < 8);
}

void BookReader::readXf(Cursor& c, uint16_t type)
{
    RawXf xf;
    if (type == rt::Xf2) {
        xf.font = c.u8();
        c.skip(1);
        xf.format = c.u8() & 0x3F;
        m_xfs.push_back(xf);
        return;
    }
    if (type == rt::Xf3 || type == rt::Xf4) {
        xf.font = c.u8();
        xf.format = c.u8();
        m_xfs.push_back(xf);
        return;
    }
    xf.font = c.u16();
    xf.format = c.u16();
    const uint16_t flags = c.u16();
    xf.locked = (flags & 0x01) != 0;
    xf.hidden = (flags & 0x02) != 0;
    xf.isStyle = (flags & 0x04) != 0;
    xf.parent = static_cast<uint16_t>(flags >> 4);
    auto hAlign = [](uint32_t v) { return v <= 7 ? static_cast<HAlign>(v) : HAlign::General; };
    auto vAlign = [](uint32_t v) {
        switch (v) {
        case 0: return VAlign::Top;
        case 1: return VAlign::Center;
        case 3: return VAlign::Justify;
        case 4: return VAlign::Distributed;
        default: return VAlign::Bottom;
        }
    };
    uint8_t used;
    if (m_biff >= 8) {
        const uint8_t align = c.u8();
        xf.hAlign = hAlign(align & 0x07);
        xf.wrap = (align & 0x08) != 0;
        xf.vAlign = vAlign((align >> 4) & 0x07);
        const uint8_t rot = c.u8();
        xf.rotation = rot <= 90 ? rot : rot <= 180 ? static_cast<int16_t>(90 - rot) : rot == 255 ? 255 : 0;
        const uint8_t indent = c.u8();
        xf.indent = indent & 0x0F;
        xf.shrink = (indent & 0x10) != 0;
        used = static_cast<uint8_t>(c.u8() >> 2);
        const uint32_t b1 = c.u32();
        const uint32_t b2 = c.u32();
        const uint16_t fill = c.u16();
        xf.line = {static_cast<uint8_t>(b1 & 0x0F), static_cast<uint8_t>((b1 >> 4) & 0x0F),
                   static_cast<uint8_t>((b1 >> 8) & 0x0F), static_cast<uint8_t>((b1 >> 12) & 0x0F),
                   static_cast<uint8_t>((b2 >> 21) & 0x0F)};
        xf.lineColor = {static_cast<uint16_t>((b1 >> 16) & 0x7F), static_cast<uint16_t>((b1 >> 23) & 0x7F),
                        static_cast<uint16_t>(b2 & 0x7F), static_cast<uint16_t>((b2 >> 7) & 0x7F),
                        static_cast<uint16_t>((b2 >> 14) & 0x7F)};
        xf.diagonals = static_cast<uint8_t>(b1 >> 30);
        xf.pattern = static_cast<uint8_t>((b2 >> 26) & 0x3F);
        xf.fore = fill & 0x7F;
        xf.back = (fill >> 7) & 0x7F;
    } else {
        const uint16_t align = c.u16();
        xf.hAlign = hAlign(align & 0x07);
        xf.wrap = (align & 0x08) != 0;
        xf.vAlign = vAlign((align >> 4) & 0x07);
        switch ((align >> 8) & 0x03) {
        case 1: xf.rotation = 255; break;
        case 2: xf.rotation = 90; break;
        case 3: xf.rotation = -90; break;
        default: break;
        }
        used = static_cast<uint8_t>(align >> 10);
        const uint32_t a = c.u32();
        const uint32_t b = c.u32();
        xf.fore = a & 0x7F;
        xf.back = (a >> 7) & 0x7F;
        xf.pattern = static_cast<uint8_t>((a >> 16) & 0x3F);
        xf.line = {static_cast<uint8_t>((b >> 3) & 0x07), static_cast<uint8_t>((b >> 6) & 0x07),
                   static_cast<uint8_t>(b & 0x07), static_cast<uint8_t>((a >> 22) & 0x07), 0};
        xf.lineColor = {static_cast<uint16_t>((b >> 16) & 0x7F), static_cast<uint16_t>((b >> 23) & 0x7F),
                        static_cast<uint16_t>((b >> 9) & 0x7F), static_cast<uint16_t>((a >> 25) & 0x7F), 0};
    }
    // For a cell format a set bit means "this attribute is the format's own"; for a style format
    // the bits say the opposite, and a style's attributes are always its own.
    xf.used = xf.isStyle ? 0x3F : (used & 0x3F);
    m_xfs.push_back(xf);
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
            c.unicodeString(m_text, false);
            m_book.strings.add(m_text);
        }
    } catch (const ShortRecord&) {
        // A table cut short keeps the strings read so far; cells pointing past them are
        // reported below as damaged.
    }
    m_sstCount = read;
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

void BookReader::readExternName(Cursor& c)
{
    if (m_links.books.empty())
        return;
    c.skip(2 + 4);
    const uint8_t length = c.u8();
    m_text.clear();
    if (m_biff >= 8)
        c.unicodeChars(m_text, length, c.u8());
    else {
        const auto b = c.bytes(length);
        m_codePage.decode(b.data(), b.size(), m_text);
    }
    m_links.books.back().names.push_back(m_text);
}

void BookReader::readName(Cursor& c)
{
    RawName name;
    const uint16_t flags = c.u16();
    name.hidden = (flags & 0x01) != 0;
    name.function = (flags & 0x0A) != 0; // macro functions and commands
    name.builtIn = (flags & 0x20) != 0;
    c.skip(1);
    const uint8_t length = c.u8();
    const uint16_t size = c.u16();
    c.skip(2);
    name.itab = c.u16();
    c.skip(4);
    m_text.clear();
    if (m_biff >= 8)
        c.unicodeChars(m_text, length, c.u8());
    else {
        const auto b = c.bytes(length);
        m_codePage.decode(b.data(), b.size(), m_text);
    }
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
        if (entry.offset >= m_stream.size())
            damaged("sheet \"" + entry.name + "\" lies past the end of the workbook stream");
        m_links.sheetNames.push_back(entry.name);
    }
    buildStyles();
}

Color BookReader::color(uint16_t icv, bool forFont) const
{
    if (icv < 64)
        return Color::fromRgb(m_palette[icv]);
    if (icv == 64)
        return forFont ? Color{} : Color::fromRgb(0x000000); // system window text
    if (icv == 65)
        return Color::fromRgb(0xFFFFFF); // system window background
    return Color{};
}

uint32_t BookReader::numberFormatIndex(uint16_t ifmt)
{
    const auto found = m_numberFormatIndex.find(ifmt);
    if (found != m_numberFormatIndex.end())
        return found->second;
    std::string code;
    if (m_biff <= 4) {
        code = ifmt < m_oldFormats.size() ? m_oldFormats[ifmt] : std::string("General");
    } else if (const auto it = m_formats.find(ifmt); it != m_formats.end()) {
        code = it->second;
    } else {
        code = std::string(builtinNumberFormat(ifmt));
    }
    if (code.empty())
        code = "General";
    uint32_t index = 0;
    auto& formats = m_book.styles.numberFormats;
    const auto existing = std::find(formats.begin(), formats.end(), code);
    if (existing != formats.end()) {
        index = static_cast<uint32_t>(existing - formats.begin());
    } else {
        index = static_cast<uint32_t>(formats.size());
        formats.push_back(code);
    }
    m_numberFormatIndex.emplace(ifmt, index);
    return index;
}

void BookReader::buildStyles()
{
    Styles& styles = m_book.styles;
    styles.fonts.clear();
    for (const RawFont& raw : m_fonts) {
        Font f = raw.font;
        f.color = color(raw.color, true);
        styles.fonts.push_back(std::move(f));
    }
    if (styles.fonts.empty()) {
        Font f;
        f.name = "Arial";
        f.sizePt = 10;
        styles.fonts.push_back(f);
    }
    auto fontIndex = [&](uint16_t ifnt) -> uint32_t {
        // Font number 4 was never written: later fonts are one lower in the list.
        const uint32_t i = ifnt >= 4 && m_biff >= 3 ? ifnt - 1u : ifnt;
        return i < styles.fonts.size() ? i : 0;
    };
    auto intern = [](auto& list, const auto& value) -> uint32_t {
        const auto it = std::find(list.begin(), list.end(), value);
        if (it != list.end())
            return static_cast<uint32_t>(it - list.begin());
        list.push_back(value);
        return static_cast<uint32_t>(list.size() - 1);
    };

    std::unordered_map<std::string, uint32_t> known;
    auto styleIndex = [&](const CellStyle& s, bool asDefault) -> uint32_t {
        std::string key(reinterpret_cast<const char*>(&s.font), sizeof(uint32_t) * 4);
        key += static_cast<char>(s.hAlign);
        key += static_cast<char>(s.vAlign);
        key += static_cast<char>(s.wrap);
        key += static_cast<char>(s.shrinkToFit);
        key += static_cast<char>(s.indent);
        key += std::to_string(s.rotation);
        key += static_cast<char>(s.locked);
        key += static_cast<char>(s.formulaHidden);
        if (asDefault) {
            styles.cellStyles[0] = s;
            known[key] = 0;
            return 0;
        }
        const auto it = known.find(key);
        if (it != known.end())
            return it->second;
        styles.cellStyles.push_back(s);
        const auto index = static_cast<uint32_t>(styles.cellStyles.size() - 1);
        known.emplace(std::move(key), index);
        return index;
    };

    auto resolve = [&](const RawXf& cell) {
        // A cell format's "used" bits would let attributes come from its parent style, but files
        // written by other programs clear them while holding real values, and Excel and
        // LibreOffice both show the cell format's own attributes: so do we.
        auto from = [&](uint8_t) -> const RawXf& { return cell; };
        CellStyle s;
        s.font = fontIndex(from(kUsedFont).font);
        s.numFmt = numberFormatIndex(from(kUsedNumber).format);
        const RawXf& a = from(kUsedAlign);
        s.hAlign = a.hAlign;
        s.vAlign = a.vAlign;
        s.wrap = a.wrap;
        s.shrinkToFit = a.shrink;
        s.indent = a.indent;
        s.rotation = a.rotation;
        const RawXf& p = from(kUsedProt);
        s.locked = p.locked;
        s.formulaHidden = p.hidden;
        const RawXf& b = from(kUsedBorder);
        Border border;
        BorderLine* lines[4] = {&border.left, &border.right, &border.top, &border.bottom};
        for (int i = 0; i < 4; ++i) {
            const auto st = static_cast<size_t>(b.line[static_cast<size_t>(i)]);
            lines[i]->style = st < kBorderStyles.size() ? kBorderStyles[st] : BorderStyle::Thin;
            if (lines[i]->style != BorderStyle::None)
                lines[i]->color = color(b.lineColor[static_cast<size_t>(i)], false);
        }
        if (b.line[4] != 0 && b.diagonals != 0) {
            BorderLine diagonal;
            diagonal.style = b.line[4] < kBorderStyles.size() ? kBorderStyles[b.line[4]] : BorderStyle::Thin;
            diagonal.color = color(b.lineColor[4], false);
            if (b.diagonals & 1)
                border.diagonalDown = diagonal;
            if (b.diagonals & 2)
                border.diagonalUp = diagonal;
        }
        s.border = intern(styles.borders, border);
        const RawXf& f = from(kUsedFill);
        Fill fill;
        if (f.pattern == 1) {
            fill.background = color(f.fore, false);
        } else if (f.pattern > 1 && f.pattern < kPatternCoverage.size()) {
            const Color fore = color(f.fore, false);
            const Color back = color(f.back, false);
            const uint32_t fg = fore.set ? fore.rgb : 0x000000;
            const uint32_t bg = back.set ? back.rgb : 0xFFFFFF;
            const double k = kPatternCoverage[f.pattern];
            uint32_t rgb = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const double v = ((fg >> shift) & 0xFF) * k + ((bg >> shift) & 0xFF) * (1 - k);
                rgb |= static_cast<uint32_t>(std::lround(v)) << shift;
            }
            fill.background = Color::fromRgb(rgb);
        }
        s.fill = intern(styles.fills, fill);
        return s;
    };

    // The default cell format is number 15 in files from Excel, else the first cell format.
    size_t defaultXf = m_xfs.size() > 15 && !m_xfs[15].isStyle ? 15 : m_xfs.size();
    if (defaultXf == m_xfs.size()) {
        for (size_t i = 0; i < m_xfs.size(); ++i) {
            if (!m_xfs[i].isStyle) {
                defaultXf = i;
                break;
            }
        }
    }
    m_xfStyle.assign(m_xfs.size(), 0);
    if (defaultXf < m_xfs.size())
        m_xfStyle[defaultXf] = styleIndex(resolve(m_xfs[defaultXf]), true);
    else
        styles.cellStyles[0].font = 0;
    for (size_t i = 0; i < m_xfs.size(); ++i) {
        if (i != defaultXf)
            m_xfStyle[i] = styleIndex(resolve(m_xfs[i]), false);
    }
}

// ---- sheets -------------------------------------------------------------------------------

void BookReader::addCell(Sheet& sheet, uint32_t row, uint32_t col, uint16_t xf, CellType type, double number,
                         uint32_t text)
{
    if (row >= kMaxRows || col >= kMaxColumns)
        return;
    beforeAddingCell(m_book, sheet);
    Cell& cell = sheet.cells.emplace_back();
    cell.row = row;
    cell.col = static_cast<uint16_t>(col);
    cell.type = type;
    cell.style = styleOf(xf);
    if (type == CellType::Text)
        cell.text = text;
    else
        cell.number = number;
}

double BookReader::maxDigitWidthPx() const
{
    // The width of the widest digit of the default font at 96 dpi, from its size.
    const Font& f = m_book.styles.fonts.empty() ? Font{} : m_book.styles.fonts[0];
    const double factor = f.name == "Calibri" ? 7.0 / 11.0 : 0.7;
    return std::max(1.0, std::round(f.sizePt * factor));
}

double BookReader::columnWidthPt(uint32_t width256) const
{
    const double mdw = maxDigitWidthPx();
    const double px = std::trunc((width256 + std::trunc(128.0 / mdw)) / 256.0 * mdw);
    return px * 0.75;
}

void BookReader::readRow(Sheet& sheet, Cursor& c)
{
    RowInfo row;
    row.row = c.u16();
    c.skip(4);
    const uint16_t height = c.u16();
    if (m_biff <= 2) {
        sheet.rows.push_back(row);
        return;
    }
    c.skip(4);
    const uint16_t flags = c.u16();
    row.hidden = (flags & 0x20) != 0;
    row.customHeight = (flags & 0x40) != 0;
    row.heightPt = (height & 0x7FFF) / 20.0;
    if ((flags & 0x80) && m_biff >= 5 && c.remaining() >= 2) {
        const uint16_t xf = c.u16() & 0x0FFF;
        row.style = styleOf(xf);
        row.hasStyle = true;
    }
    if (row.row < kMaxRows)
        sheet.rows.push_back(row);
}

void BookReader::readColInfo(Sheet& sheet, Cursor& c)
{
    ColumnInfo info;
    info.first = c.u16();
    info.last = c.u16();
    const uint16_t width = c.u16();
    const uint16_t xf = c.u16();
    const uint16_t flags = c.u16();
    if (info.first > info.last || info.first > 255)
        return;
    info.last = std::min<uint32_t>(info.last, 255);
    info.widthPt = columnWidthPt(width);
    info.hidden = (flags & 0x01) != 0;
    info.style = styleOf(xf);
    info.hasStyle = xf != 15 && xf < m_xfStyle.size();
    if (!sheet.columns.empty() && sheet.columns.back().last >= info.first)
        return; // overlapping: the first one wins, as Excel reads it
    sheet.columns.push_back(info);
}

void BookReader::addFormulaText(Sheet& sheet, uint32_t cell, uint32_t originRow, uint32_t originCol,
                                FormulaKind kind, uint32_t rows, uint32_t cols)
{
    Formula f;
    f.cell = cell;
    f.text = m_book.formulaTexts.add(m_formula);
    f.originRow = originRow;
    f.originCol = static_cast<uint16_t>(originCol);
    f.kind = kind;
    f.rows = rows;
    f.cols = cols;
    sheet.cells[cell].flags |= Cell::kHasFormula;
    sheet.formulas.push_back(f);
}

void BookReader::readFormula(Sheet& sheet, Cursor& c, const Record& record)
{
    const uint32_t row = c.u16();
    const uint32_t col = c.u16();
    uint16_t xf = 0;
    if (m_biff <= 2) {
        const auto attr = c.bytes(3);
        xf = static_cast<uint16_t>(attr[0] & 0x3F);
    } else {
        xf = c.u16();
    }
    const auto value = c.bytes(8);
    const bool special = value[6] == 0xFF && value[7] == 0xFF;
    CellType type = CellType::Number;
    double number = 0;
    if (!special) {
        std::memcpy(&number, value.data(), 8);
    } else {
        switch (value[0]) {
        case 0x00: type = CellType::Text; break;
        case 0x01: type = CellType::Boolean; number = value[2] ? 1 : 0; break;
        case 0x02: type = CellType::Error; break;
        case 0x03: type = CellType::Text; break;
        default: std::memcpy(&number, value.data(), 8); break;
        }
    }
    if (row >= kMaxRows || col >= kMaxColumns)
        return;
    const auto index = static_cast<uint32_t>(sheet.cells.size());
    addCell(sheet, row, col, xf, type, number, 0);
    Cell& cell = sheet.cells.back();
    if (type == CellType::Error)
        cell.error = errorFromBiffCode(value[2]).value_or(ErrorCode::NA);
    else if (type == CellType::Boolean)
        cell.boolean = value[2] != 0;
    else if (type == CellType::Text)
        cell.text = m_book.strings.add(""); // an empty text until its STRING record arrives
    m_stringCell = special && value[0] == 0x00 ? static_cast<int64_t>(index) : -1;
    uint16_t size;
    if (m_biff <= 2) {
        c.skip(1);
        size = c.u8();
    } else {
        c.skip(m_biff >= 5 ? 6 : 2);
        size = c.u16();
    }
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    const auto extra = c.rest();
    (void)record;
    uint32_t masterRow = 0, masterCol = 0;
    if (FormulaDecoder::masterCell(tokens, m_biff, masterRow, masterCol)) {
        const uint32_t key = (masterRow << 16) | masterCol;
        if (const Shared* shared = findShared(masterRow, masterCol)) {
            Formula f;
            f.cell = index;
            f.text = shared->text;
            f.originRow = shared->originRow;
            f.originCol = static_cast<uint16_t>(shared->originCol);
            sheet.cells[index].flags |= Cell::kHasFormula;
            sheet.formulas.push_back(f);
        } else if (!m_arrayMasters.count(key)) {
            // Cells of an array formula other than its first carry only their values.
            m_pendingExp.push_back({index, key});
        }
        return;
    }
    if (FormulaDecoder::isTableReference(tokens))
        return; // cells of a data table keep their values
    if (m_decoder->decode(tokens, extra, row, col, m_formula))
        addFormulaText(sheet, index, row, col, FormulaKind::Normal, 1, 1);
}

const BookReader::Shared* BookReader::findShared(uint32_t row, uint32_t col) const
{
    const auto it = m_shared.find((row << 16) | col);
    if (it != m_shared.end())
        return &m_sharedList[it->second];
    // The master cell named by a formula need not be the range's first cell: the latest range
    // that holds it.
    const auto holds = [&](uint32_t i) {
        const CellRange& r = m_sharedList[i].range;
        return row >= r.firstRow && row <= r.lastRow && col >= r.firstCol && col <= r.lastCol;
    };
    int64_t best = -1;
    if (const uint32_t band = row / kSharedBand; band < m_sharedByBand.size()) {
        const auto& list = m_sharedByBand[band];
        for (auto i = list.rbegin(); i != list.rend(); ++i) {
            if (holds(*i)) {
                best = *i;
                break;
            }
        }
    }
    for (auto i = m_sharedTall.rbegin(); i != m_sharedTall.rend() && int64_t(*i) > best; ++i) {
        if (holds(*i)) {
            best = *i;
            break;
        }
    }
    return best >= 0 ? &m_sharedList[static_cast<size_t>(best)] : nullptr;
}

void BookReader::indexShared(uint32_t index)
{
    const CellRange& range = m_sharedList[index].range;
    const uint32_t first = range.firstRow / kSharedBand, last = range.lastRow / kSharedBand;
    if (last - first >= kSharedBands) {
        m_sharedTall.push_back(index);
        return;
    }
    if (m_sharedByBand.size() <= last)
        m_sharedByBand.resize(last + 1);
    for (uint32_t band = first; band <= last; ++band)
        m_sharedByBand[band].push_back(index);
}

void BookReader::readSharedFormula(Sheet& sheet, Cursor& c)
{
    CellRange range;
    range.firstRow = c.u16();
    range.lastRow = c.u16();
    range.firstCol = c.u8();
    range.lastCol = c.u8();
    c.skip(1 + 1);
    const uint16_t size = c.u16();
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    const auto extra = c.rest();
    if (range.lastRow < range.firstRow || range.lastCol < range.firstCol)
        return;
    // The shared formula follows the first cell that uses it (its master), which formulas name
    // through their pointer; the text is written for that cell.
    uint32_t originRow = range.firstRow, originCol = range.firstCol;
    for (auto it = m_pendingExp.rbegin(); it != m_pendingExp.rend(); ++it) {
        const uint32_t r = it->key >> 16, col = it->key & 0xFFFF;
        if (r >= range.firstRow && r <= range.lastRow && col >= range.firstCol && col <= range.lastCol) {
            originRow = r;
            originCol = col;
            break;
        }
    }
    if (!m_decoder->decode(tokens, extra, originRow, originCol, m_formula))
        return;
    const uint32_t text = m_book.formulaTexts.add(m_formula);
    const auto index = static_cast<uint32_t>(m_sharedList.size());
    m_sharedList.push_back(Shared{text, originRow, originCol, range});
    indexShared(index);
    m_shared[(originRow << 16) | originCol] = index;
    m_shared.emplace((range.firstRow << 16) | range.firstCol, index);
    for (auto it = m_pendingExp.begin(); it != m_pendingExp.end();) {
        const uint32_t r = it->key >> 16, col = it->key & 0xFFFF;
        const bool inside = r >= range.firstRow && r <= range.lastRow && col >= range.firstCol && col <= range.lastCol;
        if (inside && it->cell < sheet.cells.size()) {
            Formula f;
            f.cell = it->cell;
            f.text = text;
            f.originRow = originRow;
            f.originCol = static_cast<uint16_t>(originCol);
            sheet.cells[it->cell].flags |= Cell::kHasFormula;
            sheet.formulas.push_back(f);
            it = m_pendingExp.erase(it);
        } else {
            ++it;
        }
    }
}

void BookReader::readArrayFormula(Sheet& sheet, Cursor& c)
{
    const uint32_t firstRow = c.u16();
    const uint32_t lastRow = c.u16();
    const uint32_t firstCol = c.u8();
    const uint32_t lastCol = c.u8();
    c.skip(m_biff >= 5 ? 6 : 2);
    const uint16_t size = c.u16();
    const auto tokens = c.bytes(std::min<size_t>(size, c.remaining()));
    const auto extra = c.rest();
    if (lastRow < firstRow || lastCol < firstCol)
        return;
    const uint32_t key = (firstRow << 16) | firstCol;
    m_arrayMasters.insert(key);
    for (auto it = m_pendingExp.begin(); it != m_pendingExp.end();) {
        if (it->key == key && it->cell < sheet.cells.size()) {
            const Cell& cell = sheet.cells[it->cell];
            if (cell.row == firstRow && cell.col == firstCol
                && m_decoder->decode(tokens, extra, firstRow, firstCol, m_formula))
                addFormulaText(sheet, it->cell, firstRow, firstCol, FormulaKind::Array, lastRow - firstRow + 1,
                               lastCol - firstCol + 1);
            it = m_pendingExp.erase(it);
        } else {
            ++it;
        }
    }
}

void BookReader::readHyperlink(Sheet& sheet, Cursor& c)
{
    Hyperlink link;
    link.range.firstRow = c.u16();
    link.range.lastRow = c.u16();
    link.range.firstCol = c.u16();
    link.range.lastCol = c.u16();
    c.skip(16 + 4);
    const uint32_t flags = c.u32();
    auto hyperlinkString = [&](std::string& out) {
        const uint32_t chars = c.u32();
        if (chars > c.remaining() / 2)
            throw ShortRecord{};
        const auto b = c.bytes(2 * static_cast<size_t>(chars));
        size_t n = chars;
        while (n > 0 && b[2 * (n - 1)] == 0 && b[2 * (n - 1) + 1] == 0)
            --n;
        appendUtf16le(out, b.data(), n);
    };
    if (flags & 0x14)
        hyperlinkString(link.display);
    if (flags & 0x80) {
        std::string frame;
        hyperlinkString(frame);
    }
    if (flags & 0x01) {
        if (flags & 0x100) {
            hyperlinkString(link.target);
        } else {
            static constexpr uint8_t kUrlMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                        0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
            static constexpr uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                         0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
            const auto clsid = c.bytes(16);
            if (std::memcmp(clsid.data(), kUrlMoniker, 16) == 0) {
                const uint32_t bytes = c.u32();
                const auto b = c.bytes(std::min<size_t>(bytes, c.remaining()));
                size_t n = b.size() / 2;
                for (size_t i = 0; i < n; ++i) {
                    if (b[2 * i] == 0 && b[2 * i + 1] == 0) {
                        n = i;
                        break;
                    }
                }
                appendUtf16le(link.target, b.data(), n);
            } else if (std::memcmp(clsid.data(), kFileMoniker, 16) == 0) {
                const uint16_t up = c.u16();
                const uint32_t ansiLength = c.u32();
                const auto ansi = c.bytes(std::min<size_t>(ansiLength, c.remaining()));
                c.skip(2 + 2 + 20);
                const uint32_t unicodeSize = c.u32();
                std::string path;
                if (unicodeSize > 0) {
                    const uint32_t bytes = c.u32();
                    c.skip(2);
                    const auto b = c.bytes(std::min<size_t>(bytes, c.remaining()));
                    appendUtf16le(path, b.data(), b.size() / 2);
                } else {
                    size_t n = ansi.size();
                    while (n > 0 && ansi[n - 1] == 0)
                        --n;
                    m_codePage.decode(ansi.data(), n, path);
                }
                for (uint16_t i = 0; i < up; ++i)
                    link.target += "../";
                link.target += path;
            } else {
                return; // another kind of moniker: the link is left out
            }
        }
    }
    if (flags & 0x08)
        hyperlinkString(link.location);
    if (link.range.firstRow > link.range.lastRow || link.range.firstCol > link.range.lastCol)
        return;
    if (!link.target.empty() || !link.location.empty())
        sheet.hyperlinks.push_back(std::move(link));
}

void BookReader::readSheetRecords(Sheet& sheet, bool& isDialog)
{
    m_shared.clear();
    m_sharedList.clear();
    m_sharedByBand.clear();
    m_sharedTall.clear();
    m_pendingExp.clear();
    m_arrayMasters.clear();
    m_stringCell = -1;
    m_noteTexts.clear();
    m_noteObject = -1;
    m_notes.clear();
    bool sawDefaultWidth = false;
    bool frozen = false;
    sheet.defaultRowHeightPt = 12.75;
    sheet.defaultColWidthPt = std::ceil((8 * maxDigitWidthPx() + 5) / 8) * 8 * 0.75;
    int depth = 0; // nested substreams (embedded charts) are skipped
    Record record;
    while (m_records.next(record)) {
        if (record.type == rt::Bof || record.type == rt::Bof4 || record.type == rt::Bof3 || record.type == rt::Bof2) {
            ++depth;
            continue;
        }
        if (record.type == rt::Eof) {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        try {
            Cursor c(record);
            switch (record.type) {
            case rt::Number: {
                const uint32_t row = c.u16(), col = c.u16();
                const uint16_t xf = c.u16();
                addCell(sheet, row, col, xf, CellType::Number, c.f64());
                break;
            }
            case rt::Rk: {
                const uint32_t row = c.u16(), col = c.u16();
                const uint16_t xf = c.u16();
                addCell(sheet, row, col, xf, CellType::Number, biff::decodeRk(c.u32()));
                break;
            }
            case rt::MulRk: {
                const uint32_t row = c.u16();
                const uint32_t first = c.u16();
                const size_t count = (c.remaining() >= 2 ? c.remaining() - 2 : 0) / 6;
                for (size_t i = 0; i < count; ++i) {
                    const uint16_t xf = c.u16();
                    addCell(sheet, row, first + static_cast<uint32_t>(i), xf, CellType::Number, biff::decodeRk(c.u32()));
                }
                break;
            }
            case rt::LabelSst: {
                const uint32_t row = c.u16(), col = c.u16();
                const uint16_t xf = c.u16();
                const uint32_t isst = c.u32();
                if (isst >= m_sstCount)
                    damaged("a cell refers to a shared string that does not exist");
                addCell(sheet, row, col, xf, CellType::Text, 0, m_sstBase + isst);
                break;
            }
            case rt::Label:
            case rt::RString: {
                const uint32_t row = c.u16(), col = c.u16();
                const uint16_t xf = c.u16();
                readString(c, false);
                addCell(sheet, row, col, xf, CellType::Text, 0, m_book.strings.add(m_text));
                break;
            }
            case rt::BoolErr: {
                const uint32_t row = c.u16(), col = c.u16();
                const uint16_t xf = c.u16();
                const uint8_t value = c.u8();
                const bool isError = c.u8() != 0;
                addCell(sheet, row, col, xf, isError ? CellType::Error : CellType::Boolean, 0);
                if (row < kMaxRows && col < kMaxColumns) {
                    if (isError)
                        sheet.cells.back().error = errorFromBiffCode(value).value_or(ErrorCode::NA);
                    else
                        sheet.cells.back().boolean = value != 0;
                }
                break;
            }
            case rt::Blank: {
                const uint32_t row = c.u16(), col = c.u16();
                addCell(sheet, row, col, c.u16(), CellType::Empty, 0);
                break;
            }
            case rt::MulBlank: {
                const uint32_t row = c.u16();
                const uint32_t first = c.u16();
                const size_t count = (c.remaining() >= 2 ? c.remaining() - 2 : 0) / 2;
                for (size_t i = 0; i < count; ++i)
                    addCell(sheet, row, first + static_cast<uint32_t>(i), c.u16(), CellType::Empty, 0);
                break;
            }
            case rt::Formula2:
            case rt::Formula3:
            case rt::Formula4:
                readFormula(sheet, c, record);
                break;
            case rt::String:
                if (m_stringCell >= 0 && static_cast<size_t>(m_stringCell) < sheet.cells.size()) {
                    readString(c, false);
                    sheet.cells[static_cast<size_t>(m_stringCell)].text = m_book.strings.add(m_text);
                }
                m_stringCell = -1;
                break;
            case rt::ShrFmla:
                readSharedFormula(sheet, c);
                break;
            case rt::Array:
                readArrayFormula(sheet, c);
                break;
            case rt::MergedCells: {
                const uint16_t count = c.u16();
                const size_t n = std::min<size_t>(count, c.remaining() / 8);
                for (size_t i = 0; i < n; ++i) {
                    CellRange r;
                    r.firstRow = c.u16();
                    r.lastRow = c.u16();
                    r.firstCol = c.u16();
                    r.lastCol = c.u16();
                    if (r.firstRow <= r.lastRow && r.firstCol <= r.lastCol && (r.firstRow != r.lastRow || r.firstCol != r.lastCol))
                        sheet.merges.push_back(r);
                }
                break;
            }
            case rt::ColInfo:
                readColInfo(sheet, c);
                break;
            case rt::DefColWidth:
                if (!sawDefaultWidth)
                    sheet.defaultColWidthPt = std::ceil((c.u16() * maxDigitWidthPx() + 5) / 8) * 8 * 0.75;
                break;
            case rt::StandardWidth:
                sheet.defaultColWidthPt = columnWidthPt(c.u16());
                sawDefaultWidth = true;
                break;
            case rt::Row:
                readRow(sheet, c);
                break;
            case rt::DefaultRowHeight: {
                c.skip(2);
                const uint16_t height = c.u16();
                if (height > 0)
                    sheet.defaultRowHeightPt = height / 20.0;
                break;
            }
            case rt::WsBool:
                if (c.u16() & 0x10)
                    isDialog = true;
                break;
            case rt::Window2: {
                const uint16_t flags = c.u16();
                sheet.showGrid = (flags & 0x0002) != 0;
                sheet.rightToLeft = (flags & 0x0040) != 0;
                frozen = (flags & 0x0008) != 0; // the PANE record gives the frozen rows and columns
                break;
            }
            case rt::Pane:
                if (frozen) {
                    sheet.frozenCols = c.u16();
                    sheet.frozenRows = c.u16();
                }
                break;
            case rt::SheetExt: {
                c.skip(12);
                const uint32_t size = c.u32();
                const uint32_t icv = c.u32() & 0x7F;
                (void)size;
                const Color tab = color(static_cast<uint16_t>(icv), false);
                if (tab.set && icv != 0x7F && icv < 64) {
                    static const char* digits = "0123456789ABCDEF";
                    std::string hex(6, '0');
                    for (int i = 0; i < 6; ++i)
                        hex[5 - static_cast<size_t>(i)] = digits[(tab.rgb >> (4 * i)) & 0xF];
                    sheet.tabColor = hex;
                }
                break;
            }
            case rt::Obj: {
                // The common object data: type 0x19 is a comment, whose text follows in a TXO.
                m_noteObject = -1;
                if (m_biff >= 8 && c.u16() == 0x15) {
                    c.skip(2);
                    const uint16_t type = c.u16();
                    const uint16_t id = c.u16();
                    if (type == 0x19)
                        m_noteObject = id;
                }
                break;
            }
            case rt::Txo: {
                if (m_noteObject < 0 || record.boundaries.empty())
                    break;
                c.skip(10);
                const uint16_t chars = c.u16();
                c.seek(record.boundaries[0]);
                m_text.clear();
                c.unicodeChars(m_text, chars, 0);
                std::string text = m_text;
                std::replace(text.begin(), text.end(), '\r', '\n');
                m_noteTexts[static_cast<uint16_t>(m_noteObject)] = std::move(text);
                m_noteObject = -1;
                break;
            }
            case rt::Note: {
                NoteRef note;
                note.row = c.u16();
                note.col = c.u16();
                if (m_biff >= 8) {
                    note.visible = (c.u16() & 0x02) != 0;
                    note.object = c.u16();
                    if (!c.atEnd()) {
                        readString(c, false);
                        note.author = m_text;
                    }
                    m_notes.push_back(std::move(note));
                } else {
                    // BIFF5: the text itself, continued in further NOTE records with row 0xFFFF.
                    const uint16_t length = c.u16();
                    const auto b = c.bytes(std::min<size_t>(length, c.remaining()));
                    m_text.clear();
                    m_codePage.decode(b.data(), b.size(), m_text);
                    if (note.row == 0xFFFF && !sheet.comments.empty()) {
                        sheet.comments.back().text += m_text;
                    } else {
                        Comment comment;
                        comment.row = note.row;
                        comment.col = note.col;
                        comment.text = m_text;
                        sheet.comments.push_back(std::move(comment));
                    }
                }
                break;
            }
            case rt::HLink:
                readHyperlink(sheet, c);
                break;
            case rt::HLinkTooltip: {
                c.skip(10);
                if (sheet.hyperlinks.empty())
                    break;
                const auto b = c.rest();
                size_t n = b.size() / 2;
                while (n > 0 && b[2 * (n - 1)] == 0 && b[2 * (n - 1) + 1] == 0)
                    --n;
                sheet.hyperlinks.back().tooltip.clear();
                appendUtf16le(sheet.hyperlinks.back().tooltip, b.data(), n);
                break;
            }
            default:
                break;
            }
        } catch (const ShortRecord&) {
            damaged("record " + hex4(record.type) + " in sheet \"" + sheet.name + "\" is shorter than its contents");
        }
    }
    for (const NoteRef& note : m_notes) {
        Comment comment;
        comment.row = note.row;
        comment.col = note.col;
        comment.author = note.author;
        comment.visible = note.visible;
        const auto it = m_noteTexts.find(note.object);
        if (it != m_noteTexts.end())
            comment.text = it->second;
        sheet.comments.push_back(std::move(comment));
    }
    std::sort(sheet.comments.begin(), sheet.comments.end(),
              [](const Comment& a, const Comment& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const RowInfo& a, const RowInfo& b) { return a.row < b.row; });
}

// ---- BIFF2-4 ------------------------------------------------------------------------------

void BookReader::readOldStream(uint16_t bofType)
{
    (void)bofType;
    // A BIFF4 workbook holds its sheets one after another after the workbook globals; other
    // files are a single sheet.
    m_codePage.set(1252);
    Record record;
    m_records.seek(0);
    m_records.next(record);
    Cursor bof(record);
    bof.skip(2);
    const uint16_t dt = bof.u16();
    std::vector<std::string> names;
    if (dt == 0x0100) {
        while (m_records.next(record) && record.type != rt::Eof) {
            try {
                Cursor c(record);
                if (record.type == rt::FilePass)
                    throw ReadError("the workbook is password-protected");
                if (record.type == rt::BundleSheet4) {
                    c.skip(4);
                    names.push_back(readString(c, true));
                } else if (record.type == rt::CodePage) {
                    m_codePage.set(c.u16());
                }
            } catch (const ShortRecord&) {
                damaged("record " + hex4(record.type) + " is shorter than its contents");
            }
        }
        size_t index = 0;
        while (m_records.next(record)) {
            if (record.type != rt::Bof4)
                continue;
            Sheet sheet;
            sheet.name = index < names.size() ? names[index] : "Sheet" + std::to_string(index + 1);
            ++index;
            m_fonts.clear();
            m_oldFormats.clear();
            m_xfs.clear();
            m_numberFormatIndex.clear();
            readOldSheet(sheet, 0);
            Workbook::finishSheet(sheet);
            m_book.sheets.push_back(std::move(sheet));
        }
        if (m_book.sheets.empty())
            damaged("the workbook holds no sheets");
        return;
    }
    Sheet sheet;
    sheet.name = "Sheet1";
    readOldSheet(sheet, 0);
    Workbook::finishSheet(sheet);
    m_book.sheets.push_back(std::move(sheet));
}

void BookReader::readOldSheet(Sheet& sheet, size_t)
{
    // Formats and fonts come before the cells; styles are built once the first cell arrives.
    bool stylesBuilt = false;
    auto ensureStyles = [&] {
        if (!stylesBuilt) {
            m_book.styles = Styles{};
            buildStyles();
            stylesBuilt = true;
        }
    };
    // BIFF2 cells carry their format in their attribute bytes rather than through an XF.
    std::unordered_map<uint32_t, uint32_t> biff2Styles;
    auto biff2Style = [&](std::span<const uint8_t> attr) -> uint32_t {
        const uint32_t key = static_cast<uint32_t>(attr[1]);
        const auto it = biff2Styles.find(key);
        if (it != biff2Styles.end())
            return it->second;
        CellStyle s;
        s.numFmt = numberFormatIndex(attr[1] & 0x3F);
        const uint32_t font = attr[1] >> 6;
        s.font = font < m_book.styles.fonts.size() ? font : 0;
        uint32_t index = 0;
        const auto found = std::find(m_book.styles.cellStyles.begin(), m_book.styles.cellStyles.end(), s);
        if (found != m_book.styles.cellStyles.end()) {
            index = static_cast<uint32_t>(found - m_book.styles.cellStyles.begin());
        } else {
            index = static_cast<uint32_t>(m_book.styles.cellStyles.size());
            m_book.styles.cellStyles.push_back(s);
        }
        biff2Styles.emplace(key, index);
        return index;
    };
    sheet.defaultRowHeightPt = 12.75;
    Record record;
    while (m_records.next(record)) {
        if (record.type == rt::Eof)
            break;
        try {
            Cursor c(record);
            switch (record.type) {
            case rt::FilePass:
                throw ReadError("the workbook is password-protected");
            case rt::CodePage:
                m_codePage.set(c.u16());
                break;
            case rt::DateMode:
                m_book.date1904 = c.u16() != 0;
                break;
            case rt::Font:
            case rt::Font3:
                readFont(c);
                break;
            case rt::Format2:
            case rt::Format:
                readFormat(c, record.type);
                break;
            case rt::Xf2:
            case rt::Xf3:
            case rt::Xf4:
                readXf(c, record.type);
                break;
            case rt::Blank2:
            case rt::Integer2:
            case rt::Number2:
            case rt::Label2:
            case rt::BoolErr2: {
                ensureStyles();
                const uint32_t row = c.u16(), col = c.u16();
                const auto attr = c.bytes(3);
                const uint32_t style = biff2Style(attr);
                CellType type = CellType::Number;
                double number = 0;
                uint32_t text = 0;
                if (record.type == rt::Blank2) {
                    type = CellType::Empty;
                } else if (record.type == rt::Integer2) {
                    number = c.u16();
                } else if (record.type == rt::Number2) {
                    number = c.f64();
                } else if (record.type == rt::Label2) {
                    type = CellType::Text;
                    text = m_book.strings.add(readString(c, true));
                } else {
                    const uint8_t value = c.u8();
                    const bool isError = c.u8() != 0;
                    type = isError ? CellType::Error : CellType::Boolean;
                    number = value;
                    addCell(sheet, row, col, 0, type, 0);
                    if (row < kMaxRows && col < kMaxColumns) {
                        sheet.cells.back().style = style;
                        if (isError)
                            sheet.cells.back().error = errorFromBiffCode(value).value_or(ErrorCode::NA);
                        else
                            sheet.cells.back().boolean = value != 0;
                    }
                    break;
                }
                addCell(sheet, row, col, 0, type, number, text);
                if (row < kMaxRows && col < kMaxColumns)
                    sheet.cells.back().style = style;
                break;
            }
            case rt::Formula2: {
                ensureStyles();
                const uint32_t row = c.u16(), col = c.u16();
                const auto attr = c.bytes(3);
                c.seek(0);
                readFormula(sheet, c, record);
                if (row < kMaxRows && col < kMaxColumns && !sheet.cells.empty())
                    sheet.cells.back().style = biff2Style(attr);
                break;
            }
            case rt::String2:
                if (m_stringCell >= 0 && static_cast<size_t>(m_stringCell) < sheet.cells.size()) {
                    readString(c, true);
                    sheet.cells[static_cast<size_t>(m_stringCell)].text = m_book.strings.add(m_text);
                }
                m_stringCell = -1;
                break;
            case rt::Number:
            case rt::Rk:
            case rt::Label:
            case rt::BoolErr:
            case rt::Blank: {
                ensureStyles();
                const uint32_t row = c.u16(), col = c.u16();
                const uint16_t xf = c.u16();
                if (record.type == rt::Number) {
                    addCell(sheet, row, col, xf, CellType::Number, c.f64());
                } else if (record.type == rt::Rk) {
                    addCell(sheet, row, col, xf, CellType::Number, biff::decodeRk(c.u32()));
                } else if (record.type == rt::Label) {
                    readString(c, false);
                    addCell(sheet, row, col, xf, CellType::Text, 0, m_book.strings.add(m_text));
                } else if (record.type == rt::Blank) {
                    addCell(sheet, row, col, xf, CellType::Empty, 0);
                } else {
                    const uint8_t value = c.u8();
                    const bool isError = c.u8() != 0;
                    addCell(sheet, row, col, xf, isError ? CellType::Error : CellType::Boolean, 0);
                    if (row < kMaxRows && col < kMaxColumns) {
                        if (isError)
                            sheet.cells.back().error = errorFromBiffCode(value).value_or(ErrorCode::NA);
                        else
                            sheet.cells.back().boolean = value != 0;
                    }
                }
                break;
            }
            case rt::Formula3:
            case rt::Formula4:
                ensureStyles();
                readFormula(sheet, c, record);
                break;
            case rt::String: {
                if (m_stringCell >= 0 && static_cast<size_t>(m_stringCell) < sheet.cells.size()) {
                    readString(c, false);
                    sheet.cells[static_cast<size_t>(m_stringCell)].text = m_book.strings.add(m_text);
                }
                m_stringCell = -1;
                break;
            }
            case rt::MergedCells:
                break;
            case rt::ColInfo:
                ensureStyles();
                readColInfo(sheet, c);
                break;
            case rt::Row:
            case rt::Row2:
                ensureStyles();
                readRow(sheet, c);
                break;
            case rt::DefaultRowHeight: {
                if (m_biff >= 3)
                    c.skip(2);
                const uint16_t height = c.u16() & 0x7FFF;
                if (height > 0)
                    sheet.defaultRowHeightPt = height / 20.0;
                break;
            }
            default:
                break;
            }
        } catch (const ShortRecord&) {
            damaged("record " + hex4(record.type) + " is shorter than its contents");
        }
    }
    ensureStyles();
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const RowInfo& a, const RowInfo& b) { return a.row < b.row; });
}

} // namespace

bool isBareBiffStream(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 8)
        return false;
    const uint16_t type = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    const uint16_t length = static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
    if (type != rt::Bof2 && type != rt::Bof3 && type != rt::Bof4 && type != rt::Bof)
        return false;
    if (length < 4 || length > 32)
        return false;
    // The sheet type: worksheet, chart, macro sheet or workbook globals.
    const uint16_t dt = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
    return dt == 0x0010 || dt == 0x0020 || dt == 0x0040 || dt == 0x0100 || dt == 0x0005;
}

bool isBareWorksheet(std::span<const uint8_t> bytes)
{
    return isBareBiffStream(bytes) && bytes[1] != 0x08 && bytes[6] == 0x10 && bytes[7] == 0x00;
}

namespace {

std::unique_ptr<Workbook> readStream(std::span<const uint8_t> stream, std::span<uint8_t> writable)
{
    auto book = std::make_unique<Workbook>();
    BookReader reader(stream, writable, *book);
    try {
        reader.read();
    } catch (const ShortRecord&) {
        // Records are read inside guards that name them; this catches the few read outside.
        damaged("a record is shorter than its contents");
    }
    return book;
}

} // namespace

std::unique_ptr<Workbook> readBiffStream(std::span<const uint8_t> stream) { return readStream(stream, {}); }

std::unique_ptr<Workbook> readBiffStream(std::vector<uint8_t>&& stream) { return readStream(stream, stream); }

} // namespace cw::xls
