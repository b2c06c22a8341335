// A sheet's shape and protection in .xlsb records: outline summary positions, sheet protection
// and manual page breaks; and the workbook's structure protection.
#include "convert/read/excel/SheetShape.h"
#include "convert/read/xlsb/XlsbParts.h"

#include <algorithm>
#include <utility>

namespace cw::xlsb {

namespace {

namespace sr {
constexpr uint16_t BeginRowBreaks = 392, EndRowBreaks = 393, BeginColumnBreaks = 394, EndColumnBreaks = 395,
                   Break = 396, BookProtection = 534, SheetProtection = 535, BookProtectionIso = 677,
                   SheetProtectionIso = 678;
} // namespace sr

// Excel keeps at most this many manual breaks a direction.
constexpr size_t kMaxBreaks = 1026;

} // namespace

bool SheetShapeRecords::handle(uint16_t type, Cursor& c)
{
    switch (type) {
    case sr::BeginRowBreaks: m_breaks = &m_sheet.page.rowBreaks; m_limit = kMaxRows; return true;
    case sr::BeginColumnBreaks: m_breaks = &m_sheet.page.columnBreaks; m_limit = kMaxColumns; return true;
    case sr::EndRowBreaks:
    case sr::EndColumnBreaks: m_breaks = nullptr; return true;
    case sr::Break: {
        const uint32_t at = c.u32();
        c.skip(8);
        const bool manual = c.u32() != 0;
        if (m_breaks && manual && at > 0 && at < m_limit && m_breaks->size() < kMaxBreaks)
            m_breaks->push_back(at);
        return true;
    }
    case sr::SheetProtectionIso:
        // The spin count and the flags the next record repeats, then the salted hash's size: a
        // password is set when there is one. The hash itself is never read.
        c.skip(4 + 16 * 4);
        m_saltedHash = c.u32() != 0;
        return true;
    case sr::SheetProtection: {
        SheetProtection& p = m_sheet.page.protection;
        const uint16_t hash = c.u16();
        const bool salted = std::exchange(m_saltedHash, false);
        if (c.u32() == 0)
            return true; // the sheet is not protected
        p.on = true;
        p.legacyHash = hash;
        p.saltedHash = salted && hash == 0;
        // Objects and scenarios say whether they are locked; the other flags whether the action is allowed.
        bool locked[15];
        for (int i = 0; i < 15; ++i) {
            const bool value = c.u32() != 0;
            locked[i] = i < 2 ? value : !value;
        }
        excel::applyProtectionFlags(p, locked);
        return true;
    }
    default:
        return false;
    }
}

void SheetShapeRecords::summaries(uint32_t wsPropFlags)
{
    m_sheet.page.summaryBelow = (wsPropFlags & 0x40) != 0;
    m_sheet.page.summaryRight = (wsPropFlags & 0x80) != 0;
}

void SheetShapeRecords::finish(std::vector<Note>& notes)
{
    for (std::vector<uint32_t>* breaks : {&m_sheet.page.rowBreaks, &m_sheet.page.columnBreaks}) {
        std::sort(breaks->begin(), breaks->end());
        breaks->erase(std::unique(breaks->begin(), breaks->end()), breaks->end());
    }
    excel::finishOutline(m_sheet, notes);
    if (m_sheet.page.protection.on && m_sheet.page.protection.saltedHash)
        excel::noteSaltedHash(notes, m_sheet.name);
}

bool readBookProtection(uint16_t type, Cursor& c, WorkbookProtection& protection)
{
    if (type == sr::BookProtectionIso) {
        // Two spin counts and the flags the next record repeats, then the size of the salted hash
        // that unlocks the structure. The hash itself is never read.
        c.skip(4 + 4 + 2);
        protection.saltedHash = c.u32() != 0;
        return true;
    }
    if (type != sr::BookProtection)
        return false;
    const uint16_t hash = c.u16();
    c.skip(2); // the revision password
    protection.structure = (c.u16() & 0x0001) != 0;
    protection.legacyHash = protection.structure ? hash : 0;
    protection.saltedHash = protection.structure && protection.saltedHash && hash == 0;
    return true;
}

} // namespace cw::xlsb
