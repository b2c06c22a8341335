// Protection records: a sheet's PROTECT, PASSWORD, OBJPROTECT, SCENPROTECT and the FEATHEADR
// that says what the protection allows; the workbook's structure protection in the globals.
#include "convert/read/excel/SheetShape.h"
#include "convert/read/xls/BookReader.h"

namespace cw::xls {

namespace {

namespace pt {
constexpr uint16_t Protect = 0x0012, Password = 0x0013, ObjProtect = 0x0063, ScenProtect = 0x00DD,
                   FeatHeader = 0x0867;
} // namespace pt

// FEATHEADR's shared feature type for sheet protection.
constexpr uint16_t kFeatureProtection = 0x0002;

} // namespace

bool BookReader::readSheetProtection(Sheet& sheet, Cursor& c, uint16_t type)
{
    SheetProtection& p = sheet.page.protection;
    switch (type) {
    case pt::Protect:
        p.on = c.u16() != 0;
        return true;
    case pt::Password:
        p.legacyHash = c.u16();
        return true;
    case pt::ObjProtect:
        p.editObjects = c.u16() == 0;
        return true;
    case pt::ScenProtect:
        p.editScenarios = c.u16() == 0;
        return true;
    case pt::FeatHeader: {
        if (m_biff < 8)
            return true;
        c.skip(12); // the future record header
        if (c.u16() != kFeatureProtection)
            return true;
        c.skip(1);
        const uint32_t size = c.u32();
        if (size == 0 || c.remaining() < 4)
            return true;
        // One bit per action, set: the action is allowed.
        const uint32_t allowed = c.u32();
        bool locked[15];
        for (int i = 0; i < 15; ++i)
            locked[i] = (allowed & (1u << i)) == 0;
        excel::applyProtectionFlags(p, locked);
        return true;
    }
    default:
        return false;
    }
}

bool BookReader::readBookProtection(Cursor& c, uint16_t type)
{
    switch (type) {
    case pt::Protect:
        m_book.protection.structure = c.u16() != 0;
        return true;
    case pt::Password:
        m_book.protection.legacyHash = c.u16();
        return true;
    default:
        return false;
    }
}

} // namespace cw::xls
