// Joins independently compressed raw deflate streams into one: every stream but the last is made
// to continue instead of ending (its final-block flag cleared, then an empty stored block that
// brings the output to a byte boundary, as a zlib sync flush ends), so the pieces written one after
// another inflate to the pieces' data in order.
#pragma once

#include <string>

namespace cw {

// Rewrites compressed, one complete raw deflate stream, so that another stream may follow it.
// False (compressed unchanged) when it is not a well-formed stream that ends within its bytes.
bool continueDeflateStream(std::string& compressed);

} // namespace cw
