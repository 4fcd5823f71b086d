// The command line's extension hooks; no extension options exist yet.
#include "qhost/cliextensions.h"

namespace qhost {

const char* const kExtensionUsage = "";

int parseExtensionOption(const std::vector<std::string>&, size_t*, ExtensionOptions*, std::string*) {
    return 0;
}

bool beforeRuns(Host&, const ExtensionOptions&, std::string*) { return true; }

bool afterRuns(Host&, const RunReport&, const ExtensionOptions&, std::string*) { return true; }

}  // namespace qhost
