// Joining separately compressed deflate streams into one, as the writer does for long parts.
#include "convert/ods/DeflateJoin.h"

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace cw;

namespace {

std::string libdeflateCompress(const std::string& data, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

std::string zlibCompress(const std::string& data, int level, int strategy)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Inflates a raw deflate stream that must end exactly at the end of its bytes.
std::string inflateAll(const std::string& compressed, size_t expected)
{
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out(expected + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

std::string sheetLikeXml(size_t size)
{
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size) {
        text += "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(random() % 100000)
                + "\"/>";
        if (random() % 8 == 0)
            text += "</table:table-row><table:table-row>";
    }
    text.resize(size);
    return text;
}

std::string randomBytes(size_t size)
{
    std::mt19937 random(11);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

} // namespace

TEST(DeflateJoin, PiecesCompressedApartInflateAsOneStream)
{
    // Dynamic, fixed and stored blocks, single and many blocks per piece, empty pieces, and
    // ends at every bit offset the pieces happen to give.
    const std::string xml = sheetLikeXml(3 << 20);
    const std::string noise = randomBytes(400000);
    struct Case {
        const char* name;
        std::string data;
        size_t pieceSize;
    };
    const std::vector<Case> cases = {
        {"xml in 1 MiB pieces", xml, 1 << 20},
        {"xml in small pieces", xml.substr(0, 200000), 997},
        {"incompressible", noise, 150000},
        {"mixed", noise.substr(0, 70000) + xml.substr(0, 500000) + noise.substr(0, 3000), 64 * 1024},
        {"single bytes", "abcdefghij", 1},
        {"empty", "", 1},
    };
    const auto compressors = {
        +[](const std::string& d) { return libdeflateCompress(d, 1); },
        +[](const std::string& d) { return libdeflateCompress(d, 12); },
        +[](const std::string& d) { return zlibCompress(d, 6, Z_FIXED); },
        +[](const std::string& d) { return zlibCompress(d, 0, Z_DEFAULT_STRATEGY); },
    };
    int compressorIndex = 0;
    for (const auto compress : compressors) {
        for (const Case& c : cases) {
            std::vector<std::string> pieces;
            for (size_t at = 0; at < c.data.size(); at += c.pieceSize)
                pieces.push_back(c.data.substr(at, c.pieceSize));
            pieces.emplace_back(); // an empty last piece, as a stream may end
            std::string joined;
            for (size_t i = 0; i < pieces.size(); ++i) {
                std::string compressed = compress(pieces[i]);
                if (i + 1 < pieces.size()) {
                    ASSERT_TRUE(continueDeflateStream(compressed)) << c.name << ", compressor " << compressorIndex;
                }
                joined += compressed;
            }
            EXPECT_EQ(inflateAll(joined, c.data.size()), c.data) << c.name << ", compressor " << compressorIndex;
        }
        ++compressorIndex;
    }
}

TEST(DeflateJoin, LeavesWhatIsNoCompleteStreamAlone)
{
    const std::string good = libdeflateCompress(sheetLikeXml(100000), 1);
    std::string trailing = good + "x";
    std::string cut = good.substr(0, good.size() / 2);
    std::string reserved = "\x07"; // a final block of the reserved type
    std::string damaged = good;
    damaged[damaged.size() / 2] = static_cast<char>(~damaged[damaged.size() / 2]);
    for (std::string* bad : {&trailing, &cut, &reserved}) {
        const std::string before = *bad;
        EXPECT_FALSE(continueDeflateStream(*bad));
        EXPECT_EQ(*bad, before);
    }
    // Flipped bits mostly still decode to some stream; whatever the answer, no hang or overrun.
    const std::string before = damaged;
    if (!continueDeflateStream(damaged)) {
        EXPECT_EQ(damaged, before);
    }
}
