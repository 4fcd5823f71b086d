// The command line's extension options: scripted values and descriptor files.
#include "qhost/cliextensions.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "qhost/descriptorstore.h"

namespace qhost {

namespace {
DescriptorStore gStore;  // lives for the whole command

// Every key of a module with its longest texts takes a few kilobytes, and a parameters block
// less: a file far larger than this is neither, and a device that never ends must not be read
// until memory runs out.
constexpr std::streamsize kLargestKeptFile = 1 << 20;

// Reads a file the host kept between commands (`what`: "a descriptor", "a parameters block").
bool readKeptFile(const std::string& path, const std::string& what, std::string* text, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot read " + path;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = path + " is not a regular file: " + what + " is read from a file";
        return false;
    }
    const std::string tooLarge = path + " is larger than " + what + " file (" +
                                 std::to_string(kLargestKeptFile) + " bytes)";
    if (info.st_size > kLargestKeptFile) {
        *error = tooLarge;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    // At most one byte past the limit, should the file have grown since.
    text->assign(static_cast<size_t>(kLargestKeptFile) + 1, '\0');
    in.read(&(*text)[0], kLargestKeptFile + 1);
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    text->resize(static_cast<size_t>(in.gcount()));
    if (in.gcount() > kLargestKeptFile) {
        *error = tooLarge;
        return false;
    }
    return true;
}

// A host that keeps the parameters block on disk hands it back to a later command as it was
// stored: in a handle of the file's size, with no Parameters call.
bool handBackParameters(Host& host, const std::string& path, std::string* error) {
    std::string bytes;
    if (!readKeptFile(path, "a parameters block", &bytes, error)) return false;
    Handle h = host.handleProcs.newProc(static_cast<int32_t>(bytes.size()));
    void* p = h ? host.handleProcs.lockProc(h, 0) : nullptr;
    if (!h || (!p && !bytes.empty())) {
        *error = "no memory for the parameters block of " + path;
        return false;
    }
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    host.handleProcs.unlockProc(h);
    host.record->parameters = h;
    host.options.skipParameters = true;
    return true;
}

// Stores the parameters block as the module left it, every byte of the handle.
bool keepParameters(Host& host, const std::string& path, std::string* error) {
    Handle h = host.record->parameters;
    if (!h) {
        *error = "the module left no parameters block to keep in " + path;
        return false;
    }
    const int32_t size = host.handleProcs.getSizeProc(h);
    const void* p = host.handleProcs.lockProc(h, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (p && size > 0) out.write(static_cast<const char*>(p), size);
    host.handleProcs.unlockProc(h);
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace

const char* const kExtensionUsage =
    "  --param KEY=VALUE     a scripted value (integer, number with a point, true/false,\n"
    "                        TYPE:CODE enumeration, else text); the dialog is not asked for\n"
    "  --load-descriptor F   play the descriptor saved in file F (a file of at most 1 MB)\n"
    "  --save-descriptor F   save the descriptor the module writes at Finish\n"
    "  --play-info N         the host's dialog wish: 0 no dialog, 1 dialog, 2 silent\n"
    "  --params-in F         hand the module the parameters block kept in file F, in a handle of\n"
    "                        the file's size, with no Parameters call (as hosts that keep it on\n"
    "                        disk do)\n"
    "  --params-out F        keep the parameters block the module leaves in file F\n";

int parseExtensionOption(const std::vector<std::string>& args, size_t* index, ExtensionOptions* options,
                         std::string* error) {
    const std::string& option = args[*index];
    const bool takesValue = option == "--param" || option == "--load-descriptor" ||
                            option == "--save-descriptor" || option == "--play-info" ||
                            option == "--params-in" || option == "--params-out";
    if (!takesValue) return 0;
    if (*index + 1 >= args.size()) {
        *error = option + " needs a value";
        return -1;
    }
    const std::string& value = args[*index + 1];
    if (option == "--param") {
        DescriptorValue parsed;
        if (!parseScriptedValue(value, &parsed, error)) return -1;
        options->scripted.push_back(value);
    } else if (option == "--load-descriptor") {
        options->loadDescriptor = value;
    } else if (option == "--save-descriptor") {
        options->saveDescriptor = value;
    } else if (option == "--params-in") {
        options->parametersIn = value;
    } else if (option == "--params-out") {
        options->parametersOut = value;
    } else {
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        if (*end != 0 || n < 0 || n > 2) {
            *error = "--play-info takes 0, 1 or 2";
            return -1;
        }
        options->playInfo = static_cast<int>(n);
    }
    *index += 1;  // at the value; the parser steps past it
    return 1;
}

bool beforeRuns(Host& host, const ExtensionOptions& options, std::string* error) {
    if (!options.parametersIn.empty() && !handBackParameters(host, options.parametersIn, error)) return false;
    if (options.scripted.empty() && options.loadDescriptor.empty() && options.saveDescriptor.empty() &&
        options.playInfo < 0)
        return true;
    std::vector<DescriptorValue> values;
    if (!options.loadDescriptor.empty()) {
        std::string text;
        if (!readKeptFile(options.loadDescriptor, "a descriptor", &text, error)) return false;
        if (!parseDescriptor(text, &values, error)) return false;
    }
    for (const std::string& assignment : options.scripted) {
        DescriptorValue v;
        parseScriptedValue(assignment, &v, error);
        bool replaced = false;
        for (DescriptorValue& existing : values)
            if (existing.key == v.key) existing = v, replaced = true;
        if (!replaced) values.push_back(v);
    }
    const bool playing = !options.scripted.empty() || !options.loadDescriptor.empty();
    const int16_t playInfo = static_cast<int16_t>(options.playInfo >= 0 ? options.playInfo : (playing ? 0 : 1));
    attachDescriptorStore(host, gStore, playInfo);
    if (playing) setPlayedDescriptor(gStore, makeDescriptor(host, values));
    return true;
}

bool afterRuns(Host& host, const RunReport&, const ExtensionOptions& options, std::string* error) {
    if (!options.parametersOut.empty() && !keepParameters(host, options.parametersOut, error)) return false;
    if (!host.descriptorParameters) return true;
    Handle written = host.descriptorParameters->descriptor;
    bool ok = true;
    if (!options.saveDescriptor.empty()) {
        std::ofstream out(options.saveDescriptor, std::ios::binary);
        out << formatDescriptor(descriptorValues(host, written));
        if (!out) {
            *error = "cannot write " + options.saveDescriptor;
            ok = false;
        }
    }
    // The recorded descriptor is the host's own: let it go with the command.
    if (written) host.handleProcs.disposeProc(written);
    host.descriptorParameters->descriptor = nullptr;
    return ok;
}

}  // namespace qhost
