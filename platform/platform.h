// The few operating-system services the framework needs: one interface, a
// Windows implementation for the product and a POSIX one for native tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Text for an attached debugger (OutputDebugString on Windows, stderr when
// QM_DEBUG_OUTPUT is set elsewhere).
void debugOutput(const char* text);

// Module handle recorded when the module is loaded (null natively).
void setModuleInstance(void* instance);
void* moduleInstance();

int processorCount();

// Seconds of the calendar clock.
int64_t calendarTimeSeconds();
// System file time: 100-nanosecond units since 1601-01-01 UTC.
int64_t systemFileTime();

// Zero-filled, locked global memory (GlobalAlloc moveable on Windows).
void* globalAllocLocked(size_t bytes);
void globalFreeLocked(void* data);
// A hint that a large block is best backed by large pages, so that filling it costs few page
// faults (nothing where the system has no such hint).
void adviseLargePages(void* data, size_t bytes);

// Auto-reset events and worker threads for the scheduler.
struct PlatformEvent;
PlatformEvent* createAutoResetEvent();
void closeEvent(PlatformEvent* event);
bool signalEvent(PlatformEvent* event);
void resetEvent(PlatformEvent* event);
void waitForEvent(PlatformEvent* event);
// Waits without time-out until one of the events is signalled; returns its
// index and leaves it unsignalled.
int waitForAnyEvent(PlatformEvent* const* events, int count);

typedef void (*WorkerFunction)(void* argument);
struct PlatformThread;
// Starts a thread with the given stack size; null if it could not start. Every
// started thread is waited for with joinWorkerThread, so none is left running
// code of a module the host may unload.
PlatformThread* startWorkerThread(WorkerFunction function, void* argument, unsigned stackBytes);
void joinWorkerThread(PlatformThread* thread);

// The user's temporary folder with a trailing separator; false if it does not
// fit into capacity.
bool temporaryFolderPath(char* out, size_t capacity);
// The folder of this user's own for the state runs keep between them, with a trailing
// separator. On Windows the temporary folder, which is the user's already; natively the folder
// "quillmark-<uid>" inside the temporary folder, made on first use for the user alone. False
// when it does not fit, or (natively) when that name holds anything but a real folder of this
// user's that no one else may write: no state is then kept. Natively the folder is opened once
// and checked through what was opened, and the file calls (platform/files.h) reach every path
// inside it through that, never by the path again: whatever is put at its name later is never
// reached.
bool userStateFolderPath(char* out, size_t capacity);

// A name as the file functions hand it out (a file or folder name, a path), in UTF-8 for display.
// The Windows functions give bytes of the system's ANSI code page; POSIX names are UTF-8, where
// a byte outside a well-formed sequence is read as Windows-1252.
std::string fileNameAsUtf8(const char* name);
#if defined(_WIN32)
// Text in the given Windows code page (CP_ACP: the system's ANSI code page) in UTF-8.
std::string ansiTextAsUtf8(const char* text, unsigned codePage);
#endif

// Opens a file or an address with the program the user chose for it (ShellExecuteA "open" on
// Windows); the result is not reported. The native stand-in only records the target.
void shellOpen(const char* target);
// The targets the native stand-in was asked to open, one a line; empty on Windows.
const char* shellOpenRecord();
void clearShellOpenRecord();
