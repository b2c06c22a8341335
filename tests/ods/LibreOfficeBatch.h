// A suite whose tests read what LibreOffice made of one batch of our files, converted once for the
// whole suite: the suite's SetUpTestSuite fills s_dir and sets s_converted.
#pragma once

#include "tests/support/LibreOffice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cw::test {

template <class Suite, class Base = ::testing::Test>
class LibreOfficeBatch : public Base {
protected:
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        if (!libreOfficeAvailable())
            GTEST_SKIP() << "LibreOffice is not installed";
        ASSERT_TRUE(s_converted) << "LibreOffice failed to convert the batch";
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline bool s_converted = false;
};

} // namespace cw::test
