// The DLL entry only records the module handle; the module does no work when loaded.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) setModuleInstance(instance);
  return TRUE;
}
