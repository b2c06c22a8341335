/*
 * Reads grey page images, renders PDFs into such images with the external pdftoppm tool, and
 * compares two pages. Pixels below 160 count as ink in every measure here. comparePages takes its
 * images by value and blanks a separate band near the top and bottom edge of each. It then finds
 * each page's ink box and compares the two boxes two rows at a time from their top edges, so
 * differing paper and margins do not matter. renderPages writes the files that readPgm reads, and
 * pageRendererAvailable tells whether it can run.
 */
#include "tests/support/PageImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>

namespace cw::test {

// A binary PGM (P5) as pdftoppm -gray writes it.
Image readPgm(const QString& path)
{
    Image img;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return img;
    const QByteArray data = f.readAll();
    int fields[3] = {0, 0, 0};
    int field = 0;
    // Index 2 is just past the two-byte magic number. The loop then reads width, height and
    // maximum grey value, skipping the whitespace before each.
    qsizetype i = 2;
    while (field < 3 && i < data.size()) {
        while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i])))
            ++i;
        int v = 0;
        while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i])))
            v = v * 10 + (data[i++] - '0');
        fields[field++] = v;
    }
    // A single whitespace byte separates the header from the pixels.
    ++i;
    img.width = fields[0];
    img.height = fields[1];
    // Too few bytes for width × height one-byte pixels gives an empty image rather than a partial
    // one.
    if (data.size() - i < static_cast<qsizetype>(img.width) * img.height)
        return Image{};
    img.pixels.assign(data.begin() + i, data.begin() + i + static_cast<qsizetype>(img.width) * img.height);
    return img;
}

namespace {

// The box around a page's ink (pixels darker than light grey).
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
Box inkBox(const Image& img)
{
    // The box starts inverted (x0 at the width, x1 at -1) so that the first ink pixel sets all
    // four edges. A page without ink keeps x1 at -1, which comparePages checks.
    Box b{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.pixels[static_cast<size_t>(y * img.width + x)] < 160) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// LibreOffice prints a header and a footer on pages of a workbook that has none (Excel prints
// none): a band of ink near the top or bottom edge, set off from the rest by white, is blanked.
void stripHeaderAndFooter(Image& img)
{
    if (img.width == 0)
        return;
    std::vector<bool> ink(static_cast<size_t>(img.height), false);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width && !ink[static_cast<size_t>(y)]; ++x)
            ink[static_cast<size_t>(y)] = img.pixels[static_cast<size_t>(y * img.width + x)] < 160;
    // For a height of 550, the band must start within the outer 55 rows and be followed by at
    // least 27 white rows.
    const int edge = img.height / 10, gap = img.height / 20;
    const auto blank = [&](int from, int to) {
        for (int y = from; y <= to; ++y)
            std::fill_n(img.pixels.begin() + static_cast<long>(y) * img.width, img.width, 255);
    };
    int top = 0;
    while (top < edge && !ink[static_cast<size_t>(top)])
        ++top;
    if (top < edge) {
        int end = top;
        while (end < img.height && ink[static_cast<size_t>(end)])
            ++end;
        int white = end;
        while (white < img.height && !ink[static_cast<size_t>(white)])
            ++white;
        // The band is blanked only when it ends inside the edge zone, the white after it is at
        // least gap rows, and ink follows further in. A page whose only ink lies near the top
        // keeps it.
        if (end < edge && white - end >= gap && white < img.height)
            blank(top, end);
    }
    int bottom = img.height - 1;
    while (bottom > img.height - edge && !ink[static_cast<size_t>(bottom)])
        --bottom;
    if (bottom > img.height - edge) {
        int start = bottom;
        while (start > 0 && ink[static_cast<size_t>(start)])
            --start;
        int white = start;
        while (white > 0 && !ink[static_cast<size_t>(white)])
            --white;
        // Mirrors the top case, counting inward from the bottom edge.
        if (start > img.height - edge && start - white >= gap && white > 0)
            blank(start, bottom);
    }
}

} // namespace

long inkPixels(const Image& img)
{
    return static_cast<long>(std::count_if(img.pixels.begin(), img.pixels.end(), [](unsigned char p) { return p < 160; }));
}

PageComparison comparePages(Image ours, Image theirs)
{
    stripHeaderAndFooter(ours);
    stripHeaderAndFooter(theirs);
    PageComparison c;
    const Box bo = inkBox(ours), bt = inkBox(theirs);
    // One blank page against one with ink counts as every line differing (1.0), and two blank
    // pages as none differing.
    if (bo.x1 < 0 || bt.x1 < 0) {
        c.lines = bo.x1 < 0 && bt.x1 < 0 ? 0.0 : 1.0;
        return c;
    }
    c.widthRatio = static_cast<double>(bo.x1 - bo.x0 + 1) / static_cast<double>(bt.x1 - bt.x0 + 1);
    const auto band = [](const Image& img, const Box& box, int k) {
        int dark = 0;
        // Band k covers rows y0 + 2k and y0 + 2k + 1 of that page's own box, clipped to the image.
        for (int y = box.y0 + 2 * k; y < std::min(box.y0 + 2 * k + 2, img.height); ++y)
            for (int x = box.x0; x <= box.x1; ++x)
                dark += img.pixels[static_cast<size_t>(y * img.width + x)] < 160 ? 1 : 0;
        return dark > 0;
    };
    // There are enough bands to cover the taller box: spans of 9 and 5 (y1 - y0) give (9 + 2) / 2
    // = 5 bands, or 10 rows.
    const int bands = (std::max(bo.y1 - bo.y0, bt.y1 - bt.y0) + 2) / 2;
    int either = 0, differ = 0;
    for (int k = 0; k < bands; ++k) {
        const bool a = band(ours, bo, k), b = band(theirs, bt, k);
        either += (a || b) ? 1 : 0;
        differ += a != b ? 1 : 0;
    }
    // Bands blank in both pages are left out of the share, so the white space between lines does
    // not lower it.
    c.lines = either == 0 ? 0.0 : static_cast<double>(differ) / either;
    c.inkRatio = static_cast<double>(inkPixels(ours)) / static_cast<double>(std::max<long>(1, inkPixels(theirs)));
    return c;
}

QStringList renderPages(const QString& pdf, const QString& prefix)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf, prefix});
    // Waits up to 120 seconds for pdftoppm. The result comes from whatever files exist afterwards.
    p.waitForFinished(120000);
    const QFileInfo info(prefix);
    QStringList out;
    // Lists every prefix-*.pgm in the prefix's folder, sorted by name.
    for (const QString& name : QDir(info.path()).entryList({info.fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name))
        out << info.path() + QLatin1Char('/') + name;
    return out;
}

bool pageRendererAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

} // namespace cw::test
