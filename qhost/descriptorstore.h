// The host's scripting descriptors: the read and write procedures over values kept in host
// handles, so a run can be given scripted values and the descriptor a module writes at Finish
// can be saved and played back in a later run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/pluginabi.h"
#include "qhost/host.h"

namespace qhost {

struct DescriptorValue {
    uint32_t key = 0;
    uint32_t type = 0;         // 'long', 'doub', 'bool', 'enum', 'TEXT'
    int32_t integer = 0;
    double number = 0;
    bool boolean = false;
    uint32_t enumType = 0, enumValue = 0;
    std::string text;
};

struct DescriptorStats {
    int32_t readersOpened = 0, readersClosed = 0;
    int32_t writersOpened = 0, writersClosed = 0;
    std::vector<uint32_t> lastKeyList;  // the key array the module opened its reader with
};

struct DescriptorStore {
    PIDescriptorParameters parameters{};
    ReadDescriptorProcs readProcs{};
    WriteDescriptorProcs writeProcs{};
    DescriptorStats stats;
};

// Offers the descriptor procedures to the host's module. playInfo: 0 don't display the dialog,
// 1 display it, 2 silent. The descriptor to play (or none) is set with setPlayedDescriptor.
void attachDescriptorStore(Host& host, DescriptorStore& store, int16_t playInfo, int16_t recordInfo = 0);

// A new descriptor handle (from the host's handle procedures) holding the values.
Handle makeDescriptor(Host& host, const std::vector<DescriptorValue>& values);
void setPlayedDescriptor(DescriptorStore& store, Handle descriptor);
// The values held by a descriptor handle (empty for null).
std::vector<DescriptorValue> descriptorValues(const Host& host, Handle descriptor);

// Text form, one value a line: KEY TYPE VALUE (enum: KEY enum TYPE CODE; TEXT to the line's end).
std::string formatDescriptor(const std::vector<DescriptorValue>& values);
bool parseDescriptor(const std::string& text, std::vector<DescriptorValue>* values, std::string* error);
// KEY=VALUE as given on the command line: an integer, a number with a point, true/false,
// TYPE:CODE for an enumeration, anything else a text.
bool parseScriptedValue(const std::string& assignment, DescriptorValue* value, std::string* error);

}  // namespace qhost
