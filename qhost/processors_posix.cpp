// The processor count the modules see, natively. A module asks sysconf how many processors
// are online, as the Windows module asks GetSystemInfo; qhost answers that question itself.
#include <unistd.h>

#include "qhost/system.h"

namespace {
int gProcessorCount = 0;  // 0: the system's own answer
}

namespace qhost {

void setProcessorCount(int count) { __atomic_store_n(&gProcessorCount, count > 0 ? count : 0, __ATOMIC_RELAXED); }

void answerProcessorCountFor(void*) {}

}  // namespace qhost

// The executable exports this definition, so the loader binds a module's sysconf to it before
// the C library's, and the framework linked into a test binds to it directly. Every other
// question goes to the C library. The sanitizer runtimes call sysconf before they are set up.
extern "C" long __sysconf(int name) noexcept;
extern "C" __attribute__((no_sanitize("address", "undefined"))) long sysconf(int name) noexcept {
  const int count = __atomic_load_n(&gProcessorCount, __ATOMIC_RELAXED);
  if (count > 0 && (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF)) return count;
  return __sysconf(name);
}
