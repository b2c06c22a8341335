// Values centred across the selection become one-row merges over the empty cells that share the
// alignment, as LibreOffice shows them.
#include "convert/read/excel/CenterAcross.h"

#include <gtest/gtest.h>

using namespace cw;

namespace {

// One row of cells from a picture: 'V' a value centred across, 'e' an empty cell centred across,
// 'v' a plain value, '.' an empty plain cell, ' ' no cell at all.
Sheet row(const char* picture, Styles& styles)
{
    CellStyle across;
    across.hAlign = HAlign::CenterContinuous;
    styles.cellStyles = {CellStyle{}, across};
    Sheet sheet;
    for (uint16_t col = 0; picture[col]; ++col) {
        const char p = picture[col];
        if (p == ' ')
            continue;
        Cell c;
        c.row = 3;
        c.col = col;
        c.style = (p == 'V' || p == 'e') ? 1 : 0;
        c.type = (p == 'V' || p == 'v') ? CellType::Number : CellType::Empty;
        sheet.cells.push_back(c);
    }
    return sheet;
}

} // namespace

TEST(CenterAcross, MergesAValueWithTheEmptyCellsAfterIt)
{
    struct Case {
        const char* picture;
        std::vector<CellRange> merges;
    };
    const Case cases[] = {
        {"Vee.", {{3, 0, 3, 2}}},
        {"V", {}},
        {"V.e", {}},             // a plain cell ends the run
        {"Ve e", {{3, 0, 3, 1}}}, // so does a column without a cell
        {"VeVe", {{3, 0, 3, 1}, {3, 2, 3, 3}}},
        {"eVe", {{3, 1, 3, 2}}}, // only to the right of the value
        {"veV", {}},
    };
    for (const Case& c : cases) {
        Styles styles;
        Sheet sheet = row(c.picture, styles);
        excel::mergeCenteredAcross(sheet, styles);
        EXPECT_EQ(sheet.merges, c.merges) << c.picture;
    }
}

TEST(CenterAcross, LeavesCellsOfAMergeAlone)
{
    Styles styles;
    Sheet sheet = row("Veee", styles);
    sheet.merges.push_back({2, 2, 3, 3});
    excel::mergeCenteredAcross(sheet, styles);
    EXPECT_EQ(sheet.merges, (std::vector<CellRange>{{2, 2, 3, 3}}));
}
