#include "convert/read/xls/OfficeArt.h"

#include "convert/read/biff/ByteCursor.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace cw::xls::art {

namespace {

constexpr size_t kHeaderSize = 8;

} // namespace

bool readHeader(std::span<const uint8_t> data, size_t at, size_t limit, Header& out)
{
    limit = std::min(limit, data.size());
    if (at > limit || limit - at < kHeaderSize)
        return false;
    const biff::ByteCursor c(data);
    const uint16_t verInst = c.u16At(at);
    out.version = verInst & 0x0F;
    out.instance = verInst >> 4;
    out.type = c.u16At(at + 2);
    const uint32_t length = c.u32At(at + 4);
    out.body = at + kHeaderSize;
    if (length > limit - out.body) {
        // Some writers overstate a container's length: it ends with what its parent holds. A
        // record of data that runs past its end is damaged.
        if (!out.container())
            return false;
        out.end = limit;
        return true;
    }
    out.end = out.body + length;
    return true;
}

// A property table: as many entries as the instance says, six bytes each, then the complex
// properties' data in the order of their entries.
void Properties::read(std::span<const uint8_t> data, const Header& table)
{
    const auto body = data.subspan(table.body, table.end - table.body);
    const size_t count = std::min<size_t>(table.instance, body.size() / 6);
    size_t complexAt = count * 6;
    const biff::ByteCursor c(body);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t opid = c.u16At(i * 6);
        const uint32_t op = c.u32At(i * 6 + 2);
        Entry e{static_cast<uint16_t>(opid & 0x3FFF), op, {}};
        if (opid & 0x8000) {
            size_t size = op;
            // An array (of a shape's vertices, segments, guides, ...) begins with its count, its
            // allocated count and its element size; its length may leave out those six bytes.
            const bool array = (e.id >= 0x0140 && e.id < 0x0180) || e.id == 0x0197 || e.id == 0x01CF;
            if (array && body.size() - complexAt >= 6) {
                const uint16_t elements = c.u16At(complexAt);
                const uint16_t element = c.u16At(complexAt + 4);
                const uint64_t whole = 6 + uint64_t(elements) * (element == 0xFFF0 ? 2 : element);
                if (whole == uint64_t(op) + 6)
                    size = whole;
            }
            if (size > body.size() - complexAt)
                break; // the complex data runs past the table: the rest is damaged
            e.complex = body.subspan(complexAt, size);
            complexAt += size;
        }
        // A later entry for the same property replaces the earlier one.
        auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& x) { return x.id == e.id; });
        if (found != m_entries.end())
            *found = e;
        else
            m_entries.push_back(e);
    }
}

const Properties::Entry* Properties::find(uint16_t id) const
{
    for (const Entry& e : m_entries) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

bool Properties::has(uint16_t id) const
{
    return find(id) != nullptr;
}

uint32_t Properties::value(uint16_t id, uint32_t fallback) const
{
    const Entry* e = find(id);
    return e ? e->value : fallback;
}

std::string Properties::text(uint16_t id) const
{
    std::string out;
    const Entry* e = find(id);
    if (!e || e->complex.empty())
        return out;
    size_t n = e->complex.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        if (e->complex[2 * i] == 0 && e->complex[2 * i + 1] == 0) {
            n = i;
            break;
        }
    }
    biff::appendUtf16le(out, e->complex.data(), n);
    return out;
}

bool Properties::flag(uint16_t id, int bit, bool fallback) const
{
    const Entry* e = find(id);
    if (!e || !(e->value & (1u << (bit + 16))))
        return fallback;
    return (e->value & (1u << bit)) != 0;
}

std::vector<StoredPicture> readPictureStore(std::span<const uint8_t> group)
{
    std::vector<StoredPicture> out;
    Header dgg;
    if (!readHeader(group, 0, group.size(), dgg) || dgg.type != rt::DggContainer)
        return out;
    Header h;
    for (size_t at = dgg.body; readHeader(group, at, dgg.end, h); at = h.end) {
        if (h.type != rt::BStoreContainer)
            continue;
        Header entry;
        for (size_t e = h.body; readHeader(group, e, h.end, entry); e = entry.end) {
            if (entry.type != rt::Bse)
                continue;
            // The entry's fixed part (36 bytes), its name, then the picture record itself; an
            // entry without one points into the drawing group's bytes instead.
            StoredPicture picture;
            const size_t fixed = 36;
            if (entry.end - entry.body >= fixed) {
                const biff::ByteCursor c(group);
                const uint32_t size = c.u32At(entry.body + 20);
                const uint32_t delay = c.u32At(entry.body + 28);
                const size_t name = group[entry.body + 33];
                Header blip;
                const size_t embedded = entry.body + fixed + name;
                if (embedded < entry.end && readHeader(group, embedded, entry.end, blip)) {
                    picture = {embedded, blip.end - embedded};
                } else if (size > 0 && readHeader(group, delay, group.size(), blip) && blip.type >= rt::BlipFirst
                           && blip.type <= rt::BlipLast) {
                    picture = {delay, blip.end - delay};
                }
            }
            out.push_back(picture);
        }
    }
    return out;
}

bool bitmapFile(std::span<const uint8_t> dib, std::vector<unsigned char>& out)
{
    if (dib.size() < 40)
        return false;
    const biff::ByteCursor c(dib);
    const uint32_t headerSize = c.u32At(0);
    if (headerSize < 12 || headerSize > dib.size())
        return false;
    uint32_t colors = 0;
    if (headerSize >= 40) {
        const uint16_t bits = c.u16At(14);
        const uint32_t compression = c.u32At(16);
        const uint32_t used = c.u32At(32);
        colors = used != 0 ? used : bits <= 8 ? (1u << bits) : 0;
        if (colors > 256)
            colors = 256;
        if (compression == 3 && headerSize == 40)
            colors += 3; // the three bit masks
    }
    const uint64_t dataAt = 14 + uint64_t(headerSize) + 4 * uint64_t(colors);
    const uint64_t fileSize = 14 + uint64_t(dib.size());
    if (dataAt > fileSize)
        return false;
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    out.clear();
    out.reserve(static_cast<size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    le32(static_cast<uint32_t>(fileSize));
    le32(0);
    le32(static_cast<uint32_t>(dataAt));
    out.insert(out.end(), dib.begin(), dib.end());
    return true;
}

namespace {

// Inflates a zlib stream of a metafile picture, to at most maxBytes.
bool inflateInto(std::span<const uint8_t> in, size_t expected, size_t maxBytes, std::vector<unsigned char>& out)
{
    if (expected == 0 || expected > maxBytes)
        return false;
    out.resize(expected);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END && produced != expected)
        return false; // damaged, or cut short
    out.resize(produced);
    return produced > 0;
}

// A Windows metafile as stored lacks its placeable header: it is rebuilt from the bounds the
// picture record gives (its size in EMUs sets the resolution).
void addPlaceableHeader(std::vector<unsigned char>& wmf, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t widthEmu)
{
    if (wmf.size() >= 4 && wmf[0] == 0xD7 && wmf[1] == 0xCD && wmf[2] == 0xC6 && wmf[3] == 0x9A)
        return;
    const auto clamp16 = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
    const int64_t width = static_cast<int64_t>(right) - left;
    int64_t inch = 1440;
    if (width > 0 && widthEmu > 0)
        inch = std::clamp<int64_t>(width * kEmuPerInch / widthEmu, 1, 65535);
    std::array<uint16_t, 11> words{0xCDD7, 0x9AC6, 0,
                                   static_cast<uint16_t>(clamp16(left)), static_cast<uint16_t>(clamp16(top)),
                                   static_cast<uint16_t>(clamp16(right)), static_cast<uint16_t>(clamp16(bottom)),
                                   static_cast<uint16_t>(inch), 0, 0, 0};
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i)
        checksum ^= words[i];
    words[10] = checksum;
    std::vector<unsigned char> header;
    for (uint16_t w : words) {
        header.push_back(static_cast<unsigned char>(w & 0xFF));
        header.push_back(static_cast<unsigned char>(w >> 8));
    }
    wmf.insert(wmf.begin(), header.begin(), header.end());
}

} // namespace

bool decodePicture(std::span<const uint8_t> data, size_t maxBytes, MediaItem& out, std::string& why)
{
    Header h;
    if (!readHeader(data, 0, data.size(), h)) {
        why = "a picture that could not be read was left out";
        return false;
    }
    const auto body = data.subspan(h.body, h.end - h.body);
    // One identifier, or two when the instance is odd.
    const size_t ids = (h.instance & 1) ? 32 : 16;
    constexpr uint16_t kEmf = 0xF01A, kWmf = 0xF01B, kPict = 0xF01C, kJpeg = 0xF01D, kPng = 0xF01E, kDib = 0xF01F,
                       kTiff = 0xF029, kJpegCmyk = 0xF02A;
    if (h.type == kEmf || h.type == kWmf || h.type == kPict) {
        constexpr size_t kMetaHeader = 34;
        if (body.size() < ids + kMetaHeader) {
            why = "a picture that could not be read was left out";
            return false;
        }
        const biff::ByteCursor c(body);
        const uint32_t size = c.u32At(ids);
        const auto bound = [&](size_t i) { return static_cast<int32_t>(c.u32At(ids + 4 + 4 * i)); };
        const int32_t widthEmu = static_cast<int32_t>(c.u32At(ids + 20));
        const uint32_t saved = c.u32At(ids + 28);
        const uint8_t compression = body[ids + 32];
        const auto stored = body.subspan(ids + kMetaHeader, std::min<size_t>(saved, body.size() - ids - kMetaHeader));
        if (compression == 0) {
            if (!inflateInto(stored, size, maxBytes, out.bytes)) {
                why = size > maxBytes ? "a picture too large or empty to show was left out"
                                      : "a picture that could not be read was left out";
                return false;
            }
        } else {
            out.bytes.assign(stored.begin(), stored.end());
        }
        if (h.type == kEmf) {
            out.extension = "emf";
        } else if (h.type == kWmf) {
            out.extension = "wmf";
            addPlaceableHeader(out.bytes, bound(0), bound(1), bound(2), bound(3), widthEmu);
        } else {
            // A Macintosh picture file begins with 512 bytes its readers skip.
            out.extension = "pct";
            out.bytes.insert(out.bytes.begin(), 512, 0);
        }
        return !out.bytes.empty();
    }
    if (h.type != kJpeg && h.type != kPng && h.type != kDib && h.type != kTiff && h.type != kJpegCmyk) {
        why = "a picture of a kind that cannot be shown was left out";
        return false;
    }
    if (body.size() <= ids + 1) {
        why = "a picture that could not be read was left out";
        return false;
    }
    const auto bytes = body.subspan(ids + 1); // past the identifiers and a tag byte
    if (h.type == kDib) {
        out.extension = "bmp";
        if (!bitmapFile(bytes, out.bytes)) {
            why = "a picture that could not be read was left out";
            return false;
        }
        return true;
    }
    out.extension = h.type == kPng ? "png" : h.type == kTiff ? "tiff" : "jpeg";
    out.bytes.assign(bytes.begin(), bytes.end());
    return true;
}

std::string_view presetOf(uint16_t shapeType)
{
    // Shape types with a DrawingML preset; the rest draw as rectangles.
    static constexpr auto kPresets = std::to_array<std::pair<uint16_t, std::string_view>>({
        {1, "rect"}, {2, "roundRect"}, {3, "ellipse"}, {4, "diamond"}, {5, "triangle"}, {6, "rtTriangle"},
        {7, "parallelogram"}, {8, "trapezoid"}, {9, "hexagon"}, {10, "octagon"}, {11, "plus"}, {12, "star5"},
        {13, "rightArrow"}, {14, "rightArrow"}, {15, "homePlate"}, {16, "cube"}, {17, "wedgeRoundRectCallout"},
        {18, "star16"}, {19, "arc"}, {20, "line"}, {21, "plaque"}, {22, "can"}, {23, "donut"},
        {32, "straightConnector1"}, {33, "bentConnector2"}, {34, "bentConnector3"}, {35, "bentConnector4"},
        {36, "bentConnector5"}, {37, "curvedConnector2"}, {38, "curvedConnector3"}, {39, "curvedConnector4"},
        {40, "curvedConnector5"}, {41, "callout1"}, {42, "callout2"}, {43, "callout3"}, {47, "borderCallout1"},
        {48, "borderCallout2"}, {49, "borderCallout3"}, {53, "ribbon"}, {54, "ribbon2"}, {55, "chevron"},
        {56, "pentagon"}, {57, "noSmoking"}, {58, "star8"}, {59, "star16"}, {60, "star32"},
        {61, "wedgeRectCallout"}, {62, "wedgeRoundRectCallout"}, {63, "wedgeEllipseCallout"}, {64, "wave"},
        {65, "foldedCorner"}, {66, "leftArrow"}, {67, "downArrow"}, {68, "upArrow"}, {69, "leftRightArrow"},
        {70, "upDownArrow"}, {71, "irregularSeal1"}, {72, "irregularSeal2"}, {73, "lightningBolt"}, {74, "heart"},
        {76, "quadArrow"}, {77, "leftArrowCallout"}, {78, "rightArrowCallout"}, {79, "upArrowCallout"},
        {80, "downArrowCallout"}, {84, "bevel"}, {85, "leftBracket"}, {86, "rightBracket"},
        {87, "leftBrace"}, {88, "rightBrace"}, {92, "star24"}, {93, "stripedRightArrow"},
        {94, "notchedRightArrow"}, {95, "blockArc"}, {96, "smileyFace"}, {99, "circularArrow"},
        {106, "cloudCallout"}, {109, "flowChartProcess"}, {110, "flowChartDecision"},
        {111, "flowChartInputOutput"}, {112, "flowChartPredefinedProcess"}, {113, "flowChartInternalStorage"},
        {114, "flowChartDocument"}, {115, "flowChartMultidocument"}, {116, "flowChartTerminator"},
        {117, "flowChartPreparation"}, {118, "flowChartManualInput"}, {119, "flowChartManualOperation"},
        {120, "flowChartConnector"}, {121, "flowChartPunchedCard"}, {122, "flowChartPunchedTape"},
        {123, "flowChartSummingJunction"}, {124, "flowChartOr"},
        {125, "flowChartCollate"}, {126, "flowChartSort"}, {127, "flowChartExtract"}, {128, "flowChartMerge"},
        {130, "flowChartOnlineStorage"}, {131, "flowChartMagneticTape"}, {132, "flowChartMagneticDisk"},
        {133, "flowChartMagneticDrum"}, {134, "flowChartDisplay"}, {135, "flowChartDelay"},
        {176, "flowChartAlternateProcess"}, {177, "flowChartOffpageConnector"}, {183, "sun"}, {184, "moon"},
        {187, "star4"},
    });
    for (const auto& [type, name] : kPresets) {
        if (type == shapeType)
            return name;
    }
    return {};
}

} // namespace cw::xls::art
