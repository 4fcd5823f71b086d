// A loaded filter module: its entry point, its PiPL and (natively) the headless dialog log.
#pragma once
#include <string>
#include <vector>

#include "host/pluginabi.h"
#include "qhost/resources.h"

namespace qhost {

struct Module {
    std::string path;
    void* library = nullptr;
    PluginMainProc entry = nullptr;
    std::string entryName;      // the exported name that was called
    bool hasPipl = false;       // Windows: the entry name came from the module's PiPL
    PiplInfo pipl;
    std::vector<uint8_t> aete;  // the AETE the PiPL's terminology id names, when present
    // Exported by the native builds' headless dialogs: the recorded message dialogs.
    const char* (*headlessDialogLog)() = nullptr;
    void (*clearHeadlessDialogLog)() = nullptr;
};

// Windows: the PiPL resource's '8664' (x64) or 'wx86' (x86) property names the entry point.
// Natively: the exported PluginMain.
bool loadModule(Module* module, const std::string& path, std::string* error);
void unloadModule(Module* module);

// The path of a module built beside the running executable: <dir>/<name>.8bf on Windows,
// <dir>/<name>.so natively.
std::string moduleBesideExecutable(const std::string& name);

// The module's recorded message dialogs ("message NAME\n" lines); empty where none are recorded.
std::string headlessDialogLog(const Module& module);
void clearHeadlessDialogLog(const Module& module);

}  // namespace qhost
