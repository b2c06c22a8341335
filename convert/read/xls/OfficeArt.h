// The drawing records of a BIFF8 workbook (Office drawing records): their headers, the shape
// properties, the picture store of the drawing group and the pictures it holds. Private to
// read/xls; the sheet's shape tree is walked in XlsDrawing.cpp.
#pragma once

#include "convert/model/Drawing.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cw::xls::art {

// Record types.
namespace rt {
constexpr uint16_t DggContainer = 0xF000, BStoreContainer = 0xF001, DgContainer = 0xF002, SpgrContainer = 0xF003,
                   SpContainer = 0xF004, Bse = 0xF007, Spgr = 0xF009, Sp = 0xF00A, Opt = 0xF00B,
                   ClientTextbox = 0xF00D, ChildAnchor = 0xF00F, ClientAnchor = 0xF010, ClientData = 0xF011,
                   TertiaryOpt = 0xF122, BlipFirst = 0xF018, BlipLast = 0xF117;
} // namespace rt

// A record's header and where its body lies in the bytes it was read from.
struct Header {
    uint16_t version = 0;  // 0xF: a container of further records
    uint16_t instance = 0; // what the type leaves open (a shape's type, a property count)
    uint16_t type = 0;
    size_t body = 0; // offset of the body
    size_t end = 0;  // offset past the body
    bool container() const { return version == 0xF; }
};

// Reads the header at offset at, whose body must end by limit. False when the header does not
// fit or a record of data runs past the limit; a container that does ends at the limit.
bool readHeader(std::span<const uint8_t> data, size_t at, size_t limit, Header& out);

// A shape's properties, as one or more property tables give them; a later table's value wins.
class Properties {
public:
    // Adds the properties of a table record (its header read already). Entries that do not fit
    // are left out.
    void read(std::span<const uint8_t> data, const Header& table);
    bool has(uint16_t id) const;
    uint32_t value(uint16_t id, uint32_t fallback) const;
    // A complex property holding UTF-16 text, as UTF-8; empty when absent.
    std::string text(uint16_t id) const;
    // A boolean of a property set (fill, line, group, ...): the bit when its "use" bit says it is
    // given, otherwise fallback.
    bool flag(uint16_t id, int bit, bool fallback) const;

private:
    struct Entry {
        uint16_t id;
        uint32_t value;
        std::span<const uint8_t> complex;
    };
    const Entry* find(uint16_t id) const;
    std::vector<Entry> m_entries;
};

// Property ids this reader uses.
namespace prop {
constexpr uint16_t Rotation = 0x0004, CropTop = 0x0100, CropBottom = 0x0101, CropLeft = 0x0102, CropRight = 0x0103,
                   Picture = 0x0104, FillType = 0x0180, FillColor = 0x0181, FillFlags = 0x01BF, LineColor = 0x01C0,
                   LineWidth = 0x01CB, LineDashing = 0x01CE, LineStart = 0x01D0, LineEnd = 0x01D1,
                   LineFlags = 0x01FF, Name = 0x0380, Description = 0x0381, GroupFlags = 0x03BF;
}

// One picture of the store: where its picture record lies in the drawing group's bytes, or none.
struct StoredPicture {
    size_t offset = 0;
    size_t size = 0; // 0: the entry holds no picture
};

// The picture store of the drawing group's bytes, in the order shapes number it (from 1). A
// damaged store gives the entries read before the damage.
std::vector<StoredPicture> readPictureStore(std::span<const uint8_t> group);

// The picture record at data (its header first) as a picture file: bitmaps as stored (device-
// independent bitmaps given a file header), metafiles inflated. False, with why set, when it
// cannot be kept; maxBytes bounds what a metafile may inflate to.
bool decodePicture(std::span<const uint8_t> data, size_t maxBytes, MediaItem& out, std::string& why);

// A device-independent bitmap (its information header first) as a .bmp file: the file header
// before it. False when the headers do not fit the bytes.
bool bitmapFile(std::span<const uint8_t> dib, std::vector<unsigned char>& out);

// The preset geometry (as DrawingML names it) of a shape type; empty for types drawn otherwise
// (pictures, text boxes, freeforms and types without a counterpart draw as a rectangle).
std::string_view presetOf(uint16_t shapeType);

} // namespace cw::xls::art
