// Reading a module's PiPL and AETE resources (the little-endian Windows layout).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qhost {

// Describes what a module's PiPL and AETE resources declare, as plain structs that parsePipl and
// parseAete fill from a resource's raw bytes, each returning a bool with an error string beside
// it. PiplInfo keeps every property as a PiplProperty (vendor, key, id and its bytes) next to the
// fields taken out of them. findPiplProperty, piplSupportsMode and piplEntryForThisBuild then
// answer questions from a filled PiplInfo. AeteInfo holds one suite and the one event in it, with
// that event's parameters and enumerations.
struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data;  // `length` bytes, without the padding
};

struct PiplInfo {
    std::vector<PiplProperty> properties;
    uint32_t kind = 0;
    int32_t version = 0;
    std::string name;      // Pascal strings, Windows-1252 bytes as stored
    std::string category;
    std::string entryX86;  // 'wx86'
    std::string entryX64;  // '8664'
    std::vector<uint8_t> modes;
    bool hasFilterCaseInfo = false;
    // Seven rows of four bytes: row 0 is filter case 1 and row 6 is case 7, read together with
    // hasFilterCaseInfo.
    std::array<std::array<uint8_t, 4>, 7> filterCaseInfo{};  // per filter case 1..7
    bool hasTerminology = false;
    int32_t terminologyVersion = 0;
    uint32_t terminologyClass = 0;
    uint32_t terminologyEvent = 0;
    int16_t terminologyId = 0;
    std::string terminologyScope;
    std::string enableExpression;
    uint32_t hostSignature = 0;
};

bool parsePipl(const uint8_t* data, size_t size, PiplInfo* info, std::string* error);
const PiplProperty* findPiplProperty(const PiplInfo& info, uint32_t key);
bool piplSupportsMode(const PiplInfo& info, int16_t imageMode);
// The entry-point name a host of this build's architecture uses.
const std::string& piplEntryForThisBuild(const PiplInfo& info);

struct AeteParameter {
    std::string name;
    uint32_t key = 0;
    uint32_t type = 0;
    std::string description;
    uint16_t flags = 0;
};

struct AeteEnumValue {
    std::string name;
    uint32_t key = 0;
    std::string description;
};

struct AeteEnumeration {
    uint32_t type = 0;
    std::vector<AeteEnumValue> values;
};

struct AeteInfo {
    uint8_t majorVersion = 0, minorVersion = 0;
    int16_t language = 0, script = 0;
    std::string suiteVendor, suiteDescription;
    uint32_t suiteId = 0;
    int16_t suiteLevel = 0, suiteVersion = 0;
    std::string eventName, eventDescription;
    uint32_t eventClass = 0, eventId = 0;
    uint32_t replyType = 0;
    uint16_t replyFlags = 0;
    uint32_t directType = 0;
    uint16_t directFlags = 0;
    std::vector<AeteParameter> parameters;
    // Only counts are kept for classes and comparisons; no records of them are stored.
    int16_t classCount = 0, comparisonCount = 0;
    std::vector<AeteEnumeration> enumerations;
};

bool parseAete(const uint8_t* data, size_t size, AeteInfo* info, std::string* error);

std::string fourCharText(uint32_t code);

}  // namespace qhost
