// Where tests find the files kept with them, without Qt: the engine's suites (tests/engine) build
// where there is no Qt.
#pragma once

#include <string>
#include <string_view>

namespace cw::test {

// A file kept with the tests (tests/data), by its path below that folder.
inline std::string testDataPath(std::string_view name)
{
    return std::string(CW_SOURCE_DIR "/tests/data/").append(name);
}

} // namespace cw::test
