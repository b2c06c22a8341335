// The machine's limit for converting one workbook: the time to inflate the input's compressed
// parts plus the time to deflate the output's parts at the writer's compression level. Nothing a
// converter does can be faster than that on one core.
//
// usage: zip_limit INPUT OUTPUT.ods LEVEL
// Prints "<inflate-seconds> <deflate-seconds>". An input that is no zip (a legacy .xls) inflates in 0.
#include <libdeflate.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::vector<unsigned char> raw; // as stored
    std::vector<unsigned char> data; // inflated
    int method = 0;
};

bool readEntries(const char* path, std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
    if (!archive)
        return false;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            continue;
        Entry e;
        e.method = st.comp_method;
        e.raw.resize(st.comp_size);
        e.data.resize(st.size);
        if (zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED)) {
            zip_fread(f, e.raw.data(), e.raw.size());
            zip_fclose(f);
        }
        if (zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
            zip_fread(f, e.data.data(), e.data.size());
            zip_fclose(f);
        }
        entries.push_back(std::move(e));
    }
    zip_close(archive);
    return true;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: zip_limit INPUT OUTPUT.ods LEVEL\n", stderr);
        return 2;
    }
    const int level = std::atoi(argv[3]);
    std::vector<Entry> input, output;
    readEntries(argv[1], input); // a legacy .xls is no zip: nothing to inflate
    if (!readEntries(argv[2], output)) {
        std::fprintf(stderr, "zip_limit: cannot read %s\n", argv[2]);
        return 1;
    }

    // Best of three runs of each, to keep the figure a property of the machine.
    double inflateBest = 1e9, deflateBest = 1e9;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::vector<unsigned char> scratch;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Entry& e : input) {
            if (e.method != ZIP_CM_DEFLATE)
                continue;
            scratch.resize(e.data.size());
            size_t got = 0;
            libdeflate_deflate_decompress(d, e.raw.data(), e.raw.size(), scratch.data(), scratch.size(), &got);
        }
        inflateBest = std::min(inflateBest, seconds(t0));
        t0 = std::chrono::steady_clock::now();
        for (const Entry& e : output) {
            if (e.method != ZIP_CM_DEFLATE)
                continue;
            scratch.resize(libdeflate_deflate_compress_bound(c, e.data.size()));
            libdeflate_deflate_compress(c, e.data.data(), e.data.size(), scratch.data(), scratch.size());
        }
        deflateBest = std::min(deflateBest, seconds(t0));
    }
    libdeflate_free_compressor(c);
    libdeflate_free_decompressor(d);
    std::printf("%.4f %.4f\n", inflateBest, deflateBest);
    return 0;
}
