#include "convert/ods/SheetOutline.h"

#include "core/base/Crypto.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace cw {

namespace {

// Groups from positions and levels given in ascending order: for each level, the maximal runs of
// adjacent positions at that level or deeper. summaryAfter: the summary row (column) follows its
// group; its collapsed flag folds the group.
template <class Infos, class Span>
std::vector<OutlineGroup> groupsOf(const Infos& infos, Span span, bool summaryAfter, uint32_t limit)
{
    std::vector<OutlineGroup> out;
    // The collapsed flags by position, to look up a group's summary line.
    std::vector<std::pair<uint32_t, uint32_t>> collapsed; // [first, last] of flagged entries
    std::array<OutlineGroup, kMaxOutlineLevel + 1> open{};
    uint8_t depth = 0;
    uint32_t prevLast = 0;
    bool any = false;
    const auto closeTo = [&](uint8_t level) {
        while (depth > level) {
            out.push_back(open[depth]);
            --depth;
        }
    };
    for (const auto& info : infos) {
        const auto [first, last] = span(info);
        if (first >= limit)
            break;
        if (info.collapsed)
            collapsed.emplace_back(first, last);
        const uint8_t level = std::min(info.outlineLevel, kMaxOutlineLevel);
        if (any && first != prevLast + 1)
            closeTo(0);
        closeTo(level);
        while (depth < level) {
            ++depth;
            open[depth] = OutlineGroup{first, last, depth, false};
        }
        for (uint8_t d = 1; d <= depth; ++d)
            open[d].last = last;
        prevLast = last;
        any = true;
    }
    closeTo(0);
    for (OutlineGroup& g : out) {
        const uint32_t summary = summaryAfter ? g.last + 1 : (g.first == 0 ? kMaxRows : g.first - 1);
        for (const auto& [a, b] : collapsed)
            g.collapsed = g.collapsed || (summary >= a && summary <= b);
    }
    std::sort(out.begin(), out.end(), [](const OutlineGroup& a, const OutlineGroup& b) {
        return a.first != b.first ? a.first < b.first : a.level < b.level;
    });
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "$A" or "$12" (the dollar optional): a column letter run or a row number, 0-based.
bool parseLine(std::string_view text, bool& isRow, uint32_t& value)
{
    if (!text.empty() && text.front() == '$')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    uint64_t v = 0;
    if (text.front() >= '0' && text.front() <= '9') {
        for (const char c : text) {
            if (c < '0' || c > '9' || (v = v * 10 + static_cast<uint64_t>(c - '0')) > kMaxRows)
                return false;
        }
        isRow = true;
        value = static_cast<uint32_t>(v - 1);
        return v >= 1;
    }
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z' || (v = v * 26 + static_cast<uint64_t>(c - 'A' + 1)) > kMaxColumns)
            return false;
    }
    isRow = false;
    value = static_cast<uint32_t>(v - 1);
    return true;
}

// One area of a print-title list ("Sheet1!$1:$2", "'A b'!$A:$C"): its band of rows or columns.
void readTitleArea(std::string_view area, PrintTitles& titles)
{
    const size_t bang = area.rfind('!');
    if (bang != std::string_view::npos)
        area.remove_prefix(bang + 1);
    const size_t colon = area.find(':');
    if (colon == std::string_view::npos)
        return;
    bool rowA = false, rowB = false;
    uint32_t a = 0, b = 0;
    if (!parseLine(area.substr(0, colon), rowA, a) || !parseLine(area.substr(colon + 1), rowB, b) || rowA != rowB) {
        // The binary formats give whole rows and columns as areas over the old grid: A1:IV2, A1:A65536.
        CellRange r;
        if (!parseRangeName(area, r))
            return;
        if (r.firstCol == 0 && r.lastCol >= 255) {
            rowA = true;
            a = r.firstRow;
            b = r.lastRow;
        } else if (r.firstRow == 0 && r.lastRow >= 65535) {
            rowA = false;
            a = r.firstCol;
            b = r.lastCol;
        } else {
            return;
        }
    }
    PrintTitleBand& band = rowA ? titles.rows : titles.columns;
    band.first = std::min(a, b);
    band.last = std::max(a, b);
}

// Whether the band lies within the groups' nesting: no group starts inside it after its first
// line, and none ends inside it before its last.
bool nestsWithGroups(const PrintTitleBand& band, const std::vector<OutlineGroup>& groups)
{
    for (const OutlineGroup& g : groups) {
        if ((g.first > band.first && g.first <= band.last) || (g.last >= band.first && g.last < band.last))
            return false;
    }
    return true;
}

} // namespace

std::vector<OutlineGroup> rowGroups(const Sheet& sheet)
{
    bool any = false;
    for (const RowInfo& r : sheet.rows)
        any = any || r.outlineLevel;
    if (!any)
        return {};
    return groupsOf(sheet.rows, [](const RowInfo& r) { return std::pair(r.row, r.row); }, sheet.page.summaryBelow,
                    kMaxRows);
}

std::vector<OutlineGroup> columnGroups(const Sheet& sheet)
{
    bool any = false;
    for (const ColumnInfo& c : sheet.columns)
        any = any || c.outlineLevel;
    if (!any)
        return {};
    return groupsOf(
        sheet.columns, [](const ColumnInfo& c) { return std::pair(c.first, std::min(c.last, kMaxColumns - 1)); },
        sheet.page.summaryRight, kMaxColumns);
}

PrintTitles printTitles(const Workbook& book, uint32_t sheet)
{
    PrintTitles titles;
    for (const DefinedName& n : book.names) {
        if (n.sheet != static_cast<int32_t>(sheet) || !equalsIgnoringCase(n.name, "_xlnm.Print_Titles"))
            continue;
        // Areas apart by commas outside quoted sheet names.
        const std::string_view f = n.formula;
        bool quoted = false;
        size_t start = 0;
        for (size_t i = 0; i <= f.size(); ++i) {
            if (i < f.size() && f[i] == '\'')
                quoted = !quoted;
            else if (i == f.size() || (f[i] == ',' && !quoted)) {
                readTitleArea(f.substr(start, i - start), titles);
                start = i + 1;
            }
        }
        break;
    }
    if (titles.rows.any() && !nestsWithGroups(titles.rows, rowGroups(book.sheets[sheet])))
        titles.rows = {};
    if (titles.columns.any() && !nestsWithGroups(titles.columns, columnGroups(book.sheets[sheet])))
        titles.columns = {};
    return titles;
}

ShapeNesting::ShapeNesting(XmlWriter& xml, std::vector<OutlineGroup> groups, PrintTitleBand titles,
                           std::string_view element)
    : m_x(xml), m_groups(std::move(groups)), m_titles(titles), m_element(element)
{
}

void ShapeNesting::step(uint32_t p)
{
    if (m_titlesOpen && m_titles.last < p) {
        m_x.raw(m_element == "row" ? "</table:table-header-rows>" : "</table:table-header-columns>");
        m_titlesOpen = false;
    }
    while (!m_openEnds.empty() && m_openEnds.back() < p) {
        m_x.raw(m_element == "row" ? "</table:table-row-group>" : "</table:table-column-group>");
        m_openEnds.pop_back();
    }
    while (m_groupNext < m_groups.size() && m_groups[m_groupNext].first <= p) {
        const OutlineGroup& g = m_groups[m_groupNext++];
        if (g.last < p)
            continue; // a walk that skipped it: nothing of it is written
        m_x.raw(m_element == "row" ? "<table:table-row-group" : "<table:table-column-group");
        if (g.collapsed)
            m_x.raw(" table:display=\"false\"");
        m_x.rawChar('>');
        m_openEnds.push_back(g.last);
    }
    if (m_titles.any() && !m_titlesOpen && m_titles.first <= p && p <= m_titles.last) {
        m_x.raw(m_element == "row" ? "<table:table-header-rows>" : "<table:table-header-columns>");
        m_titlesOpen = true;
    }
    recompute(p);
}

void ShapeNesting::recompute(uint32_t p)
{
    uint32_t next = std::numeric_limits<uint32_t>::max();
    if (m_groupNext < m_groups.size())
        next = std::min(next, m_groups[m_groupNext].first);
    if (!m_openEnds.empty())
        next = std::min(next, m_openEnds.back() + 1);
    if (m_titles.any()) {
        if (m_titles.first > p)
            next = std::min(next, m_titles.first);
        else if (m_titlesOpen)
            next = std::min(next, m_titles.last + 1);
    }
    m_next = std::max(next, p + 1);
    if (next == std::numeric_limits<uint32_t>::max())
        m_next = next;
}

void ShapeNesting::finish()
{
    if (m_titlesOpen)
        m_x.raw(m_element == "row" ? "</table:table-header-rows>" : "</table:table-header-columns>");
    m_titlesOpen = false;
    for (; !m_openEnds.empty(); m_openEnds.pop_back())
        m_x.raw(m_element == "row" ? "</table:table-row-group>" : "</table:table-column-group>");
}

namespace {

constexpr std::string_view kLegacyHashUri = "http://docs.oasis-open.org/office/ns/table/legacy-hash-excel";
constexpr std::string_view kSha1Uri = "http://www.w3.org/2000/09/xmldsig#sha1";

// The key LibreOffice keeps for Excel's legacy password hash: the SHA-1 of the hash's two bytes,
// high byte first, in base64.
std::string legacyKey(uint16_t hash)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash & 0xFF)};
    try {
        return base64Encode(Hasher(HashKind::Sha1)({bytes}));
    } catch (const std::runtime_error&) {
        return {};
    }
}

void writeKey(XmlWriter& xml, uint16_t hash)
{
    if (!hash)
        return;
    const std::string key = legacyKey(hash);
    if (key.empty())
        return;
    xml.attr("table:protection-key", key);
    xml.attr("table:protection-key-digest-algorithm", kLegacyHashUri);
    xml.attr("loext:protection-key-digest-algorithm-2", kSha1Uri);
}

} // namespace

void writeTableProtectionAttributes(XmlWriter& xml, const SheetProtection& p)
{
    if (!p.on)
        return;
    xml.attr("table:protected", "true");
    writeKey(xml, p.legacyHash);
}

void writeTableProtectionSettings(XmlWriter& xml, const SheetProtection& p)
{
    if (!p.on)
        return;
    xml.start("loext:table-protection");
    const auto flag = [&](std::string_view name, bool allowed) {
        if (allowed)
            xml.attr(name, "true");
    };
    flag("loext:select-protected-cells", p.selectLocked);
    flag("loext:select-unprotected-cells", p.selectUnlocked);
    flag("loext:insert-columns", p.insertColumns);
    flag("loext:insert-rows", p.insertRows);
    flag("loext:delete-columns", p.deleteColumns);
    flag("loext:delete-rows", p.deleteRows);
    xml.end();
}

void writeStructureProtection(XmlWriter& xml, const WorkbookProtection& p)
{
    if (!p.structure)
        return;
    xml.attr("table:structure-protected", "true");
    writeKey(xml, p.legacyHash);
}

} // namespace cw
