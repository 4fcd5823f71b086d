// Windows implementation of the platform layer (kernel calls only).
#include "platform/platform.h"

#include <windows.h>
#include <process.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {
HINSTANCE gModuleInstance = nullptr;
}

struct PlatformEvent {
  HANDLE handle;
};

// A null text is ignored, so callers can pass an optional message without checking it first.
void debugOutput(const char* text) {
  if (text) OutputDebugStringA(text);
}

// The handle is stored as given, with no check, and moduleInstance returns null until this has
// been called once.
void setModuleInstance(void* instance) { gModuleInstance = static_cast<HINSTANCE>(instance); }
void* moduleInstance() { return gModuleInstance; }

// GetSystemInfo counts logical processors; a zero count is reported as 1, so callers that split
// work by this number never get zero.
int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

int64_t calendarTimeSeconds() { return static_cast<int64_t>(_time64(nullptr)); }

// FILETIME counts 100-nanosecond intervals since 1601 UTC in two 32-bit halves, joined here into
// one count: high 1 and low 0 give 4294967296.
int64_t systemFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Returns the locked data pointer, not the block handle; globalFreeLocked gets the handle back
// from that pointer. When the lock fails, the block is freed and null is returned.
void* globalAllocLocked(size_t bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return nullptr;
  void* data = GlobalLock(block);
  if (!data) GlobalFree(block);
  return data;
}

// Large pages need a privilege that hosts do not hold: the block keeps ordinary pages.
void adviseLargePages(void*, size_t) {}

// GlobalHandle maps the pointer back to its block, and the block is unlocked before it is freed. A
// null pointer, or one GlobalHandle does not know, is ignored.
void globalFreeLocked(void* data) {
  if (!data) return;
  HGLOBAL block = GlobalHandle(data);
  if (!block) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

// The event is auto-reset and starts unsignaled: a wait that it releases sets it back to
// unsignaled. If the wrapper cannot be allocated, the handle is closed so it does not outlive the
// call.
PlatformEvent* createAutoResetEvent() {
  HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!handle) return nullptr;
  PlatformEvent* event = new (std::nothrow) PlatformEvent;
  if (!event) {
    CloseHandle(handle);
    return nullptr;
  }
  event->handle = handle;
  return event;
}

void closeEvent(PlatformEvent* event) {
  if (!event) return;
  CloseHandle(event->handle);
  delete event;
}

// Returns false for a null event or when SetEvent fails.
bool signalEvent(PlatformEvent* event) { return event && SetEvent(event->handle); }
void resetEvent(PlatformEvent* event) {
  if (event) ResetEvent(event->handle);
}
void waitForEvent(PlatformEvent* event) {
  if (event) WaitForSingleObject(event->handle, INFINITE);
}

// Only the first MAXIMUM_WAIT_OBJECTS events are waited on, and every pointer among them is
// dereferenced. When several events are signaled, the lowest index is reported.
int waitForAnyEvent(PlatformEvent* const* events, int count) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  if (count > MAXIMUM_WAIT_OBJECTS) count = MAXIMUM_WAIT_OBJECTS;
  for (int i = 0; i < count; ++i) handles[i] = events[i]->handle;
  DWORD r = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, INFINITE);
  // A result outside WAIT_OBJECT_0 to WAIT_OBJECT_0 + count - 1, such as a failed wait, gives -1.
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + static_cast<DWORD>(count)) return static_cast<int>(r - WAIT_OBJECT_0);
  return -1;
}

struct PlatformThread {
  HANDLE handle;
  WorkerFunction function;
  void* argument;
};

namespace {
// Adapts the __stdcall entry that _beginthreadex needs to the WorkerFunction, and exits the thread
// with code 0.
unsigned __stdcall runThread(void* raw) {
  PlatformThread* t = static_cast<PlatformThread*>(raw);
  t->function(t->argument);
  return 0;
}
}  // namespace

// _beginthreadex rather than _beginthread: its handle stays valid, so the
// thread can be waited for before the module may go away.
PlatformThread* startWorkerThread(WorkerFunction function, void* argument, unsigned stackBytes) {
  // The record is filled in before the thread starts because runThread reads function and argument
  // at once. The handle is only stored afterwards, and runThread never reads it.
  PlatformThread* t = new (std::nothrow) PlatformThread;
  if (!t) return nullptr;
  t->function = function;
  t->argument = argument;
  uintptr_t handle = _beginthreadex(nullptr, stackBytes, runThread, t, 0, nullptr);
  if (handle == 0) {
    delete t;
    return nullptr;
  }
  t->handle = reinterpret_cast<HANDLE>(handle);
  return t;
}

// Waits without a timeout, then closes the handle and frees the record, so each started thread is
// joined once. A null thread is ignored.
void joinWorkerThread(PlatformThread* thread) {
  if (!thread) return;
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

bool temporaryFolderPath(char* out, size_t capacity) {
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  // GetTempPathA returns the length without the terminator, or the size it needs when the buffer
  // is too small, so n >= sizeof buffer counts as failure. With "C:\Temp\", n is 8 and out needs a
  // capacity of 9.
  if (n == 0 || n >= sizeof buffer || n + 1 > capacity) return false;
  std::memcpy(out, buffer, n + 1);
  return true;
}

// User state goes in the same folder as temporary files.
bool userStateFolderPath(char* out, size_t capacity) { return temporaryFolderPath(out, capacity); }

// Converts through UTF-16. Null or empty text gives an empty string, and a failed size query
// returns the text unconverted.
std::string ansiTextAsUtf8(const char* text, unsigned codePage) {
  if (!text || !*text) return std::string();
  // A length of -1 makes each size include the terminator.
  const int wide = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (wide <= 0) return text;
  std::wstring characters(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(codePage, 0, text, -1, &characters[0], wide);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, characters.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return text;
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, characters.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes) - 1);  // the terminator both calls counted
  return out;
}

std::string fileNameAsUtf8(const char* name) { return ansiTextAsUtf8(name, CP_ACP); }

void shellOpen(const char* target) {
  if (target && *target) ShellExecuteA(nullptr, "open", target, nullptr, nullptr, SW_SHOWNORMAL);
}

// The record is always empty, and clearing it does nothing.
const char* shellOpenRecord() { return ""; }
void clearShellOpenRecord() {}
