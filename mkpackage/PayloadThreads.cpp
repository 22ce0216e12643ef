/* PayloadThreads.cpp: the number of threads for the payload, from --threads
 * or from the cores the process may run on. */
#include "PayloadThreads.h"

#include <sched.h>

#include <algorithm>

unsigned threadsOption = 0;

unsigned PayloadThreads()
{
    if (threadsOption > 0)
        return threadsOption;
    /* The cores this process may use, which a container or taskset may
     * limit below the machine's. */
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::clamp(unsigned(CPU_COUNT(&cores)), 1u, maximumThreads);
}
