// The host profiles: qhost's own behaviour and those of other hosts the modules meet.
#include "qhost/profiles.h"

namespace qhost {

const std::vector<HostProfile>& hostProfiles() {
    // Built once on the first call and returned by reference, so the name and description pointers
    // stay valid. This order is the order callers see, with "default" first.
    static const std::vector<HostProfile> profiles = {
        {"default", "qhost as it is: the module blends through the selection, state kept between runs",
         [](HostOptions*) {}},
        {"host-blend",
         "no mask for the module; the host blends the result through the selection; floatCoord 0",
         [](HostOptions* o) {
             o->hostBlendsSelection = true;
             o->floatCoord = VPoint{0, 0};
         }},
        {"fresh-state", "parameters handle and data slot empty at every run, scripted runs included",
         [](HostOptions* o) { o->freshState = true; }},
        {"late-advance", "advanceState once more after Finish; empty requests get empty buffers",
         [](HostOptions* o) {
             o->advanceAfterFinish = true;
             o->emptyBuffersNotNull = true;
         }},
        {"bare", "no Buffer suite, scripting record, property suite or displayPixels",
         [](HostOptions* o) {
             o->bufferSuite = false;
             o->scriptingRecord = false;
             o->displayPixels = false;
         }},
    };
    return profiles;
}

// Matching is exact and case-sensitive, and the first profile with that name applies. A profile
// sets only the fields its lambda names, so options set earlier survive unless the profile
// overwrites them.
bool applyHostProfile(const std::string& name, HostOptions* options) {
    for (const HostProfile& profile : hostProfiles())
        if (name == profile.name) {
            profile.apply(options);
            return true;
        }
    return false;
}

}  // namespace qhost
