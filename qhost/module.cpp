// Loading a filter module and finding its entry point the way a paint program does.
#include "qhost/module.h"

#include "qhost/system.h"

namespace qhost {

// Resets *module first, so a failed load leaves it holding only the path and no library. Every
// failure path below closes the library it opened.
bool loadModule(Module* module, const std::string& path, std::string* error) {
    *module = Module{};
    module->path = path;
    module->library = openLibrary(path, error);
    if (!module->library) return false;
    // Points the library's processor-count query at qhost's own answer before any entry point
    // runs. On the native build this call does nothing, because the exported sysconf already
    // serves every module.
    answerProcessorCountFor(module->library);

    // Takes the first PiPL resource that parses and names an entry point for this build's pointer
    // size. Resources that fail to parse, or lack that entry, are skipped without any error.
    for (const ModuleResource& resource : moduleResources(module->library, "PiPL")) {
        PiplInfo info;
        std::string why;
        if (!parsePipl(resource.bytes.data(), resource.bytes.size(), &info, &why)) continue;
        if (piplEntryForThisBuild(info).empty()) continue;
        module->hasPipl = true;
        module->pipl = std::move(info);
        break;
    }
    if (module->hasPipl) {
        module->entryName = piplEntryForThisBuild(module->pipl);
        if (module->pipl.hasTerminology) {
            // If several AETE resources carry the terminology id, the last one read is kept.
            for (const ModuleResource& resource : moduleResources(module->library, "AETE"))
                if (resource.id == module->pipl.terminologyId) module->aete = resource.bytes;
        }
    } else {
#if defined(_WIN32)
        if (error) *error = "no PiPL resource with an entry point for this architecture in " + path;
        closeLibrary(module->library);
        module->library = nullptr;
        return false;
#else
        // Without a usable PiPL, non-Windows builds fall back to the exported name PluginMain.
        module->entryName = "PluginMain";
#endif
    }

    module->entry = reinterpret_cast<PluginMainProc>(findSymbol(module->library, module->entryName.c_str()));
    if (!module->entry) {
        if (error) *error = "no exported " + module->entryName + " in " + path;
        closeLibrary(module->library);
        module->library = nullptr;
        return false;
    }
    // Both dialog-log exports are optional. When they are absent the pointers stay null, and
    // headlessDialogLog and clearHeadlessDialogLog then do nothing.
    module->headlessDialogLog =
        reinterpret_cast<const char* (*)()>(findSymbol(module->library, "qmHeadlessDialogLog"));
    module->clearHeadlessDialogLog =
        reinterpret_cast<void (*)()>(findSymbol(module->library, "qmClearHeadlessDialogLog"));
    return true;
}

void unloadModule(Module* module) {
    closeLibrary(module->library);
    *module = Module{};
}

std::string moduleBesideExecutable(const std::string& name) {
#if defined(_WIN32)
    return executableDirectory() + name + ".8bf";
#else
    return executableDirectory() + name + ".so";
#endif
}

std::string headlessDialogLog(const Module& module) {
    if (!module.headlessDialogLog) return {};
    const char* log = module.headlessDialogLog();
    // A null log from the module becomes an empty string, because a std::string must not be built
    // from a null pointer.
    return log ? log : "";
}

void clearHeadlessDialogLog(const Module& module) {
    if (module.clearHeadlessDialogLog) module.clearHeadlessDialogLog();
}

}  // namespace qhost
