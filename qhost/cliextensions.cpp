// The command line's extension options: scripted values and descriptor files.
#include "qhost/cliextensions.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qhost/descriptorstore.h"

namespace qhost {

namespace {
DescriptorStore gStore;  // lives for the whole command
}

const char* const kExtensionUsage =
    "  --param KEY=VALUE     a scripted value (integer, number with a point, true/false,\n"
    "                        TYPE:CODE enumeration, else text); the dialog is not asked for\n"
    "  --load-descriptor F   play the descriptor saved in file F\n"
    "  --save-descriptor F   save the descriptor the module writes at Finish\n"
    "  --play-info N         the host's dialog wish: 0 no dialog, 1 dialog, 2 silent\n";

int parseExtensionOption(const std::vector<std::string>& args, size_t* index, ExtensionOptions* options,
                         std::string* error) {
    const std::string& option = args[*index];
    const bool takesValue = option == "--param" || option == "--load-descriptor" ||
                            option == "--save-descriptor" || option == "--play-info";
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
    if (options.scripted.empty() && options.loadDescriptor.empty() && options.saveDescriptor.empty() &&
        options.playInfo < 0)
        return true;
    std::vector<DescriptorValue> values;
    if (!options.loadDescriptor.empty()) {
        std::ifstream in(options.loadDescriptor, std::ios::binary);
        if (!in) {
            *error = "cannot read " + options.loadDescriptor;
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (!parseDescriptor(text.str(), &values, error)) return false;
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
