/*
 * Reads a compound file from a borrowed byte span. The constructor runs readHeader, readFat and
 * readDirectory in that order, because each step needs the fields the one before it filled: sector
 * size and count, then the allocation table, then the directory. readStream later follows the big
 * or mini allocation table built here. When salvage mode is active, several checks log a loss
 * through salvage::lost and stop instead of throwing. If the directory itself is damaged,
 * findWorkbookStream rebuilds a two-entry directory from the first workbook record it finds.
 */
#include "convert/read/cfb/CompoundFile.h"

#include "convert/model/LargeBlockAllocator.h"
#include "convert/read/base/Utf8.h"
#include "convert/read/base/ReadError.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/biff/ByteCursor.h"
#include "core/base/AsciiCase.h"

#include <algorithm>
#include <cstring>

namespace cw::cfb {

namespace {

// hasSignature compares the file's first eight bytes with this sequence and checks nothing else.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// chain() stops when it reaches this value.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// Also pads the tail of a short allocation sector, so those entries read as unallocated.
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
// The highest number that can name a real sector; any larger value is a marker.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
// Marks an absent left, right or child link in a directory entry.
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kDirEntrySize = 128;
// Not a value files hold: marks the entries of an allocation sector the file lost.
constexpr uint32_t kLostEntry = 0xFFFFFFFB;

// Every structural fault raises FailureReason::Damaged; only a missing signature is reported as
// NotAWorkbook.
[[noreturn]] void damaged(const std::string& what)
{
    throw ReadError(FailureReason::Damaged, what);
}


} // namespace

bool CompoundFile::hasSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= sizeof(kSignature) && std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) == 0;
}

// The salvage flag is read once, so the whole parse runs in one mode.
CompoundFile::CompoundFile(std::span<const uint8_t> bytes) : m_bytes(bytes), m_salvaging(salvage::active())
{
    readHeader();
    readFat();
    if (!m_salvaging) {
        readDirectory();
        return;
    }
    // While salvaging, only damage in the directory falls back to findWorkbookStream; any other
    // error, or a failed search, is rethrown unchanged.
    try {
        readDirectory();
    } catch (const ReadError& error) {
        if (!salvage::isDamage(error) || !findWorkbookStream())
            throw;
    }
}

// Replaces whatever m_entries held with a root and one stream, so entries() still has the root at
// index 0.
bool CompoundFile::findWorkbookStream()
{
    // A workbook's stream opens with a beginning-of-file record of the globals: type 0x0809,
    // BIFF8 (0x0600) or BIFF5 (0x0500), document type 0x0005.
    for (uint32_t id = 0; id < m_sectorCount; ++id) {
        // Tests the start of every sector in turn, so the first match in file order wins.
        const auto s = sector(id, "workbook stream");
        if (s.size() < 8 || s[0] != 0x09 || s[1] != 0x08 || s[4] != 0x00 || (s[5] != 0x06 && s[5] != 0x05) || s[6] != 0x05
            || s[7] != 0x00)
            continue;
        m_entries.clear();
        Entry root;
        root.type = EntryType::Root;
        m_entries.push_back(root);
        Entry stream;
        // The version byte picks the name: BIFF8 gives "Workbook" and BIFF5 gives "Book", so
        // find() still locates it.
        stream.name = stream.path = s[5] == 0x06 ? "Workbook" : "Book";
        stream.type = EntryType::Stream;
        stream.start = id;
        // The size runs to the end of the file and is at least m_miniCutoff. readStream therefore
        // always uses the big-sector path for it, and while salvaging reads only the sectors that
        // size needs.
        stream.size = std::max<uint64_t>(static_cast<uint64_t>(m_sectorCount - id) * m_sectorSize, m_miniCutoff);
        stream.parent = 0;
        m_entries.push_back(stream);
        m_miniStreamSize = 0;
        salvage::lost("the compound document's directory is lost: the workbook stream was found from its first record, "
                      "and every other stream (summary, macros) is lost");
        return true;
    }
    return false;
}

void CompoundFile::readHeader()
{
    if (!hasSignature(m_bytes))
        throw ReadError(FailureReason::NotAWorkbook, "the file is not a compound document");
    // The signature check guarantees only 8 bytes; every fixed-offset read below needs the full
    // 512-byte header.
    if (m_bytes.size() < kHeaderSize)
        damaged("the compound document header is cut short");
    const biff::ByteCursor h(m_bytes);
    m_majorVersion = h.u16At(26);
    const uint16_t sectorShift = h.u16At(30);
    const uint16_t miniShift = h.u16At(32);
    if (sectorShift != 9 && sectorShift != 12)
        damaged("the compound document has an invalid sector size");
    if (miniShift != 6)
        damaged("the compound document has an invalid mini sector size");
    // A shift of 9 gives 512-byte sectors and 12 gives 4096; the mini shift of 6 gives 64-byte
    // mini sectors.
    m_sectorSize = 1u << sectorShift;
    m_miniSectorSize = 1u << miniShift;
    m_fatSectors = h.u32At(44);
    m_firstDirSector = h.u32At(48);
    m_miniCutoff = 4096; // fixed by the format; the header field is not trusted
    m_firstMiniFatSector = h.u32At(60);
    m_miniFatSectors = h.u32At(64);
    m_firstDifatSector = h.u32At(68);
    m_difatSectors = h.u32At(72);
    // Sector 0 starts after the header, which fills a whole sector in version 4 files.
    const size_t dataStart = m_sectorSize;
    // Rounds up, so a cut-short last sector still counts. Example: a 10,000-byte file with
    // 512-byte sectors gives (10000 - 512 + 511) / 512 = 19 sectors.
    m_sectorCount = m_bytes.size() > dataStart
                        ? static_cast<uint32_t>(std::min<uint64_t>((m_bytes.size() - dataStart + m_sectorSize - 1) / m_sectorSize,
                                                                   kMaxRegularSector))
                        : 0;
    // While salvaging, this claim is kept, and missing table sectors are later filled with
    // kLostEntry.
    if (m_fatSectors > m_sectorCount && !m_salvaging)
        damaged("the compound document claims more allocation sectors than the file holds (it may be truncated)");
}

// Sector id begins one sector past the file start, because the header occupies sector-sized space.
std::span<const uint8_t> CompoundFile::sector(uint32_t id, const char* what) const
{
    if (id >= m_sectorCount)
        damaged(std::string("the ") + what + " points past the end of the file (it may be truncated)");
    const size_t offset = static_cast<size_t>(id + 1) * m_sectorSize;
    // Only the last sector can come back short. Example: with 19 sectors of 512 bytes in 10,000
    // bytes, sector 18 starts at 9,728 and yields 272 bytes.
    const size_t available = std::min<size_t>(m_sectorSize, m_bytes.size() - offset);
    return m_bytes.subspan(offset, available);
}

// Builds m_fat, one 32-bit entry per data sector, from the table sectors named by the header and
// the DIFAT chain.
void CompoundFile::readFat()
{
    // The allocation table's own sectors: 109 listed in the header, the rest in a chain of
    // DIFAT sectors whose last entry names the next one.
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(m_fatSectors);
    const biff::ByteCursor h(m_bytes);
    // The header list ends at its first entry above kMaxRegularSector, even if m_fatSectors asks
    // for more.
    for (size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < m_fatSectors; ++i) {
        const uint32_t id = h.u32At(76 + 4 * i);
        if (id > kMaxRegularSector)
            break;
        fatSectors.push_back(id);
    }
    // With 512-byte sectors, 127 entries list table sectors and the 128th links to the next DIFAT
    // sector.
    const uint32_t perDifat = m_sectorSize / 4 - 1;
    uint32_t next = m_firstDifatSector;
    uint32_t difatSeen = 0;
    while (fatSectors.size() < m_fatSectors && next <= kMaxRegularSector) {
        // In salvage mode, a DIFAT sector that is missing, cut short or one step past the loop
        // limit ends the list rather than throwing.
        if (m_salvaging && (difatSeen >= m_sectorCount || next >= m_sectorCount
                            || sector(next, "allocation list").size() < m_sectorSize)) {
            salvage::lost("the compound document's allocation list is damaged: the streams it maps may be lost");
            break;
        }
        // No chain can be longer than the file has sectors, so passing that count proves a loop.
        if (++difatSeen > m_sectorCount)
            damaged("the compound document's allocation list loops");
        const auto s = sector(next, "allocation list");
        if (s.size() < m_sectorSize)
            damaged("the compound document's allocation list is cut short");
        for (uint32_t i = 0; i < perDifat && fatSectors.size() < m_fatSectors; ++i) {
            const uint32_t id = biff::ByteCursor(s).u32At(4 * i);
            // Entries that are not real sector numbers are skipped inside a DIFAT sector instead
            // of ending the list.
            if (id <= kMaxRegularSector)
                fatSectors.push_back(id);
        }
        next = biff::ByteCursor(s).u32At(4 * perDifat);
    }
    if (fatSectors.empty())
        damaged("the compound document has no allocation table");

    const uint32_t perSector = m_sectorSize / 4;
    m_fat.reserve(static_cast<size_t>(fatSectors.size()) * perSector);
    bool lostSectors = false;
    // Each table sector adds exactly perSector entries, so entry i of m_fat always describes
    // sector i.
    for (uint32_t id : fatSectors) {
        if (m_salvaging && id >= m_sectorCount) {
            // A missing table sector still takes its share of slots, so the entries for later
            // sectors keep their positions.
            m_fat.insert(m_fat.end(), perSector, kLostEntry);
            lostSectors = true;
            continue;
        }
        const auto s = sector(id, "allocation table");
        const size_t entries = s.size() / 4;
        for (size_t i = 0; i < entries; ++i)
            m_fat.push_back(biff::ByteCursor(s).u32At(4 * i));
        // A table sector cut short by the file's end is padded with free entries up to a full
        // sector.
        for (size_t i = entries; i < perSector; ++i)
            m_fat.push_back(kFreeSector);
    }
    if (lostSectors)
        salvage::lost("part of the compound document's allocation table is lost: streams are taken to run on "
                      "sector after sector where it is missing");
}

// Returns true only in salvage mode, after logging how many sectors were kept; otherwise the
// caller goes on to throw.
bool CompoundFile::brokenChain(const std::string& what, size_t held) const
{
    if (!m_salvaging)
        return false;
    salvage::lost("the " + what + " breaks off after " + std::to_string(held) + " sectors");
    return true;
}

// Returns sector numbers in chain order. It stops at kEndOfChain, at maxSectors, or in salvage
// mode at the first broken link.
std::vector<uint32_t> CompoundFile::chain(uint32_t start, const std::string& what, size_t maxSectors) const
{
    std::vector<uint32_t> ids;
    uint32_t id = start;
    while (id != kEndOfChain && ids.size() < maxSectors) {
        // The m_fat.size() test keeps the table lookup below in range even when the table has
        // fewer entries than the file has sectors.
        if (id > kMaxRegularSector || id >= m_sectorCount || id >= m_fat.size()) {
            if (brokenChain(what, ids.size()))
                break;
            damaged("the " + what + " leaves the file (it may be truncated)");
        }
        // A chain can never hold more sectors than the file: a longer one loops.
        if (ids.size() >= m_sectorCount) {
            if (brokenChain(what, ids.size()))
                break;
            damaged("the " + what + " loops");
        }
        ids.push_back(id);
        // Through a lost allocation sector, the chain is assumed to continue at the next sector
        // number.
        id = m_fat[id] == kLostEntry ? id + 1 : m_fat[id];
    }
    return ids;
}

// Fills m_entries with the root first, then every entry reachable from it. It then records the
// mini stream's sectors and reads the mini allocation table.
void CompoundFile::readDirectory()
{
    const auto dirSectors = chain(m_firstDirSector, "directory");
    const size_t perSector = m_sectorSize / kDirEntrySize;
    const size_t count = dirSectors.size() * perSector;
    if (count == 0)
        damaged("the compound document has no directory");
    // Maps an entry index to its 128 bytes inside the directory chain, or returns nullptr when the
    // sector is too short to hold it.
    auto entryBytes = [&](uint32_t index) -> const uint8_t* {
        const auto s = sector(dirSectors[index / perSector], "directory");
        const size_t at = (index % perSector) * kDirEntrySize;
        if (at + kDirEntrySize > s.size())
            return nullptr;
        return s.data() + at;
    };
    // Reads one 128-byte entry. The fixed offsets are: name at 0, name length at 64, type at 66,
    // left, right and child links at 68, 72 and 76, start sector at 116, size at 120, and the
    // size's high half at 124.
    auto decode = [&](uint32_t index, Entry& entry, uint32_t& left, uint32_t& right, uint32_t& child) -> bool {
        const uint8_t* p = entryBytes(index);
        if (!p)
            return false;
        const biff::ByteCursor e(std::span<const uint8_t>(p, kDirEntrySize));
        const uint8_t type = p[66];
        // Unused slots and unknown types are rejected, and the tree walk then skips them.
        if (type != 1 && type != 2 && type != 5)
            return false;
        entry.type = static_cast<EntryType>(type);
        // The length counts bytes and includes the terminator, capped at 64, so at most 32 UTF-16
        // units are read.
        const uint16_t nameBytes = std::min<uint16_t>(e.u16At(64), 64);
        entry.name.clear();
        for (size_t i = 0; i + 1 < nameBytes; i += 2) {
            uint32_t c = e.u16At(i);
            if (c == 0)
                break;
            // A high surrogate followed by a low one is joined into one code point. Example:
            // 0xD800 followed by 0xDC00 gives 0x10000.
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < nameBytes) {
                const uint32_t low = e.u16At(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A lone surrogate in a damaged name stays as it stands, so that such names still
            // tell apart.
            appendUtf8AsIs(entry.name, c);
        }
        left = e.u32At(68);
        right = e.u32At(72);
        child = e.u32At(76);
        entry.start = e.u32At(116);
        entry.size = e.u32At(120);
        // Version 3 files may hold garbage in the size's high half.
        if (m_majorVersion >= 4)
            entry.size |= static_cast<uint64_t>(e.u32At(124)) << 32;
        return true;
    };

    Entry root;
    uint32_t left = 0, right = 0, child = 0;
    // Entry 0 must be the root, and its child link starts the walk below.
    if (!decode(0, root, left, right, child) || root.type != EntryType::Root)
        damaged("the compound document's root entry is missing");
    root.path.clear();
    m_entries.push_back(root);

    // Walk the red-black trees of every storage without recursion; each directory entry is
    // visited at most once, so a tree that points back into itself cannot loop.
    std::vector<bool> seen(count, false);
    seen[0] = true;
    struct Pending {
        uint32_t index;
        int32_t parent;
    };
    std::vector<Pending> stack;
    if (child != kNoStream)
        stack.push_back({child, 0});
    // An explicit stack replaces recursion, so a deep or wide tree cannot exhaust the call stack.
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        // The seen flags also stop a link that points back to an ancestor.
        if (item.index >= count || seen[item.index])
            continue; // a dangling or repeated link: ignored as other readers do
        seen[item.index] = true;
        Entry entry;
        uint32_t l = 0, r = 0, c = 0;
        if (!decode(item.index, entry, l, r, c))
            continue;
        // A second root found in the tree is dropped, so only index 0 is the root.
        if (entry.type == EntryType::Root)
            continue;
        entry.parent = item.parent;
        const Entry& parent = m_entries[static_cast<size_t>(item.parent)];
        // Direct children of the root get a bare name, because the root's path is empty.
        entry.path = parent.path.empty() ? entry.name : parent.path + "/" + entry.name;
        const auto self = static_cast<int32_t>(m_entries.size());
        const bool isStorage = entry.type == EntryType::Storage;
        m_entries.push_back(std::move(entry));
        // The child is pushed last, so it pops first: a storage's contents come right after it,
        // and every parent precedes its entries.
        if (r != kNoStream)
            stack.push_back({r, item.parent});
        if (l != kNoStream)
            stack.push_back({l, item.parent});
        if (isStorage && c != kNoStream)
            stack.push_back({c, self});
    }

    // The mini stream (small streams' home) is the root entry's chain.
    m_miniStreamSize = m_entries[0].size;
    if (m_miniStreamSize > 0) {
        m_miniStreamSectors = chain(m_entries[0].start, "mini stream");
        if (static_cast<uint64_t>(m_miniStreamSectors.size()) * m_sectorSize < m_miniStreamSize)
            m_miniStreamSize = static_cast<uint64_t>(m_miniStreamSectors.size()) * m_sectorSize;
    }
    // Skipped when the header names no mini table, and m_miniFat then stays empty.
    if (m_miniFatSectors > 0 && m_firstMiniFatSector <= kMaxRegularSector) {
        const auto ids = chain(m_firstMiniFatSector, "mini allocation table");
        m_miniFat.reserve(ids.size() * (m_sectorSize / 4));
        for (uint32_t id : ids) {
            const auto s = sector(id, "mini allocation table");
            for (size_t i = 0; i + 4 <= s.size(); i += 4)
                m_miniFat.push_back(biff::ByteCursor(s).u32At(i));
        }
    }
}

// Linear search in entry order that skips the root; if two paths differ only in ASCII case, the
// first one wins.
const Entry* CompoundFile::find(std::string_view path) const
{
    for (const Entry& e : m_entries) {
        if (e.type != EntryType::Root && equalsIgnoringAsciiCase(e.path, path))
            return &e;
    }
    return nullptr;
}

// Storages, the root and empty streams all return an empty vector.
std::vector<uint8_t> CompoundFile::readStream(const Entry& entry) const
{
    std::vector<uint8_t> out;
    if (entry.type != EntryType::Stream || entry.size == 0)
        return out;
    const std::string what = "stream \"" + entry.path + "\"";
    // Streams smaller than the cutoff live in the mini stream and follow m_miniFat; larger ones
    // follow m_fat.
    if (entry.size < m_miniCutoff) {
        // Small streams live in 64-byte mini sectors inside the mini stream.
        const uint64_t miniCount = m_miniStreamSize / m_miniSectorSize;
        out.reserve(static_cast<size_t>(entry.size));
        uint32_t id = entry.start;
        uint64_t steps = 0;
        while (out.size() < entry.size) {
            // In salvage mode, any out-of-range or looping mini link ends the read here with the
            // bytes gathered so far.
            if (id >= miniCount || id >= m_miniFat.size() || steps >= miniCount) {
                if (brokenChain(what, steps))
                    break;
            }
            if (id >= miniCount || id >= m_miniFat.size())
                damaged("the " + what + " leaves its container (it may be truncated)");
            if (++steps > miniCount)
                damaged("the " + what + " loops");
            // Example with 512-byte sectors: mini sector 10 starts at byte 640 of the mini stream,
            // which is offset 128 inside its second big sector.
            const uint64_t offset = static_cast<uint64_t>(id) * m_miniSectorSize;
            const uint32_t big = static_cast<uint32_t>(offset / m_sectorSize);
            const auto s = sector(m_miniStreamSectors[big], "mini stream");
            const size_t at = static_cast<size_t>(offset % m_sectorSize);
            // The last mini sector is trimmed to the bytes the stream still needs.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(m_miniSectorSize, entry.size - out.size()));
            if (at + want > s.size()) {
                if (brokenChain(what, steps))
                    break;
                damaged("the " + what + " is cut short (the file may be truncated)");
            }
            out.insert(out.end(), s.data() + at, s.data() + at + want);
            id = m_miniFat[id];
        }
        return out;
    }
    // Salvaging, a chain guessed through a lost allocation sector runs on to the file's end: only
    // the sectors the stream needs are followed.
    const auto ids = chain(entry.start, what,
                           m_salvaging ? static_cast<size_t>((entry.size + m_sectorSize - 1) / m_sectorSize) : SIZE_MAX);
    // When salvaging, the chain was capped at ceil(size / sectorSize) sectors, so a chain guessed
    // through lost table sectors cannot run to the file's end.
    const uint64_t capacity = static_cast<uint64_t>(ids.size()) * m_sectorSize;
    if (capacity < entry.size && !m_salvaging)
        damaged("the " + what + " is shorter than its recorded size (the file may be truncated)");
    out.reserve(static_cast<size_t>(entry.size));
    // Each insert below adds at most what entry.size still needs, so the buffer never outgrows the
    // capacity reserved here and is never reallocated.
    adviseHugePages(out.data(), out.capacity());
    for (uint32_t id : ids) {
        const auto s = sector(id, what.c_str());
        const size_t want = static_cast<size_t>(std::min<uint64_t>(m_sectorSize, entry.size - out.size()));
        // A sector cut short by the file's end: in salvage mode its bytes are kept and the read
        // stops there.
        if (want > s.size()) {
            if (brokenChain(what, out.size() / m_sectorSize)) {
                out.insert(out.end(), s.data(), s.data() + s.size());
                break;
            }
            damaged("the " + what + " is cut short (the file may be truncated)");
        }
        out.insert(out.end(), s.data(), s.data() + want);
        if (out.size() == entry.size)
            break;
    }
    return out;
}

} // namespace cw::cfb
