// POSIX stand-in of the platform layer, used by the native builds and tests.
#include "platform/platform.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/time.h>

#include "host/strings.h"

// The signalled flag is changed under gEventLock, and a wait that finds it set clears it. So one
// signal releases at most one wait, and a signal with no waiter stays set for the next wait.
struct PlatformEvent {
  bool signalled;
};

namespace {
void* gModuleInstance = nullptr;
// One lock for every event keeps waitForAnyEvent simple; each waiting thread sleeps on a
// condition of its own and is woken only by a signal of an event it waits for, so a piece
// handed to one worker does not wake all the others.
std::mutex gEventLock;
// Lives on the stack of a waitForAnyEvent call and stays linked into gWaiters only while that call
// sleeps; events and count point at the caller's array.
struct EventWaiter {
  std::condition_variable woken;
  PlatformEvent* const* events;
  int count;
  EventWaiter* next;
};
EventWaiter* gWaiters = nullptr;

bool waitsFor(const EventWaiter& waiter, const PlatformEvent* event) {
  for (int i = 0; i < waiter.count; ++i)
    if (waiter.events[i] == event) return true;
  return false;
}
}  // namespace

void debugOutput(const char* text) {
  // Writes only when QM_DEBUG_OUTPUT is set at all, even to an empty value.
  if (text && std::getenv("QM_DEBUG_OUTPUT")) std::fputs(text, stderr);
}

void setModuleInstance(void* instance) { gModuleInstance = instance; }
void* moduleInstance() { return gModuleInstance; }

int processorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when the count is unknown; the result is then 1, so callers always get at
  // least one processor.
  return n > 0 ? static_cast<int>(n) : 1;
}

int64_t calendarTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Counts 100-nanosecond ticks since 1601: at tv_sec 0 and tv_usec 1 the result is 11644473600 *
// 10000000 + 10 = 116444736000000010.
int64_t systemFileTime() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const int64_t epochDifference = 11644473600LL;  // 1601-01-01 to 1970-01-01
  return (static_cast<int64_t>(tv.tv_sec) + epochDifference) * 10000000LL +
         static_cast<int64_t>(tv.tv_usec) * 10;
}

// A zero-byte request still gets a one-byte block, so success never returns null; calloc zeroes
// the memory.
void* globalAllocLocked(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void globalFreeLocked(void* data) { std::free(data); }

void adviseLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only whole 2 MB pages inside the block can be large ones.
  const uintptr_t large = 2u << 20;
  // Rounds the start up and the end down to 2 MB: data 0x1FF000 with 0x400000 bytes gives first
  // 0x200000 and end 0x400000, which is one large page.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + large - 1) & ~(large - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(large - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

PlatformEvent* createAutoResetEvent() {
  // Allocated with malloc and released by closeEvent with free; a new event starts unsignalled.
  PlatformEvent* event = static_cast<PlatformEvent*>(std::malloc(sizeof(PlatformEvent)));
  if (event) event->signalled = false;
  return event;
}

void closeEvent(PlatformEvent* event) { std::free(event); }

bool signalEvent(PlatformEvent* event) {
  if (!event) return false;
  std::lock_guard<std::mutex> lock(gEventLock);
  event->signalled = true;
  // Under the lock: a waiter's condition lives only while it waits.
  for (EventWaiter* waiter = gWaiters; waiter; waiter = waiter->next)
    if (waitsFor(*waiter, event)) waiter->woken.notify_one();
  return true;
}

void resetEvent(PlatformEvent* event) {
  std::lock_guard<std::mutex> lock(gEventLock);
  if (event) event->signalled = false;
}

// The index from waitForAnyEvent is dropped, since there is only one event.
void waitForEvent(PlatformEvent* event) { waitForAnyEvent(&event, 1); }

int waitForAnyEvent(PlatformEvent* const* events, int count) {
  std::unique_lock<std::mutex> lock(gEventLock);
  EventWaiter self{{}, events, count, nullptr};
  bool listed = false;
  for (;;) {
    // Scans in array order, so the lowest signalled index wins and only that one event is
    // consumed; null entries are skipped.
    for (int i = 0; i < count; ++i) {
      if (events[i] && events[i]->signalled) {
        events[i]->signalled = false;
        // Unlinks self before returning, because self dies with this stack frame.
        if (listed) {
          EventWaiter** at = &gWaiters;
          while (*at != &self) at = &(*at)->next;
          *at = self.next;
        }
        return i;
      }
    }
    // Links in once only; after a wakeup, spurious or not, the loop rescans before sleeping again.
    if (!listed) {
      self.next = gWaiters;
      gWaiters = &self;
      listed = true;
    }
    // wait releases gEventLock while asleep, which lets signalEvent take it and notify.
    self.woken.wait(lock);
  }
}

namespace {
struct ThreadStart {
  WorkerFunction function;
  void* argument;
};

void* runThread(void* raw) {
  // Once pthread_create succeeds, the new thread owns the heap block, so it copies the contents
  // before freeing it; on failure the creator frees the block instead.
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  std::free(raw);
  start.function(start.argument);
  return nullptr;
}
}  // namespace

struct PlatformThread {
  pthread_t thread;
};

PlatformThread* startWorkerThread(WorkerFunction function, void* argument, unsigned stackBytes) {
  ThreadStart* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  PlatformThread* handle = static_cast<PlatformThread*>(std::malloc(sizeof(PlatformThread)));
  if (!start || !handle) {
    std::free(start);
    std::free(handle);
    return nullptr;
  }
  start->function = function;
  start->argument = argument;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  size_t stack = stackBytes;
#if defined(__SANITIZE_ADDRESS__)
  stack *= 4;  // sanitizer frames are much larger than the product's
#endif
  // Clamps to the system minimum: a stackBytes of 0 becomes PTHREAD_STACK_MIN.
  if (stack < static_cast<size_t>(PTHREAD_STACK_MIN)) stack = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attributes, stack);
  int failed = pthread_create(&handle->thread, &attributes, runThread, start);
  pthread_attr_destroy(&attributes);
  if (failed) {
    std::free(start);
    std::free(handle);
    return nullptr;
  }
  return handle;
}

void joinWorkerThread(PlatformThread* thread) {
  if (!thread) return;
  pthread_join(thread->thread, nullptr);
  // The handle is freed here and must not be used after the join.
  std::free(thread);
}

bool temporaryFolderPath(char* out, size_t capacity) {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR falls back too, so folder[length - 1] below never reads before the string.
  if (!folder || !*folder) folder = "/tmp";
  size_t length = std::strlen(folder);
  bool needsSeparator = folder[length - 1] != '/';
  // A TMPDIR of "/var/tmp" needs 8 + 1 + 1 = 10 bytes and gives "/var/tmp/".
  if (length + (needsSeparator ? 1 : 0) + 1 > capacity) return false;
  std::memcpy(out, folder, length);
  if (needsSeparator) out[length++] = '/';
  out[length] = 0;
  return true;
}

namespace {
std::string gShellOpenRecord;
}

std::string fileNameAsUtf8(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p;) {
    const uint32_t c = nextNameCharacter(&p, true);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form: c = 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void shellOpen(const char* target) {
  // Appends each target as one line of the record, and a null target as an empty line.
  gShellOpenRecord += target ? target : "";
  gShellOpenRecord += "\n";
}

// The pointer stays valid only until the next shellOpen or clearShellOpenRecord call.
const char* shellOpenRecord() { return gShellOpenRecord.c_str(); }
void clearShellOpenRecord() { gShellOpenRecord.clear(); }
