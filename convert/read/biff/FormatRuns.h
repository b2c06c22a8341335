// Formatting runs as the binary formats store them beside a text: pairs of the UTF-16 unit where
// a run starts and the font it takes.
#pragma once

#include "convert/model/RichText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace cw::biff {

// The UTF-8 offset of each UTF-16 unit of text (a surrogate pair's two units share one), and of
// its end.
std::vector<size_t> utf16Offsets(std::string_view text);

// (first UTF-16 unit, stored font number) per run, in the order stored.
using FormatRunList = std::vector<std::pair<uint16_t, uint16_t>>;

// The text (UTF-8) cut into runs: each from its unit to the next run's start; the text before the
// first run keeps the font of what holds it. fontOf maps a stored font number to an index into
// Styles::fonts, or nothing when it names no font. Empty when no run has a font of its own.
std::vector<TextRun> formattedRuns(std::string_view text, const FormatRunList& runs,
                                   const std::function<std::optional<uint32_t>(uint16_t)>& fontOf);

} // namespace cw::biff
