#include "convert/read/excel/DifferentialColors.h"

namespace cw::excel {

DifferentialFormat resolveDifferentialFormat(const RawDifferentialFormat& raw, const ColorResolver& colors)
{
    DifferentialFormat f = raw.format;
    f.fontColor = colors.resolve(raw.font);
    const ColorSpec& fill = raw.pattern || raw.bg.kind == ColorSpec::Kind::None ? raw.fg : raw.bg;
    f.fill = colors.resolve(fill);
    std::optional<BorderLine>* lines[] = {&f.left, &f.right, &f.top, &f.bottom};
    for (size_t i = 0; i < 4; ++i) {
        if (*lines[i])
            (*lines[i])->color = colors.resolve(raw.borders[i]);
    }
    return f;
}

} // namespace cw::excel
