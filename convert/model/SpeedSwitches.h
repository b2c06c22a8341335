// The switches that turn the writer's and the model's speed tricks off, for benchmarks that
// measure what each one buys. They are read once, from the environment, here and nowhere else:
//   CW_NO_HUGE_PAGES=1       the model's big arrays come from the usual heap
//   CW_NO_PARALLEL_DEFLATE=1 content.xml is compressed by one zlib stream on the writing thread
//   CW_NO_DEFLATE_JOIN=1     parallel jobs end in a zlib sync flush instead of having their
//                            libdeflate streams rewritten to continue into the next
// Every trick is on by default; the output reads the same either way.
#pragma once

namespace cw {

struct SpeedSwitches {
    bool hugePages = true;
    bool parallelDeflate = true;
    bool deflateJoin = true;
};

const SpeedSwitches& speedSwitches();

} // namespace cw
