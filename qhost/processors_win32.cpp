// The processor count the modules see, on Windows. A module asks GetSystemInfo; qhost points
// the module's import of it (and its own, for the framework linked into a test) at an answer
// of its own that changes only the processor count.
#include <windows.h>

#include <cstring>

#include "qhost/system.h"

namespace {

typedef void(WINAPI* SystemInfoProc)(LPSYSTEM_INFO info);

volatile LONG gProcessorCount = 0;  // 0: the system's own answer

SystemInfoProc realSystemInfo() {
  static SystemInfoProc real = reinterpret_cast<SystemInfoProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemInfo")));
  return real;
}

void WINAPI answerSystemInfo(LPSYSTEM_INFO info) {
  realSystemInfo()(info);
  const LONG count = gProcessorCount;
  if (info && count > 0) info->dwNumberOfProcessors = static_cast<DWORD>(count);
}

bool importsByName(const uint8_t* base, const IMAGE_THUNK_DATA* entry, const char* name) {
  if (IMAGE_SNAP_BY_ORDINAL(entry->u1.Ordinal)) return false;
  const IMAGE_IMPORT_BY_NAME* byName =
      reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + entry->u1.AddressOfData);
  return std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0;
}

// Every import slot of the module that holds GetSystemInfo, from whichever library it comes.
void redirectSystemInfo(HMODULE module) {
  SystemInfoProc real = realSystemInfo();
  uint8_t* base = reinterpret_cast<uint8_t*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return;
  for (const IMAGE_IMPORT_DESCRIPTOR* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name; ++d) {
    IMAGE_THUNK_DATA* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    const IMAGE_THUNK_DATA* named =
        d->OriginalFirstThunk ? reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk) : nullptr;
    for (; slot->u1.Function; ++slot) {
      const bool match = named ? importsByName(base, named++, "GetSystemInfo")
                               : slot->u1.Function == reinterpret_cast<ULONG_PTR>(real);
      if (!match) continue;
      DWORD was;
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &was)) return;
      slot->u1.Function = reinterpret_cast<ULONG_PTR>(&answerSystemInfo);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, was, &was);
    }
  }
}

}  // namespace

namespace qhost {

void setProcessorCount(int count) {
  // The framework linked into a test asks through the executable's own imports.
  static bool executableRedirected = false;
  if (!executableRedirected) {
    redirectSystemInfo(GetModuleHandleA(nullptr));
    executableRedirected = true;
  }
  InterlockedExchange(&gProcessorCount, count > 0 ? count : 0);
}

void answerProcessorCountFor(void* library) { redirectSystemInfo(static_cast<HMODULE>(library)); }

}  // namespace qhost
