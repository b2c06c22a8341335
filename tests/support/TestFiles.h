// Where tests find their inputs and put their outputs.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>

namespace cw::test {

// The shared folder beside the project (with corpus/), or "" when it is absent.
QString sharedDir();
// A corpus workbook's path, or "" when the corpus is absent.
QString corpusFile(const QString& name);
// Every corpus file whose name ends in one of the suffixes (case-insensitive), sorted; the
// manifest's columns tell which are damaged on purpose.
QStringList corpusFiles(const QStringList& suffixes);
// The manifest's "malformed" column for a corpus file ("" for a good one).
QString corpusMalformed(const QString& name);
// The folder of the built programs (calderwick, calderwick-convert).
QString binDir();
// Files kept with the tests (tests/data).
QString testDataFile(const QString& name);

// A corpus file where a comparison with LibreOffice is known to differ: at most how many cells,
// and why.
struct KnownDifference {
    const char* file;
    size_t cells;
    const char* reason;
};

} // namespace cw::test

// Skips the test when the shared corpus is not there.
#define CW_REQUIRE_CORPUS()                                                                                      \
    do {                                                                                                         \
        if (cw::test::sharedDir().isEmpty())                                                                     \
            GTEST_SKIP() << "the shared corpus is absent";                                                       \
    } while (0)
