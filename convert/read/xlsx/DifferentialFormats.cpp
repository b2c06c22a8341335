#include "convert/read/xlsx/DifferentialFormats.h"

#include "convert/read/excel/Fills.h"
#include "convert/read/excel/XmlValues.h"

namespace cw::xlsx {

using excel::parseBool;
using excel::parseColorSpec;

xml::Want DifferentialFormatsReader::start(const xml::StartTag& tag)
{
    if (tag.ns != xml::Ns::Spreadsheet)
        return xml::Want::Skip;
    const std::string_view l = tag.local;
    if (tag.depth == 3) {
        if (l != "dxf")
            return xml::Want::Skip;
        m_raw.emplace_back();
        return xml::Want::Children;
    }
    if (m_raw.empty())
        return xml::Want::Skip;
    excel::RawDifferentialFormat& raw = m_raw.back();
    DifferentialFormat& f = raw.format;
    if (tag.depth == 4) {
        m_side = -1;
        if (l == "font" || l == "fill" || l == "border" || l == "patternFill")
            return xml::Want::Children;
        if (l == "numFmt")
            f.numberFormat = std::string(tag.attr("formatCode").value_or(""));
        return xml::Want::Skip;
    }
    const auto flag = [&](std::optional<bool>& out) { out = parseBool(tag.attr("val").value_or("1"), true); };
    if (l == "b") {
        flag(f.bold);
    } else if (l == "i") {
        flag(f.italic);
    } else if (l == "strike") {
        flag(f.strike);
    } else if (l == "u") {
        const std::string_view u = tag.attr("val").value_or("single");
        f.underline = u == "none" ? Underline::None : u == "double" ? Underline::Double : Underline::Single;
    } else if (l == "color" && m_side < 0) {
        raw.font = parseColorSpec(tag);
    } else if (l == "patternFill") {
        const std::string_view type = tag.attr("patternType").value_or("solid");
        raw.pattern = type != "solid" && type != "none";
        return xml::Want::Children;
    } else if (l == "fgColor") {
        raw.fg = parseColorSpec(tag);
    } else if (l == "bgColor") {
        raw.bg = parseColorSpec(tag);
    } else if (l == "left" || l == "right" || l == "top" || l == "bottom") {
        m_side = l == "left" ? 0 : l == "right" ? 1 : l == "top" ? 2 : 3;
        std::optional<BorderLine>* lines[] = {&f.left, &f.right, &f.top, &f.bottom};
        *lines[m_side] = BorderLine{excel::borderStyle(tag.attr("style").value_or("none")), {}};
        return xml::Want::Children;
    } else if (l == "color" && m_side >= 0) {
        raw.borders[static_cast<size_t>(m_side)] = parseColorSpec(tag);
    }
    return xml::Want::Skip;
}

std::vector<DifferentialFormat> DifferentialFormatsReader::finish(const ColorResolver& colors) const
{
    std::vector<DifferentialFormat> out;
    out.reserve(m_raw.size());
    for (const excel::RawDifferentialFormat& raw : m_raw)
        out.push_back(excel::resolveDifferentialFormat(raw, colors));
    return out;
}

} // namespace cw::xlsx
