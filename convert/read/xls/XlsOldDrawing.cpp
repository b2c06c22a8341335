// Pictures of BIFF5 sheets: an object record of type picture places the picture and names it, the
// image data records (IMDATA) after it hold the picture itself.
#include "convert/read/xls/BookReader.h"

#include "convert/read/excel/DrawingGrid.h"
#include "convert/read/excel/PictureLimits.h"

#include <algorithm>

namespace cw::xls {

namespace {

constexpr uint16_t kPictureObject = 0x08;
constexpr uint16_t kFormatBitmap = 0x09; // a device-independent bitmap

void appendU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void appendU32(std::vector<uint8_t>& out, uint32_t v)
{
    appendU16(out, static_cast<uint16_t>(v));
    appendU16(out, static_cast<uint16_t>(v >> 16));
}

// Excel 5 keeps its bitmaps with the short header (width and height in 16 bits, palette entries of
// three bytes). The bitmap with the information header every reader knows, or false when the
// header does not fit the bytes.
bool widenBitmap(std::span<const uint8_t> dib, std::vector<uint8_t>& out)
{
    const biff::ByteCursor c(dib);
    if (dib.size() < 12 || c.u32At(0) != 12)
        return false;
    const uint16_t width = c.u16At(4), height = c.u16At(6), bits = c.u16At(10);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    const size_t colors = bits <= 8 ? size_t(1) << bits : 0;
    if (dib.size() < 12 + 3 * colors)
        return false;
    out.clear();
    out.reserve(dib.size() + 28 + colors);
    appendU32(out, 40);
    appendU32(out, width);
    appendU32(out, height);
    appendU16(out, 1);
    appendU16(out, bits);
    for (int i = 0; i < 6; ++i)
        appendU32(out, 0); // no compression, sizes and colour counts from the bit depth
    for (size_t i = 0; i < colors; ++i) {
        const auto entry = dib.subspan(12 + 3 * i, 3);
        out.insert(out.end(), entry.begin(), entry.end());
        out.push_back(0);
    }
    const auto pixels = dib.subspan(12 + 3 * colors);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return true;
}

} // namespace

// The object record of BIFF5: its type, id and anchor (two cells and offsets into them, in
// 1,024ths of the column's width and 256ths of the row's height), then what its type holds: for a
// picture, the format of the image data that follows and the picture's name.
void BookReader::readOldObj(Cursor& c)
{
    m_drawing.awaitingImage = false;
    c.skip(4);
    const uint16_t type = c.u16();
    const uint16_t id = c.u16();
    c.skip(2);
    if (type != kPictureObject) {
        ++m_drawing.oldObjectsLeft;
        return;
    }
    OldPicture p;
    p.id = id;
    for (uint16_t& v : p.anchor)
        v = c.u16();
    c.skip(18);
    p.format = c.u16();
    c.skip(14);
    if (c.remaining() >= 1) {
        const uint8_t length = c.u8();
        const auto name = c.bytes(std::min<size_t>(length, c.remaining()));
        m_codePage.decode(name.data(), name.size(), p.name);
    }
    m_drawing.oldPictures.push_back(std::move(p));
    m_drawing.awaitingImage = true;
}

// The image of the picture object just read: its format, environment and length, then the bytes.
void BookReader::readImageData(Cursor& c)
{
    if (!m_drawing.awaitingImage)
        return;
    m_drawing.awaitingImage = false;
    OldPicture& p = m_drawing.oldPictures.back();
    const uint16_t format = c.u16();
    c.skip(2);
    const uint32_t length = c.u32();
    const auto data = c.bytes(std::min<size_t>(length, c.remaining()));
    if (format != kFormatBitmap) {
        p.why = "a picture kept as a metafile or in Excel's own format was left out";
        return;
    }
    std::vector<uint8_t> dib;
    MediaItem item;
    item.extension = "bmp";
    uint64_t pixels = 0;
    if (data.size() > excel::kMaxPictureBytes || !widenBitmap(data, dib) || !art::bitmapFile(dib, item.bytes)) {
        p.why = "a picture that could not be read was left out";
        return;
    }
    if (!excel::declaredPixels(item.bytes, pixels) || pixels == 0 || pixels > excel::kMaxPicturePixels) {
        p.why = "a picture too large or empty to show was left out";
        return;
    }
    p.media = static_cast<uint32_t>(m_book.media.size());
    m_book.media.push_back(std::move(item));
    p.read = true;
}

void BookReader::finishOldPictures(Sheet& sheet)
{
    const std::string where = "sheet \"" + sheet.name + "\"";
    std::vector<std::string> notes;
    const auto note = [&](const std::string& what) {
        if (std::find(notes.begin(), notes.end(), what) == notes.end()) {
            notes.push_back(what);
            m_book.notes.push_back({what, where});
        }
    };
    const excel::SheetGrid grid(sheet);
    for (const OldPicture& p : m_drawing.oldPictures) {
        if (!p.read) {
            note(p.why.empty() ? "a picture whose image is missing was left out" : p.why);
            continue;
        }
        DrawingObject o;
        o.kind = DrawingObject::Kind::Picture;
        o.id = p.id;
        o.name = p.name.empty() ? "Picture " + std::to_string(p.id) : p.name;
        o.media = p.media;
        const auto& a = p.anchor;
        o.anchor.from = grid.point(a[0], a[1] / 1024.0, a[2], a[3] / 256.0);
        o.anchor.to = grid.point(a[4], a[5] / 1024.0, a[6], a[7] / 256.0);
        o.anchor.resizeWithCells = false; // as Excel places a picture
        sheet.drawings.push_back(std::move(o));
    }
    if (m_drawing.oldObjectsLeft > 0)
        note(std::to_string(m_drawing.oldObjectsLeft)
             + (m_drawing.oldObjectsLeft == 1 ? " drawing object other than a picture was left out"
                                              : " drawing objects other than pictures were left out"));
}

} // namespace cw::xls
