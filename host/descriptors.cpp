// Scripting descriptors: read at Start, written at Finish.
#include "host/descriptors.h"

#include <cstring>

#include "host/hooks.h"
#include "host/hostrecord.h"
#include "host/strings.h"

namespace {

// Both accessors give null outside a filter record (the About call); callers dereference them only
// after descriptorProcsAvailable has passed, which needs the record too.
ReadDescriptorProcs* readProcs() { return gModule.record ? hostReadDescriptorProcs() : nullptr; }
WriteDescriptorProcs* writeProcs() { return gModule.record ? hostWriteDescriptorProcs() : nullptr; }

// Does nothing on a null handle or when the host offers no dispose procedure.
void disposeHostHandle(Handle h) {
  HandleProcs* procs = hostHandleProcs();
  if (h && procs && procs->disposeProc) procs->disposeProc(h);
}

// Closes a reader; the descriptor handle is disposed only when the read consumed it.
int16_t closeReader(PIReadDescriptor* reader, bool disposeDescriptor) {
  // A null pointer or an already-closed reader counts as closed and returns 0, so closing twice is
  // harmless.
  if (!reader || !*reader) return 0;
  int16_t result = readProcs()->closeReadDescriptorProc(*reader);
  *reader = nullptr;
  // Only closeReadDescriptor asks for disposal: after a real read the descriptor is consumed, and
  // clearing the field keeps anything later from reading a disposed handle.
  PIDescriptorParameters* parameters = hostDescriptorParameters();
  if (disposeDescriptor && parameters && parameters->descriptor) {
    disposeHostHandle(parameters->descriptor);
    parameters->descriptor = nullptr;
  }
  return result;
}

}  // namespace

// These host signatures are excluded from scripting by descriptorPresent and
// readScriptParamsFrame.
bool isPspHost() {
  uint32_t sig = hostSignature();
  return sig == fourCharCode("PSP8") || sig == fourCharCode("PSP9");
}

// The layer counts as present only when the procedure version is 0, at least 18 read and 16 write
// procedures are listed, and every procedure this file calls is non-null; after a true result
// readProcs and writeProcs can be dereferenced without further checks.
bool descriptorProcsAvailable() {
  PIDescriptorParameters* parameters = gModule.record ? hostDescriptorParameters() : nullptr;
  if (!parameters) return false;
  const ReadDescriptorProcs* r = parameters->readDescriptorProcs;
  const WriteDescriptorProcs* w = parameters->writeDescriptorProcs;
  if (!r || !w) return false;
  if (r->readDescriptorProcsVersion != 0 || w->writeDescriptorProcsVersion != 0) return false;
  if (r->numReadDescriptorProcs < 18 || w->numWriteDescriptorProcs < 16) return false;
  return r->openReadDescriptorProc && r->closeReadDescriptorProc && r->getKeyProc &&
         r->getIntegerProc && r->getFloatProc && r->getBooleanProc && r->getEnumeratedProc &&
         r->getStringProc && w->openWriteDescriptorProc && w->closeWriteDescriptorProc &&
         w->putIntegerProc && w->putFloatProc && w->putBooleanProc && w->putEnumeratedProc &&
         w->putStringProc;
}

// Opens the descriptor with an empty key list only to learn whether it can be read.
bool descriptorPresent() {
  if (isPspHost() || !descriptorProcsAvailable()) return false;
  PIDescriptorParameters* parameters = hostDescriptorParameters();
  if (!parameters->descriptor) return false;
  static const uint32_t noKeys[1] = {0};
  PIReadDescriptor reader = readProcs()->openReadDescriptorProc(parameters->descriptor,
                                                                const_cast<uint32_t*>(noKeys));
  if (!reader) return false;
  // Only a test: the descriptor stays with the host for the real read.
  closeReader(&reader, false);
  return true;
}

// Any descriptor, even a null one, is handed to the host here; the null result means only that the
// procedures are unavailable.
PIReadDescriptor openReadDescriptor(const uint32_t* keys) {
  PIDescriptorParameters* parameters = hostDescriptorParameters();
  if (!parameters || !descriptorProcsAvailable()) return nullptr;
  return readProcs()->openReadDescriptorProc(parameters->descriptor, const_cast<uint32_t*>(keys));
}

int16_t closeReadDescriptor(PIReadDescriptor* reader) { return closeReader(reader, true); }

// False on a null reader or when the host reports no further key, which ends the read loop in
// readScriptParamsFrame.
bool getDescriptorKey(PIReadDescriptor reader, uint32_t* key, uint32_t* type, int32_t* flags) {
  return reader && readProcs()->getKeyProc(reader, key, type, flags) != 0;
}

int16_t getDescriptorInteger(PIReadDescriptor reader, int32_t* value) {
  return readProcs()->getIntegerProc(reader, value);
}
int16_t getDescriptorFloat(PIReadDescriptor reader, double* value) {
  return readProcs()->getFloatProc(reader, value);
}
int16_t getDescriptorBoolean(PIReadDescriptor reader, uint8_t* value) {
  // The host writes its own Boolean type into a local, which is then narrowed to the caller's
  // byte.
  Boolean b = 0;
  int16_t result = readProcs()->getBooleanProc(reader, &b);
  *value = b;
  return result;
}
int16_t getDescriptorEnum(PIReadDescriptor reader, uint32_t* value) {
  return readProcs()->getEnumeratedProc(reader, value);
}
int16_t getDescriptorString(PIReadDescriptor reader, char* buffer) {
  // Clearing all 256 bytes first means the in-place conversion from the host's length-prefixed
  // string always leaves a NUL-terminated text.
  std::memset(buffer, 0, 256);
  int16_t result = readProcs()->getStringProc(reader, reinterpret_cast<Str255*>(buffer));
  pToCString(buffer);
  return result;
}

PIWriteDescriptor openWriteDescriptor() {
  if (!descriptorProcsAvailable()) return nullptr;
  return writeProcs()->openWriteDescriptorProc();
}

// The old descriptor is disposed before the close, and the handle the host returns becomes the new
// descriptor, with recordInfo reset to 0.
int16_t closeWriteDescriptor(PIWriteDescriptor* writer) {
  if (!writer || !*writer) return 0;
  PIDescriptorParameters* parameters = hostDescriptorParameters();
  if (parameters->descriptor) {
    disposeHostHandle(parameters->descriptor);
    parameters->descriptor = nullptr;
  }
  Handle fresh = nullptr;
  int16_t result = writeProcs()->closeWriteDescriptorProc(*writer, &fresh);
  parameters->descriptor = fresh;
  parameters->recordInfo = 0;
  *writer = nullptr;
  return result;
}

int16_t putDescriptorInteger(DescriptorWriter* w, uint32_t key, int32_t value) {
  return writeProcs()->putIntegerProc(w->token, key, value);
}
int16_t putDescriptorFloat(DescriptorWriter* w, uint32_t key, double value) {
  return writeProcs()->putFloatProc(w->token, key, &value);
}
int16_t putDescriptorBoolean(DescriptorWriter* w, uint32_t key, uint8_t value) {
  return writeProcs()->putBooleanProc(w->token, key, value);
}
int16_t putDescriptorEnum(DescriptorWriter* w, uint32_t key, uint32_t type, uint32_t value) {
  return writeProcs()->putEnumeratedProc(w->token, key, type, value);
}
int16_t putDescriptorString(DescriptorWriter* w, uint32_t key, const char* text) {
  // Null text writes an empty string; longer text is cut to fit the 256-byte length-prefixed
  // buffer.
  unsigned char buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  if (text) strCopyBounded(reinterpret_cast<char*>(buffer), sizeof buffer, text);
  cToPString(buffer);
  return writeProcs()->putStringProc(w->token, key, reinterpret_cast<const Str255*>(buffer));
}

// On an excluded host, or when the procedures are missing, returns 0 without touching data, not
// even showDialog. Defaults are applied only when the reader opens, so a failed open keeps the
// current parameters.
int16_t readScriptParamsFrame(PluginData* data, const uint32_t* keys, ScriptKeyReader readKey) {
  if (isPspHost() || !descriptorProcsAvailable()) return 0;
  PIReadDescriptor reader = openReadDescriptor(keys);
  int16_t result = 0;
  if (reader) {
    setDefaultParameters(data);
    uint32_t key = 0, type = 0;
    int32_t flags = 0;
    while (getDescriptorKey(reader, &key, &type, &flags)) readKey(data, reader, key, type);
    result = closeReadDescriptor(&reader);
  }
  // hostDescriptorParameters is non-null here because descriptorProcsAvailable has already passed.
  data->showDialog = hostDescriptorParameters()->playInfo == plugInDialogDisplay;
  return result;
}

int16_t writeScriptParams(PluginData* data) {
  if (!descriptorProcsAvailable()) return 0;
  DescriptorWriter writer{openWriteDescriptor()};
  if (!writer.token) return 0;
  // The writer is closed whatever writeSettings returns, and that result, not the close's, is what
  // the caller gets.
  int16_t result = writeSettings(data, nullptr, 0, &writer, 0);
  closeWriteDescriptor(&writer.token);
  return result;
}
