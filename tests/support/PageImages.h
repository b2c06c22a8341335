// Printed pages compared as images: LibreOffice prints two documents to PDF, pdftoppm renders
// each page grey, and the pages are compared band by band.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace cw::test {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// A binary PGM (P5) as pdftoppm -gray writes it; empty when it cannot be read.
Image readPgm(const QString& path);

// Renders every page of a PDF at 50 dpi as prefix-N.pgm; returns the pages' files in order.
QStringList renderPages(const QString& pdf, const QString& prefix);

// True when pdftoppm (poppler-utils) is installed.
bool pageRendererAvailable();

// How two pages compare. The pages are aligned at the top-left corner of their ink: the two
// conversions may use different paper and margins.
struct PageComparison {
    double lines = 0;      // share of the text lines (2-pixel bands with ink) found in one page only
    double widthRatio = 1; // width of our ink / width of theirs
    double inkRatio = 1;   // dark pixels of ours / dark pixels of theirs
};

// The dark pixels of a page.
long inkPixels(const Image& img);

// Compares our page with theirs, without the header and footer LibreOffice prints on its own.
PageComparison comparePages(Image ours, Image theirs);

} // namespace cw::test
