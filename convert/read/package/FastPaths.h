// The three places where the readers take a faster road than the plain one. Each road is chosen
// here and only here: the code on either side does not know which was taken, and building with
// CW_READ_PLAIN_PATHS defined takes the plain road everywhere, for measuring what each buys.
#pragma once

#include <cstdint>
#include <string_view>

namespace cw {

// XML: the program's own scanner instead of expat for the parts it can read (UTF-8, no document
// type). It buys the cost of expat's callbacks and attribute copies on the large sheet parts.
// head is the part's first bytes; wholePart says they are all of it.
bool readsWithXmlScanner(std::string_view head, bool wholePart);

// Zip: a part this large is inflated ahead on a second thread while the first parses it. It buys
// the inflation time of the large sheet parts, which otherwise adds to their parse time.
bool inflatesAhead(uint64_t declaredSize);

// Numbers: a plain decimal of up to 15 digits is read by hand, exactly, before std::from_chars
// is asked; false leaves the text to std::from_chars. It buys the cost of the general parse on
// the cell values of every sheet, which are mostly such decimals.
bool readsShortDecimal(std::string_view text, double& value);

} // namespace cw
