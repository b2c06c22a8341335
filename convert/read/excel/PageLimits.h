// The bounds of a sheet's page setup that every Excel format shares: what lies outside is damage
// or nonsense, clamped or left at its default with a note.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cw::excel {

// Excel prints at 10 to 400 percent.
inline constexpr uint32_t kMinPrintScale = 10;
inline constexpr uint32_t kMaxPrintScale = 400;
// A margin past this many inches is no margin of any paper.
inline constexpr double kMaxMarginInches = 50;
// Excel fits a sheet to at most this many pages across or down.
inline constexpr uint32_t kMaxFitPages = 32767;

} // namespace cw::excel
