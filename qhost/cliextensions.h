// Hook points of the command line for the features that build on a basic run: scripted
// parameters (--param KEY=VALUE), descriptors saved and replayed (--save-descriptor,
// --load-descriptor), the parameters block kept on disk
// (--params-in, --params-out) and the module's dialog on Windows (--show-dialog).
#pragma once
#include <string>
#include <vector>

#include "qhost/host.h"

namespace qhost {

// What those options asked for; fields are added with the features.
struct ExtensionOptions {
    std::vector<std::string> scripted;  // KEY=VALUE, in the order given
    std::string loadDescriptor;         // a descriptor file to play
    std::string saveDescriptor;         // where the descriptor written at Finish goes
    int playInfo = -1;                  // -1: 0 when values are played, else 1
    std::string parametersIn;           // a kept parameters block handed back before the first run
    std::string parametersOut;          // where the parameters block goes after the last run
};

// Usage lines of the options below (each line ends with '\n'); empty while there are none.
extern const char* const kExtensionUsage;

// Offered every option the basic parser does not know, at args[*index]. Returns 1 when it took
// the option (advancing *index past its value), 0 when the option is unknown here, -1 with
// *error set when the option is known but its value is not.
int parseExtensionOption(const std::vector<std::string>& args, size_t* index, ExtensionOptions* options,
                         std::string* error);

// Called once the host exists and before the first run (e.g. to attach a descriptor to play).
bool beforeRuns(Host& host, const ExtensionOptions& options, std::string* error);

// Called after the last run (e.g. to save the descriptor the module wrote).
bool afterRuns(Host& host, const RunReport& last, const ExtensionOptions& options, std::string* error);

}  // namespace qhost
