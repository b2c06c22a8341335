#include "convert/read/biff/FormatRuns.h"

#include <algorithm>

namespace cw::biff {

std::vector<size_t> utf16Offsets(std::string_view text)
{
    std::vector<size_t> offsets;
    offsets.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        offsets.push_back(i);
        if (length == 4)
            offsets.push_back(i); // a surrogate pair: two units, one character
        i += length;
    }
    offsets.push_back(text.size());
    return offsets;
}

std::vector<TextRun> formattedRuns(std::string_view text, const FormatRunList& formatRuns,
                                   const std::function<std::optional<uint32_t>(uint16_t)>& fontOf)
{
    if (formatRuns.empty())
        return {};
    const std::vector<size_t> offsets = utf16Offsets(text);
    const auto offsetOf = [&](uint16_t unit) { return offsets[std::min<size_t>(unit, offsets.size() - 1)]; };

    std::vector<TextRun> runs;
    bool anyFont = false;
    size_t done = 0;
    if (offsetOf(formatRuns.front().first) > 0)
        runs.push_back({std::string(text.substr(0, offsetOf(formatRuns.front().first))), 0, false});
    for (size_t k = 0; k < formatRuns.size(); ++k) {
        const size_t from = std::max(done, offsetOf(formatRuns[k].first));
        const size_t to = k + 1 < formatRuns.size() ? std::max(from, offsetOf(formatRuns[k + 1].first)) : text.size();
        done = to;
        if (to <= from)
            continue;
        const std::optional<uint32_t> font = fontOf(formatRuns[k].second);
        runs.push_back({std::string(text.substr(from, to - from)), font.value_or(0), font.has_value()});
        anyFont = anyFont || font.has_value();
    }
    if (!anyFont)
        runs.clear();
    return runs;
}

} // namespace cw::biff
