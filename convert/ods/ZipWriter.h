// Writes a zip container (the package format of OpenDocument files) to an open file: stored and
// deflated entries, and entries streamed in chunks through the deflater so that a large part never
// has to be held in memory. Timestamps are fixed (1980-01-01 00:00), so the same document always
// gives the same bytes.
//
// Compression, at level 1 (kCompressionLevel), by libdeflate: parts that arrive whole, and a
// streamed part that fits in one job (a writer chunk, 256 KiB), are compressed in one piece;
// longer streams are cut into jobs that worker threads compress side by side while the caller
// produces the next chunks (the caller compresses too whenever it is ahead), joined into one
// deflate stream (continueDeflateStream). The bytes never depend on how the threads were scheduled.
//
// The container stays within the classic zip limits (4 GiB per entry and for the whole file);
// past them the writer stops with a WriteError instead of writing a file a reader cannot open.
#pragma once

#include "convert/ods/XmlWriter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cw {

class DeflateStream;

class ZipWriter {
public:
    // The file must be open for writing (binary) and stay open until finish() returns.
    explicit ZipWriter(std::FILE* file);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void addStored(std::string_view name, std::string_view data);
    void addDeflated(std::string_view name, std::string_view data);

    // Starts a streamed, deflated entry and returns the sink that takes its chunks; endStream()
    // takes the last chunk and completes the entry. With threaded, chunks are deflated on worker
    // threads while the caller goes on.
    ChunkSink& beginStream(std::string_view name, bool threaded = true);
    void endStream(std::string& lastChunk);

    // Writes the central directory. Nothing may be added afterwards.
    void finish();

    // Bytes written so far.
    uint64_t offset() const { return m_offset; }

    // Low-level output, also used by the deflater.
    void writeBytes(const void* data, size_t size);

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t size = 0;
        uint64_t headerOffset = 0;
        uint16_t method = 0;
    };
    void writeLocalHeader(Entry& entry);
    void patchLocalHeader(const Entry& entry);
    void checkLimits(const Entry& entry) const;

    std::FILE* m_file;
    uint64_t m_offset = 0;
    std::vector<Entry> m_entries;
    std::unique_ptr<DeflateStream> m_stream;
};

// A description of an I/O failure for the user ("the disk is full", ...).
std::string describeIoError(int error);

} // namespace cw
