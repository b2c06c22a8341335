// The values of the main window's pointer setting. The hourglass is the busy pointer: the
// conversion run and the folder import set it while they work; list editing and the hover handlers
// read it and leave it alone.
#pragma once

namespace cw::Pointer {

inline constexpr int Default = 0;    // the system's default arrow
inline constexpr int Arrow = 1;      // the arrow
inline constexpr int Hourglass = 11; // busy
inline constexpr int Custom = 99;    // the pointer image loaded for the control (the default arrow without one)

} // namespace cw::Pointer
