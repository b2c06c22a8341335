// What a reader's fuzz target asks of the reader: read the input or refuse it with ReadError. Any
// other exception escapes, and libFuzzer reports it, with the input, as a fault.
#pragma once

#include "convert/read/base/ReadError.h"

template <class Read>
int readOrRefuse(Read&& read)
{
    try {
        read();
    } catch (const cw::ReadError&) {
    }
    return 0;
}
