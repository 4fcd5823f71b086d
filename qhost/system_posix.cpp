// Operating-system services of the native (Linux) qhost.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "qhost/system.h"

namespace qhost {

// Gives the native build its operating-system services: modules are loaded with dlopen and
// searched with dlsym. Resources, the host window, dialog dismissal and window capture have
// nothing to do here and answer empty, null or false. reserveLargePages reserves a vector's
// capacity and advises the kernel to back its aligned middle with huge pages.
void* openLibrary(const std::string& path, std::string* error) {
    // A path without a slash would be searched for in the library path instead of opened.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail the load here rather than at its first call;
    // RTLD_LOCAL keeps the module's symbols from serving later loads.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = why ? why : "cannot load " + path;
    }
    return library;
}

void closeLibrary(void* library) {
    if (library) dlclose(library);
}

void* findSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

std::vector<ModuleResource> moduleResources(void*, const char*) { return {}; }

void* createHostWindow() { return nullptr; }
void destroyHostWindow(void*) {}

void* beginDialogDismissal(std::string*) { return nullptr; }
void endDialogDismissal(void*) {}

void setEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

std::string executableDirectory() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string s(path, static_cast<size_t>(n));
    return s.substr(0, s.find_last_of('/') + 1);
}

}  // namespace qhost

namespace qhost {

bool captureWindowClient(void*, int32_t*, int32_t*, std::vector<uint8_t>*) { return false; }
bool captureWindowWithFrame(void*, int32_t*, int32_t*, std::vector<uint8_t>*) { return false; }

void reserveLargePages(std::vector<uint8_t>* bytes, size_t size) {
    bytes->clear();
    bytes->shrink_to_fit();
    bytes->reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole 2 MB pages inside the block can be large ones.
    const uintptr_t large = uintptr_t(2) << 20;
    const uintptr_t data = reinterpret_cast<uintptr_t>(bytes->data());
    // With data at 0x1234000 and a size of 6 MB, first rounds up to 0x1400000 and end rounds down
    // to 0x1800000, so 4 MB, two large pages, are advised.
    const uintptr_t first = (data + large - 1) & ~(large - 1);
    const uintptr_t end = (data + size) & ~(large - 1);
    if (bytes->data() && end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

}  // namespace qhost
