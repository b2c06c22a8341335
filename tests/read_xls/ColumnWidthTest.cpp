// One workbook saved as .xlsx and, by LibreOffice, as .xls (default font Calibri 10): both
// formats give the same column widths, by the one rule every Excel format shares.
#include "convert/read/WorkbookReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace cw;

TEST(ColumnWidths, SameWorkbookSameWidthsInEveryFormat)
{
    const std::string dir = std::string(CW_SOURCE_DIR) + "/tests/read_xls/data/";
    const auto xlsx = readWorkbook(dir + "widths-calibri10.xlsx");
    const auto xls = readWorkbook(dir + "widths-calibri10.xls");
    ASSERT_EQ(xlsx->sheets.size(), 1u);
    ASSERT_EQ(xls->sheets.size(), 1u);
    const Sheet& a = xlsx->sheets[0];
    const Sheet& b = xls->sheets[0];
    ASSERT_EQ(a.columns.size(), 3u);
    ASSERT_GE(b.columns.size(), a.columns.size()); // LibreOffice adds one for the columns after
    for (size_t i = 0; i < a.columns.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.columns[i].first, a.columns[i].first);
        EXPECT_DOUBLE_EQ(b.columns[i].widthPt, a.columns[i].widthPt);
    }
    // 5.71 characters of a 7-pixel digit: 40 pixels, 30 points.
    EXPECT_DOUBLE_EQ(a.columns[0].widthPt, 30.0);
    EXPECT_DOUBLE_EQ(b.defaultColWidthPt, a.defaultColWidthPt);
}
