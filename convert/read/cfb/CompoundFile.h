// A reader of OLE2 compound files (the container of .xls workbooks, encrypted OOXML packages and
// other Office documents). It knows nothing about what the streams hold.
//
// Every sector number, chain and length is checked against the bytes that exist: a chain that
// leaves the file, loops, or is shorter than its stream's recorded size, and a directory tree that
// loops, make the constructor or readStream() throw ReadError.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cw::cfb {

enum class EntryType : uint8_t { Storage = 1, Stream = 2, Root = 5 };

struct Entry {
    std::string name;     // UTF-8
    std::string path;     // names from the root joined with "/", e.g. "_VBA_PROJECT_CUR/VBA/dir"
    EntryType type = EntryType::Stream;
    uint32_t start = 0;   // first sector (mini sector for small streams)
    uint64_t size = 0;    // bytes
    int32_t parent = -1;  // index into entries() of the storage holding it; -1 for the root
};

class CompoundFile {
public:
    // True when the bytes start with the compound file signature.
    static bool hasSignature(std::span<const uint8_t> bytes);

    // Parses the header, the allocation tables and the directory. The bytes must outlive the
    // object. Throws ReadError.
    explicit CompoundFile(std::span<const uint8_t> bytes);

    // Every storage and stream reachable from the root, in directory order (parents first).
    const std::vector<Entry>& entries() const { return m_entries; }

    // The stream or storage with this path below the root ("Workbook", "VBA/dir"), names compared
    // without regard to ASCII case as the format demands; nullptr when absent.
    const Entry* find(std::string_view path) const;

    // The stream's bytes. Throws ReadError when its chain is damaged; while salvaging, gives what
    // the chain holds before the damage.
    std::vector<uint8_t> readStream(const Entry& entry) const;

private:
    void readHeader();
    void readFat();
    void readDirectory();
    // Salvaging a file whose directory is lost: the workbook stream is found from its first record.
    bool findWorkbookStream();
    // Follows a chain in the big-sector table; throws on a loop or a sector outside the file.
    // At most maxSectors are followed.
    std::vector<uint32_t> chain(uint32_t start, const std::string& what, size_t maxSectors = SIZE_MAX) const;
    std::span<const uint8_t> sector(uint32_t id, const char* what) const;

    // Salvaging (Salvage.h): a chain that breaks ends there, and a lost allocation sector's
    // entries are taken to run on to the next sector, as writers lay streams out.
    bool brokenChain(const std::string& what, size_t held) const;

    std::span<const uint8_t> m_bytes;
    bool m_salvaging = false;
    uint32_t m_sectorSize = 512;
    uint32_t m_miniSectorSize = 64;
    uint32_t m_miniCutoff = 4096;
    uint16_t m_majorVersion = 3;
    uint32_t m_sectorCount = 0; // sectors present in the file (the last one may be cut short)
    uint32_t m_fatSectors = 0;
    uint32_t m_firstDirSector = 0;
    uint32_t m_firstMiniFatSector = 0;
    uint32_t m_miniFatSectors = 0;
    uint32_t m_firstDifatSector = 0;
    uint32_t m_difatSectors = 0;
    std::vector<uint32_t> m_fat;
    std::vector<uint32_t> m_miniFat;
    std::vector<uint32_t> m_miniStreamSectors; // the root entry's chain, holding the mini sectors
    uint64_t m_miniStreamSize = 0;
    std::vector<Entry> m_entries;
};

} // namespace cw::cfb
