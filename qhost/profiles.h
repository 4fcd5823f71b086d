// Named presets of host options: the ways other paint programs serve the interface, for the
// command line (--profile) and the end-to-end tables.
#pragma once
#include <string>
#include <vector>

#include "qhost/host.h"

namespace qhost {

struct HostProfile {
    const char* name;
    const char* description;  // one line, for --help
    void (*apply)(HostOptions* options);
};

// "default" first, then the other hosts' behaviours.
const std::vector<HostProfile>& hostProfiles();

// Sets the profile's options on top of *options; false when no profile has that name.
bool applyHostProfile(const std::string& name, HostOptions* options);

}  // namespace qhost
