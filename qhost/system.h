// The few operating-system services qhost needs: loading modules, the host window, the environment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qhost {

void* openLibrary(const std::string& path, std::string* error);
void closeLibrary(void* library);
void* findSymbol(void* library, const char* name);

// Every resource of that type in the loaded module (Windows; natively none): id and bytes.
struct ModuleResource {
    std::string name;  // "#16000" for a numeric id, else the name
    int32_t id = -1;   // the numeric id, or -1
    std::vector<uint8_t> bytes;
};
std::vector<ModuleResource> moduleResources(void* library, const char* type);

// The host's top-level window (hidden) that modules use as their dialogs' parent; null natively.
void* createHostWindow();
void destroyHostWindow(void* window);

// Windows: from begin to end, every dialog box the calling thread opens is answered with its
// default button (Cancel when it has none), and "title: text" lines are appended to *log, as a
// scripted run that shows no dialog would answer them. Natively there are no dialogs to answer.
void* beginDialogDismissal(std::string* log);
void endDialogDismissal(void* token);

// The client area of a window as the screen shows it, as 8-bit RGB pixels (row-major, 3 bytes
// each); false natively or when the window cannot be read.
bool captureWindowClient(void* window, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb);
// The whole window, caption and border included, as the screen shows it.
bool captureWindowWithFrame(void* window, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb);

void setEnvironment(const char* name, const char* value);

// Gives `bytes` the memory it will hold, untouched and (where the system offers them) in large
// pages: a paint program keeps its pictures in large pages, so the pixels of a delivery's rows,
// each in a page of its own otherwise, are reached without a translation miss per row.
void reserveLargePages(std::vector<uint8_t>* bytes, size_t size);

// The number of processors the system reports to the modules (and to the framework linked into
// a test) from now on; 0 gives back the system's own count. The modules ask the system as
// always: natively qhost's own sysconf answers, on Windows each loaded module's import of
// GetSystemInfo is pointed at qhost's answer by answerProcessorCountFor.
void setProcessorCount(int count);
void answerProcessorCountFor(void* library);

// Folder of the running executable, with a trailing separator.
std::string executableDirectory();

}  // namespace qhost
