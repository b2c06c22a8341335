#include "convert/read/excel/CellFormats.h"

#include "convert/model/NumberFormat.h"

namespace cw::excel {

std::string_view numberFormatCode(uint32_t id, const FormatCodes& own, bool builtins)
{
    if (const auto it = own.find(id); it != own.end())
        return it->second;
    return builtins ? builtinNumberFormat(id) : std::string_view();
}

uint32_t NumberFormatTable::indexOf(uint32_t id, std::vector<std::string>& list, const FormatCodes& own, bool builtins)
{
    if (const auto known = m_byId.find(id); known != m_byId.end())
        return known->second;
    const std::string_view code = numberFormatCode(id, own, builtins);
    const uint32_t index = code.empty() ? 0 : indexOfCode(code, list);
    m_byId.emplace(id, index);
    return index;
}

uint32_t NumberFormatTable::indexOfCode(std::string_view code, std::vector<std::string>& list)
{
    if (list.size() < m_listSeen) { // the list was replaced by a shorter one
        m_byCode.clear();
        m_listSeen = 0;
    }
    for (; m_listSeen < list.size(); ++m_listSeen)
        m_byCode.emplace(list[m_listSeen], static_cast<uint32_t>(m_listSeen));
    const auto [it, added] = m_byCode.emplace(std::string(code), static_cast<uint32_t>(list.size()));
    if (added) {
        list.push_back(it->first);
        ++m_listSeen;
    }
    return it->second;
}

void NumberFormatTable::clear()
{
    m_byId.clear();
    m_byCode.clear();
    m_listSeen = 0;
}

namespace {

void resolveCellFormats(Styles& styles, const FormatCodes& formatCodes, const std::vector<RawXf>& xfs)
{
    styles.numberFormats.assign(1, "General");
    if (const auto it = formatCodes.find(0); it != formatCodes.end())
        styles.numberFormats[0] = it->second;
    if (xfs.empty())
        return;
    NumberFormatTable table;
    styles.cellStyles.clear();
    for (const RawXf& x : xfs) {
        CellStyle s = x.style;
        s.font = indexOrFirst(x.style.font, styles.fonts.size());
        s.fill = indexOrFirst(x.style.fill, styles.fills.size());
        s.border = indexOrFirst(x.style.border, styles.borders.size());
        s.numFmt = table.indexOf(x.numFmtId, styles.numberFormats, formatCodes);
        styles.cellStyles.push_back(s);
    }
}

} // namespace

StylesInfo placeStyles(StyleLists& lists, Styles& styles)
{
    if (!lists.fonts.empty())
        styles.fonts = std::move(lists.fonts);
    if (!lists.fills.empty())
        styles.fills = std::move(lists.fills);
    if (!lists.borders.empty())
        styles.borders = std::move(lists.borders);
    resolveCellFormats(styles, lists.formatCodes, lists.xfs);
    const uint32_t normal = lists.styleXfs.empty() ? 0 : indexOrFirst(lists.styleXfs.front().style.font, styles.fonts.size());
    StylesInfo info;
    info.defaultFontName = styles.fonts[normal].name;
    info.defaultFontSize = styles.fonts[normal].sizePt;
    return info;
}

} // namespace cw::excel
