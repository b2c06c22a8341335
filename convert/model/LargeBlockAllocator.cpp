#include "convert/model/LargeBlockAllocator.h"

#include "convert/model/SpeedSwitches.h"

namespace cw::detail {

bool hugePagesWanted()
{
    return speedSwitches().hugePages;
}

} // namespace cw::detail
