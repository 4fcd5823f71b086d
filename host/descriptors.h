// The scripting descriptor layer over the host's read and write procedures.
#pragma once
#include <cstdint>

#include "host/blocks.h"
#include "host/pluginabi.h"

struct DescriptorWriter {
  PIWriteDescriptor token;
};

bool isPspHost();
bool descriptorProcsAvailable();
bool descriptorPresent();

PIReadDescriptor openReadDescriptor(const uint32_t* keys);
int16_t closeReadDescriptor(PIReadDescriptor* reader);
bool getDescriptorKey(PIReadDescriptor reader, uint32_t* key, uint32_t* type, int32_t* flags);
int16_t getDescriptorInteger(PIReadDescriptor reader, int32_t* value);
int16_t getDescriptorFloat(PIReadDescriptor reader, double* value);
int16_t getDescriptorBoolean(PIReadDescriptor reader, uint8_t* value);
int16_t getDescriptorEnum(PIReadDescriptor reader, uint32_t* value);
// buffer: 256 bytes; comes back as a NUL-terminated text.
int16_t getDescriptorString(PIReadDescriptor reader, char* buffer);

PIWriteDescriptor openWriteDescriptor();
int16_t closeWriteDescriptor(PIWriteDescriptor* writer);
int16_t putDescriptorInteger(DescriptorWriter* writer, uint32_t key, int32_t value);
int16_t putDescriptorFloat(DescriptorWriter* writer, uint32_t key, double value);
int16_t putDescriptorBoolean(DescriptorWriter* writer, uint32_t key, uint8_t value);
int16_t putDescriptorEnum(DescriptorWriter* writer, uint32_t key, uint32_t type, uint32_t value);
int16_t putDescriptorString(DescriptorWriter* writer, uint32_t key, const char* text);

// The reading frame every filter's readScriptParams follows: defaults first,
// then each delivered key through readKey, then showDialog from playInfo.
typedef void (*ScriptKeyReader)(PluginData* data, PIReadDescriptor reader, uint32_t key, uint32_t type);
int16_t readScriptParamsFrame(PluginData* data, const uint32_t* keys, ScriptKeyReader readKey);

int16_t writeScriptParams(PluginData* data);
