// Operating-system services of the Windows qhost.
#include <windows.h>

#include <cstring>
#include <set>

#include "qhost/system.h"

namespace qhost {

// Supplies the Windows build's operating-system services over Win32: modules load through
// LoadLibraryA and GetProcAddress, their resources of one type are gathered by an
// EnumResourceNamesA callback, and a never-shown window parents their dialogs. Between
// beginDialogDismissal and endDialogDismissal, a CBT hook on the calling thread logs each standard
// dialog and clicks its default button. The two calls pair on one thread, and a begin while one is
// active returns null, which end ignores. Window capture copies what a device context shows into a
// 32-bit top-down DIB section and repacks it as RGB.
void* openLibrary(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module && error) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}

void closeLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

void* findSymbol(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

namespace {

// Carries the type and the output vector through the callback's LONG_PTR context.
struct ResourceSearch {
    const char* type;
    std::vector<ModuleResource>* out;
};

BOOL CALLBACK collectResource(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context) {
    auto* search = reinterpret_cast<ResourceSearch*>(context);
    ModuleResource resource;
    // An integer id rides in the name pointer: id 16000 becomes "#16000", while a string name
    // keeps id -1.
    if (IS_INTRESOURCE(name)) {
        resource.id = static_cast<int32_t>(reinterpret_cast<uintptr_t>(name));
        resource.name = "#" + std::to_string(resource.id);
    } else {
        resource.name = name;
    }
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = found ? SizeofResource(module, found) : 0;
    // A resource that cannot be loaded, or is empty, is still listed, with no bytes.
    if (bytes && size) {
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        resource.bytes.assign(b, b + size);
    }
    search->out->push_back(std::move(resource));
    return TRUE;
}

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Dismissal {
    HHOOK hook = nullptr;
    std::string* log = nullptr;
    std::set<HWND> answered;
};
// Kept per thread because the hook is installed for one thread's windows; the hook procedure reads
// the calling thread's record.
thread_local Dismissal* tDismissal = nullptr;

// Runs as each window of the thread is activated; a dialog box is answered once, after its
// WM_INITDIALOG, through its own message loop.
LRESULT CALLBACK dismissDialogs(int code, WPARAM wParam, LPARAM lParam) {
    Dismissal* d = tDismissal;
    if (code == HCBT_ACTIVATE && d) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char cls[16] = {};
        GetClassNameA(window, cls, sizeof cls);
        // #32770 is the class of standard dialog boxes; insert fails for a window already
        // answered, so a dialog activated again is not clicked twice.
        if (std::strcmp(cls, "#32770") == 0 && d->answered.insert(window).second) {
            char title[256] = {}, text[1024] = {};
            GetWindowTextA(window, title, sizeof title);
            // a message box's text, else the first line of the module's own message dialogs
            if (!GetDlgItemTextA(window, 0xFFFF, text, sizeof text))
                GetDlgItemTextA(window, 99, text, sizeof text);
            if (d->log) *d->log += std::string(title) + ": " + text + "\n";
            LRESULT def = SendMessageA(window, DM_GETDEFID, 0, 0);
            // DM_GETDEFID puts DC_HASDEFID in the high word when a default button exists;
            // otherwise IDCANCEL is clicked.
            WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDCANCEL;
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
        }
    }
    // Passed on for every code, so other hooks on the thread still run.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void* beginDialogDismissal(std::string* log) {
    if (tDismissal) return nullptr;  // already answering on this thread
    auto* d = new Dismissal;
    d->log = log;
    // A failed install leaves hook null: no dialog is answered, and endDialogDismissal skips
    // unhooking.
    d->hook = SetWindowsHookExA(WH_CBT, dismissDialogs, nullptr, GetCurrentThreadId());
    tDismissal = d;
    return d;
}

void endDialogDismissal(void* token) {
    auto* d = static_cast<Dismissal*>(token);
    if (!d) return;
    if (d->hook) UnhookWindowsHookEx(d->hook);
    if (tDismissal == d) tDismissal = nullptr;
    delete d;
}

std::vector<ModuleResource> moduleResources(void* library, const char* type) {
    std::vector<ModuleResource> out;
    ResourceSearch search{type, &out};
    EnumResourceNamesA(static_cast<HMODULE>(library), type, collectResource,
                       reinterpret_cast<LONG_PTR>(&search));
    return out;
}

void* createHostWindow() {
    // Registration happens once per process; a failed registration leaves the flag false and is
    // tried again on the next call.
    static bool registered = false;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = hostWindowProc;
        cls.hInstance = instance;
        cls.lpszClassName = "QhostWindow";
        cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
        registered = RegisterClassA(&cls) != 0;
    }
    // Never shown: it only parents the module's dialogs, as a paint program's main window would.
    HWND window = CreateWindowExA(0, "QhostWindow", "qhost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    return reinterpret_cast<void*>(window);
}

void destroyHostWindow(void* window) {
    if (window) DestroyWindow(static_cast<HWND>(window));
}

// The modules read their settings with GetEnvironmentVariableA, which sees this at once.
void setEnvironment(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

std::string executableDirectory() {
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer size means truncation, so both that and failure fall back to
    // the current folder.
    if (n == 0 || n >= sizeof path) return ".\\";
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

}  // namespace qhost

namespace qhost {

namespace {

// A rectangle of what the device context shows, as 8-bit RGB pixels.
bool captureFrom(HDC screen, int32_t left, int32_t top, int32_t cw, int32_t ch, int32_t* width,
                 int32_t* height, std::vector<uint8_t>* rgb) {
    if (!screen || cw <= 0 || ch <= 0) return false;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = cw;
    // A negative height makes the DIB top-down, so its row 0 is the top row, as the RGB output
    // wants.
    info.bmiHeader.biHeight = -ch;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, cw, ch, screen, left, top, SRCCOPY) != FALSE;
        // GDI may batch the copy; flushing makes the bits complete before they are read.
        GdiFlush();
        SelectObject(memory, old);
        if (ok) {
            const uint8_t* p = static_cast<const uint8_t*>(bits);
            rgb->resize(static_cast<size_t>(cw) * ch * 3);
            for (size_t i = 0; i < static_cast<size_t>(cw) * ch; ++i) {
                (*rgb)[3 * i + 0] = p[4 * i + 2];
                (*rgb)[3 * i + 1] = p[4 * i + 1];
                (*rgb)[3 * i + 2] = p[4 * i + 0];
            }
            *width = cw;
            *height = ch;
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    return ok;
}

}  // namespace

bool captureWindowClient(void* window, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb) {
    HWND w = static_cast<HWND>(window);
    RECT r;
    if (!w || !GetClientRect(w, &r)) return false;
    HDC screen = GetDC(w);
    // Client coordinates start at 0,0, so right and bottom are the width and height, read through
    // the window's own DC.
    const bool ok = captureFrom(screen, 0, 0, r.right, r.bottom, width, height, rgb);
    if (screen) ReleaseDC(w, screen);
    return ok;
}

bool captureWindowWithFrame(void* window, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb) {
    HWND w = static_cast<HWND>(window);
    RECT r;
    if (!w || !GetWindowRect(w, &r)) return false;
    // The window rectangle is in screen coordinates, so it is read from the whole screen's DC,
    // frame included.
    HDC screen = GetDC(nullptr);
    const bool ok = captureFrom(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, width,
                                height, rgb);
    if (screen) ReleaseDC(nullptr, screen);
    return ok;
}

void reserveLargePages(std::vector<uint8_t>* bytes, size_t size) {
    // No large pages are asked for here: the memory is only emptied and reserved.
    bytes->clear();
    bytes->shrink_to_fit();
    bytes->reserve(size);
}

}  // namespace qhost
