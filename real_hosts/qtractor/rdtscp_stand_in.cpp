// For Qtractor under valgrind only (LD_PRELOAD). Debian's Qtractor loads Highway (libhwy, by
// way of libavcodec and libjxl), whose start-up measures its timer's resolution with RDTSCP.
// Where the CPU runs RDTSCP but its CPUID does not list it (as on some virtual machines),
// valgrind takes the instruction for an illegal one and Qtractor dies before it starts. The
// measurement goes through the library's own exported symbol, so a definition loaded first
// answers in its place; nothing in the test uses Highway's timers.
#include <cstdint>

namespace hwy::platform {

__attribute__((visibility("default"))) std::uint64_t TimerResolution() { return 1; }

}  // namespace hwy::platform
