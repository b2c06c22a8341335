#include "convert/read/excel/PackageParts.h"
#include "convert/read/excel/SheetShape.h"
#include "convert/read/package/OpcPackage.h"
#include "convert/read/package/XmlStream.h"

#include <array>

namespace cw::excel {

namespace {

// Reads the colour scheme of a theme part (a:theme/a:themeElements/a:clrScheme).
class ThemeHandler final : public xml::Handler {
public:
    explicit ThemeHandler(ThemeColors& colors) : m_colors(colors) {}

    xml::Want startElement(const xml::StartTag& tag) override
    {
        if (tag.ns != xml::Ns::Drawing)
            return xml::Want::Skip;
        if (m_done)
            return xml::Want::Skip;
        if (tag.local == "clrScheme") {
            m_inScheme = true;
            return xml::Want::Children;
        }
        if (!m_inScheme)
            return xml::Want::Children;
        if (m_slot < 0) {
            m_slot = slotOf(tag.local);
            return xml::Want::Children;
        }
        if (tag.local == "srgbClr") {
            set(tag.attr("val"));
        } else if (tag.local == "sysClr") {
            set(tag.attr("lastClr"));
        }
        return xml::Want::Skip;
    }

    void endElement(const xml::EndTag& tag) override
    {
        if (tag.ns != xml::Ns::Drawing || !m_inScheme)
            return;
        if (tag.local == "clrScheme") {
            m_inScheme = false;
            m_done = true;
        } else if (slotOf(tag.local) == m_slot) {
            m_slot = -1;
        }
    }

private:
    static int slotOf(std::string_view name)
    {
        // Workbooks index the scheme as lt1, dk1, lt2, dk2, then in listed order.
        static constexpr std::array<std::string_view, 12> kNames = {
            "lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6",
            "hlink", "folHlink"};
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (kNames[i] == name)
                return static_cast<int>(i);
        }
        return 100; // an element of the scheme that is not a slot: ignored
    }

    void set(std::optional<std::string_view> value)
    {
        uint32_t rgb = 0;
        if (value && m_slot >= 0 && m_slot < 12 && parseHexColor(*value, rgb))
            m_colors.rgb[static_cast<size_t>(m_slot)] = rgb;
    }

    ThemeColors& m_colors;
    bool m_inScheme = false;
    bool m_done = false;
    int m_slot = -1;
};

} // namespace

void applyWorkbookSettings(const WorkbookSettings& settings, Workbook& book)
{
    book.date1904 = settings.date1904;
    book.protection = settings.protection;
    if (settings.protection.saltedHash)
        noteSaltedHash(book.notes, {});
}

std::string internalPart(const Relationship* relationship)
{
    return relationship && !relationship->external ? relationship->part : std::string();
}

bool addListedSheet(const std::string& name, SheetVisibility visibility, const Relationship* relationship,
                    Workbook& book)
{
    if (relationship) {
        const std::string_view kind = relationshipKind(relationship->type);
        if (kind != "worksheet" && kind != "xlMacrosheet" && kind != "xlIntlMacrosheet")
            return false;
    }
    Sheet sheet;
    sheet.name = name;
    sheet.visibility = visibility;
    if (relationship && relationshipKind(relationship->type) != "worksheet")
        sheet.kind = SheetKind::MacroSheet;
    book.sheets.push_back(std::move(sheet));
    return true;
}

ThemeColors readTheme(OpcPackage& package, const std::string& part)
{
    ThemeColors colors;
    auto stream = package.zip().open(part);
    ThemeHandler handler(colors);
    xml::parsePart(*stream, handler);
    return colors;
}

} // namespace cw::excel
