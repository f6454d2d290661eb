// The process's CPU time, for figures that must tell a step's own cost from the time it waited for a
// processor on a busy machine.
#pragma once

#include <time.h>

namespace kvo::bench {

inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace kvo::bench
