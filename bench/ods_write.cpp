// Writing speed of the .ods writer against compression alone: builds a million-cell document
// (numbers, dates, texts), times writeOds, then times generating its content.xml alone and
// deflating that XML alone at the writer's level with zlib (streaming, as the writer does) and with
// libdeflate (whole buffer). Prints the medians and the ratio write / deflate.
//   ods_write [rows] [runs]   (default 100000 rows of 10 cells, 5 runs)
#include "convert/ods/OdsContent.h"
#include "convert/ods/OdsWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace cw;

namespace {

// Runs f once and returns its wall time in seconds on the steady clock.
double seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts a copy and takes the middle element; for 5 runs that is index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts each chunk's size and then empties the chunk, so the generation timing includes no
// growing buffer.
struct NullSink final : ChunkSink {
    void takeChunk(std::string& chunk) override
    {
        bytes += chunk.size();
        chunk.clear();
    }
    size_t bytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument reads as 0 through atoi.
    const uint32_t rows = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    auto book = std::make_shared<Workbook>();
    book->sheets.emplace_back();
    Sheet& sheet = book->sheets.back();
    sheet.name = "Data";
    book->styles.numberFormats.push_back("yyyy-mm-dd");
    CellStyle date;
    date.numFmt = 1;
    book->styles.cellStyles.push_back(date);
    sheet.cells.reserve(static_cast<size_t>(rows) * 10);
    // Column 0 holds the text "Item r", column 1 holds numbers from 40000 to 44999 with style 1,
    // and the other columns hold (r % 1000) * 1.25 + c. For example, row 3, column 4 is 3.75 + 4 =
    // 7.75.
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint16_t c = 0; c < 10; ++c) {
            Cell cell;
            cell.row = r;
            cell.col = c;
            if (c == 0) {
                cell.type = CellType::Text;
                cell.text = book->strings.add("Item " + std::to_string(r));
            } else if (c == 1) {
                cell.type = CellType::Number;
                cell.number = 40000 + r % 5000;
                cell.style = 1;
            } else {
                cell.type = CellType::Number;
                cell.number = (r % 1000) * 1.25 + c;
            }
            sheet.cells.push_back(cell);
        }
    }
    OdsDocument doc;
    doc.sheets.push_back({"Data", book, 0});
    const std::string path = (std::filesystem::temp_directory_path() / "cw-ods-write-bench.ods").string();

    std::vector<double> write, generate, zlibTimes, libdeflateTimes;
    std::string xml;
    // Each run times the full write, XML generation alone, zlib deflate and libdeflate deflate.
    for (int i = 0; i < runs; ++i) {
        write.push_back(seconds([&] { writeOds(doc, path); }));
        NullSink null;
        generate.push_back(seconds([&] {
            OdsContent content(doc);
            content.prepare();
            XmlWriter w(null);
            ContentProblems problems;
            content.write(w, problems);
            w.flush();
        }));
        // The XML is built into a string only on the first run and reused by both deflate timings.
        if (xml.empty()) {
            StringSink sink;
            OdsContent content(doc);
            content.prepare();
            XmlWriter w(sink);
            ContentProblems problems;
            content.write(w, problems);
            w.flush();
            xml = std::move(sink.text);
        }
        zlibTimes.push_back(seconds([&] {
            z_stream z{};
            // Level 1 with windowBits -15 produces raw deflate without a zlib header or trailer.
            deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            std::vector<unsigned char> out(256 * 1024);
            size_t at = 0;
            // Input is fed in 256 KiB slices, and the last slice is marked Z_FINISH. The inner
            // loop drains the output while it fills the whole buffer; the output is overwritten
            // each time because only the time matters.
            while (at < xml.size()) {
                const size_t n = std::min<size_t>(256 * 1024, xml.size() - at);
                z.next_in = reinterpret_cast<Bytef*>(xml.data() + at);
                z.avail_in = static_cast<uInt>(n);
                at += n;
                const int flush = at == xml.size() ? Z_FINISH : Z_NO_FLUSH;
                do {
                    z.next_out = out.data();
                    z.avail_out = static_cast<uInt>(out.size());
                    deflate(&z, flush);
                } while (z.avail_out == 0);
            }
            // The CRC-32 over the XML is counted in the zlib time, as the printed label says.
            deflateEnd(&z);
            (void)libdeflate_crc32(0, xml.data(), xml.size());
        }));
        libdeflateTimes.push_back(seconds([&] {
            // The compressor is allocated and freed inside the timed span, and the output is sized
            // by the compress bound so one call always fits.
            libdeflate_compressor* c = libdeflate_alloc_compressor(1);
            std::vector<char> out(libdeflate_deflate_compress_bound(c, xml.size()));
            libdeflate_deflate_compress(c, xml.data(), xml.size(), out.data(), out.size());
            libdeflate_free_compressor(c);
        }));
    }
    // With an error_code nothing throws; on failure, file_size gives static_cast<uintmax_t>(-1).
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
    // The ratio w / z shows how far writeOds is from compression alone.
    const double w = median(write), g = median(generate), z = median(zlibTimes), l = median(libdeflateTimes);
    std::printf("cells: %u, content.xml: %.1f MB, .ods: %.1f MB, runs: %d (medians)\n", rows * 10, xml.size() / 1e6,
                static_cast<double>(size) / 1e6, runs);
    std::printf("writeOds:                         %.3f s\n", w);
    std::printf("content.xml generation only:      %.3f s\n", g);
    std::printf("deflate only, zlib level 1 + crc:  %.3f s\n", z);
    std::printf("deflate only, libdeflate level 1: %.3f s\n", l);
    std::printf("ratio writeOds / zlib deflate:    %.2f\n", w / z);
    return 0;
}
