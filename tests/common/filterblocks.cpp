// The host stand-ins of the filters' unit tests.
#include "filterblocks.h"

#include <gtest/gtest.h>

namespace filter_test {

namespace {

PIReadDescriptorState* const kReader = reinterpret_cast<PIReadDescriptorState*>(0x1);
PIWriteDescriptorState* const kWriter = reinterpret_cast<PIWriteDescriptorState*>(0x2);

// The value that getKey handed out last. `next` counts the values given so far, so the current one
// is played[next - 1]. It is null before the first getKey and after openRead rewinds.
const ScriptValue* current() {
  DescriptorStore& s = descriptorStore();
  return s.next > 0 && s.next <= s.played.size() ? &s.played[s.next - 1] : nullptr;
}

// Copies the zero-terminated key list into requestedKeys; a null list leaves it empty. It also
// rewinds `next`, so every open plays the values from the first one.
PIReadDescriptor QM_CDECL openRead(Handle, uint32_t* keys) {
  DescriptorStore& s = descriptorStore();
  s.requestedKeys.clear();
  for (uint32_t* k = keys; k && *k; ++k) s.requestedKeys.push_back(*k);
  s.next = 0;
  return kReader;
}
OSErr QM_CDECL closeRead(PIReadDescriptor) { return 0; }
Boolean QM_CDECL getKey(PIReadDescriptor, uint32_t* key, uint32_t* type, int32_t* flags) {
  DescriptorStore& s = descriptorStore();
  // Answers 0 once every played value has been given, which ends the module's key loop.
  if (s.next >= s.played.size()) return 0;
  const ScriptValue& v = s.played[s.next++];
  *key = v.key;
  *type = v.type;
  *flags = 0;
  return 1;
}
// A getter of the wrong type answers with an error, as a host does.
OSErr QM_CDECL getInteger(PIReadDescriptor, int32_t* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("long")) return -1;
  *value = v->integer;
  return 0;
}
OSErr QM_CDECL getFloat(PIReadDescriptor, double* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("doub")) return -1;
  *value = v->real;
  return 0;
}
OSErr QM_CDECL getBoolean(PIReadDescriptor, Boolean* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("bool")) return -1;
  *value = static_cast<Boolean>(v->integer);
  return 0;
}
OSErr QM_CDECL getEnumerated(PIReadDescriptor, uint32_t* value) {
  const ScriptValue* v = current();
  if (!v || v->type != fourCharCode("enum")) return -1;
  *value = v->enumValue;
  return 0;
}
// Always answers an empty Pascal string (length byte 0) and succeeds.
OSErr QM_CDECL getString(PIReadDescriptor, Str255* text) {
  (*text)[0] = 0;
  return 0;
}

// Clearing here makes `recorded` hold only the values of the latest write session.
PIWriteDescriptor QM_CDECL openWrite() {
  descriptorStore().recorded.clear();
  return kWriter;
}
// The fresh handle is the address of the store's descriptorData. disposeHandle does nothing, so
// nothing is freed when the module disposes it.
OSErr QM_CDECL closeWrite(PIWriteDescriptor, Handle* fresh) {
  *fresh = &descriptorStore().descriptorData;
  return 0;
}
// Each put appends one ScriptValue in call order, shaped as the script helpers build them. Tests
// can therefore compare `recorded` with values built by those helpers.
OSErr QM_CDECL putInteger(PIWriteDescriptor, uint32_t key, int32_t value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("long");
  v.integer = value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putFloat(PIWriteDescriptor, uint32_t key, const double* value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("doub");
  v.real = *value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putBoolean(PIWriteDescriptor, uint32_t key, Boolean value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("bool");
  v.integer = value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
OSErr QM_CDECL putEnumerated(PIWriteDescriptor, uint32_t key, uint32_t type, uint32_t value) {
  ScriptValue v;
  v.key = key;
  v.type = fourCharCode("enum");
  v.enumType = type;
  v.enumValue = value;
  descriptorStore().recorded.push_back(v);
  return 0;
}
// Strings are accepted but not recorded.
OSErr QM_CDECL putString(PIWriteDescriptor, uint32_t, const Str255*) { return 0; }
void QM_CDECL disposeHandle(Handle) {}

}  // namespace

// The key must be a four-character literal (five chars with the terminator), packed by
// fourCharCode.
ScriptValue scriptInt(const char (&key)[5], int32_t v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("long");
  s.integer = v;
  return s;
}

ScriptValue scriptFloat(const char (&key)[5], double v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("doub");
  s.real = v;
  return s;
}

ScriptValue scriptBool(const char (&key)[5], bool v) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("bool");
  s.integer = v ? 1 : 0;
  return s;
}

ScriptValue scriptEnum(const char (&key)[5], const char (&type)[5], const char (&value)[5]) {
  ScriptValue s;
  s.key = fourCharCode(key);
  s.type = fourCharCode("enum");
  s.enumType = fourCharCode(type);
  s.enumValue = fourCharCode(value);
  return s;
}

// One store for the whole test program. The FilterBlocks constructor resets it for each test.
DescriptorStore& descriptorStore() {
  static DescriptorStore store;
  return store;
}

FilterBlocks::FilterBlocks() {
  record->hostSig = fourCharCode("8BIM");
  handleProcs.disposeProc = disposeHandle;
  record->handleProcs = &handleProcs;
  parameters->zoom = 1;
  // Starts each test with no played, recorded or requested values left from an earlier one.
  descriptorStore() = DescriptorStore();
}

// Only the listed procedures are filled in; the rest stay null from the value-initialised members.
void FilterBlocks::offerDescriptor(const std::vector<ScriptValue>& values, int16_t playInfo) {
  readProcs.numReadDescriptorProcs = 18;
  readProcs.openReadDescriptorProc = openRead;
  readProcs.closeReadDescriptorProc = closeRead;
  readProcs.getKeyProc = getKey;
  readProcs.getIntegerProc = getInteger;
  readProcs.getFloatProc = getFloat;
  readProcs.getBooleanProc = getBoolean;
  readProcs.getEnumeratedProc = getEnumerated;
  readProcs.getStringProc = getString;
  writeProcs.numWriteDescriptorProcs = 16;
  writeProcs.openWriteDescriptorProc = openWrite;
  writeProcs.closeWriteDescriptorProc = closeWrite;
  writeProcs.putIntegerProc = putInteger;
  writeProcs.putFloatProc = putFloat;
  writeProcs.putBooleanProc = putBoolean;
  writeProcs.putEnumeratedProc = putEnumerated;
  writeProcs.putStringProc = putString;
  descriptorParameters.readDescriptorProcs = &readProcs;
  descriptorParameters.writeDescriptorProcs = &writeProcs;
  descriptorParameters.playInfo = playInfo;
  // The handle points at descriptorData, so it is non-null even while descriptorData itself is
  // null.
  descriptorParameters.descriptor = &descriptorStore().descriptorData;
  record->descriptorParameters = &descriptorParameters;
  descriptorStore().played = values;
}

Image::Image(int32_t width, int32_t height, int32_t format) {
  // Zeroes the record before initPyramidImage and createPyramidImage fill it.
  std::memset(&record, 0, sizeof record);
  initPyramidImage(&record, nullptr);
  // EXPECT rather than ASSERT, because a constructor cannot end the test; a failure is recorded
  // and the test goes on.
  EXPECT_TRUE(createPyramidImage(&record, width, height, format, kEdgeClamp, false));
}

// Frees what createPyramidImage allocated for the record.
Image::~Image() { freePyramidImage(&record); }

}  // namespace filter_test
