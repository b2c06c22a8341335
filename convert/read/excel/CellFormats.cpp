#include "convert/read/excel/CellFormats.h"

#include "convert/model/NumberFormat.h"

namespace cw::excel {

namespace {

uint32_t clamp(uint32_t index, size_t size)
{
    return index < size ? index : 0u;
}

} // namespace

void resolveCellFormats(Styles& styles, const std::unordered_map<uint32_t, std::string>& formatCodes,
                        const std::vector<RawXf>& xfs)
{
    styles.numberFormats.assign(1, "General");
    std::unordered_map<uint32_t, uint32_t> formatIndex;
    formatIndex.emplace(0, 0);
    if (const auto it = formatCodes.find(0); it != formatCodes.end())
        styles.numberFormats[0] = it->second;
    const auto formatOf = [&](uint32_t id) -> uint32_t {
        if (const auto known = formatIndex.find(id); known != formatIndex.end())
            return known->second;
        std::string code;
        if (const auto it = formatCodes.find(id); it != formatCodes.end())
            code = it->second;
        else
            code = std::string(builtinNumberFormat(id));
        if (code.empty())
            return 0; // an unknown number: General
        styles.numberFormats.push_back(code);
        const auto index = static_cast<uint32_t>(styles.numberFormats.size() - 1);
        formatIndex.emplace(id, index);
        return index;
    };
    if (xfs.empty())
        return;
    styles.cellStyles.clear();
    for (const RawXf& x : xfs) {
        CellStyle s = x.style;
        s.font = clamp(x.style.font, styles.fonts.size());
        s.fill = clamp(x.style.fill, styles.fills.size());
        s.border = clamp(x.style.border, styles.borders.size());
        s.numFmt = formatOf(x.numFmtId);
        styles.cellStyles.push_back(s);
    }
}

const Font& normalFont(const Styles& styles, const std::vector<RawXf>& styleXfs)
{
    return styles.fonts[styleXfs.empty() ? 0 : clamp(styleXfs.front().style.font, styles.fonts.size())];
}

} // namespace cw::excel
