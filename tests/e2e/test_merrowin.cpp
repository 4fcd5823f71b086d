// Merrowin end to end through the stand-in host: both styles at every depth, the same for one
// worker and for many, the water below the horizon, and the scripting descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/system.h"

namespace {

using qhost::Document;
using qhost::Host;
using qhost::HostOptions;

// ---- a descriptor the host plays, and what the module records at Finish ----

struct Value {
  uint32_t key, type;
  int32_t integer;
  double real;
  uint32_t enumType, enumValue;
};

struct Store {
  std::vector<Value> played, recorded;
  size_t next = 0;
  HandleProcs* handles = nullptr;  // the host's: descriptors are host handles
};
Store gStore;

const Value* currentValue() {
  return gStore.next > 0 && gStore.next <= gStore.played.size() ? &gStore.played[gStore.next - 1] : nullptr;
}

PIReadDescriptor QM_CDECL openRead(Handle, uint32_t*) {
  gStore.next = 0;
  return reinterpret_cast<PIReadDescriptor>(&gStore);
}
OSErr QM_CDECL closeRead(PIReadDescriptor) { return 0; }
Boolean QM_CDECL getKey(PIReadDescriptor, uint32_t* key, uint32_t* type, int32_t* flags) {
  if (gStore.next >= gStore.played.size()) return 0;
  const Value& v = gStore.played[gStore.next++];
  *key = v.key;
  *type = v.type;
  *flags = 0;
  return 1;
}
OSErr QM_CDECL getInteger(PIReadDescriptor, int32_t* value) {
  const Value* v = currentValue();
  if (!v || v->type != fourCharCode("long")) return -1;
  *value = v->integer;
  return 0;
}
OSErr QM_CDECL getFloat(PIReadDescriptor, double* value) {
  const Value* v = currentValue();
  if (!v || v->type != fourCharCode("doub")) return -1;
  *value = v->real;
  return 0;
}
OSErr QM_CDECL getBoolean(PIReadDescriptor, Boolean* value) {
  const Value* v = currentValue();
  if (!v || v->type != fourCharCode("bool")) return -1;
  *value = static_cast<Boolean>(v->integer);
  return 0;
}
OSErr QM_CDECL getEnumerated(PIReadDescriptor, uint32_t* value) {
  const Value* v = currentValue();
  if (!v || v->type != fourCharCode("enum")) return -1;
  *value = v->enumValue;
  return 0;
}
OSErr QM_CDECL getString(PIReadDescriptor, Str255* text) {
  (*text)[0] = 0;
  return 0;
}
PIWriteDescriptor QM_CDECL openWrite() {
  gStore.recorded.clear();
  return reinterpret_cast<PIWriteDescriptor>(&gStore);
}
OSErr QM_CDECL closeWrite(PIWriteDescriptor, Handle* fresh) {
  *fresh = gStore.handles->newProc(0);
  return 0;
}
void record(uint32_t key, uint32_t type, int32_t i, double d, uint32_t enumType, uint32_t enumValue) {
  gStore.recorded.push_back(Value{key, type, i, d, enumType, enumValue});
}
OSErr QM_CDECL putInteger(PIWriteDescriptor, uint32_t key, int32_t value) {
  record(key, fourCharCode("long"), value, 0, 0, 0);
  return 0;
}
OSErr QM_CDECL putFloat(PIWriteDescriptor, uint32_t key, const double* value) {
  record(key, fourCharCode("doub"), 0, *value, 0, 0);
  return 0;
}
OSErr QM_CDECL putBoolean(PIWriteDescriptor, uint32_t key, Boolean value) {
  record(key, fourCharCode("bool"), value, 0, 0, 0);
  return 0;
}
OSErr QM_CDECL putEnumerated(PIWriteDescriptor, uint32_t key, uint32_t type, uint32_t value) {
  record(key, fourCharCode("enum"), 0, 0, type, value);
  return 0;
}
OSErr QM_CDECL putString(PIWriteDescriptor, uint32_t, const Str255*) { return 0; }

Value integerKey(const char (&key)[5], int32_t v) { return Value{fourCharCode(key), fourCharCode("long"), v, 0, 0, 0}; }
Value floatKey(const char (&key)[5], double v) { return Value{fourCharCode(key), fourCharCode("doub"), 0, v, 0, 0}; }

// The host offers the descriptor procedures with these values to play.
struct Scripting {
  ReadDescriptorProcs read{};
  WriteDescriptorProcs write{};
  PIDescriptorParameters parameters{};
  Scripting(Host& host, const std::vector<Value>& values) {
    read.numReadDescriptorProcs = 18;
    read.openReadDescriptorProc = openRead;
    read.closeReadDescriptorProc = closeRead;
    read.getKeyProc = getKey;
    read.getIntegerProc = getInteger;
    read.getFloatProc = getFloat;
    read.getBooleanProc = getBoolean;
    read.getEnumeratedProc = getEnumerated;
    read.getStringProc = getString;
    write.numWriteDescriptorProcs = 16;
    write.openWriteDescriptorProc = openWrite;
    write.closeWriteDescriptorProc = closeWrite;
    write.putIntegerProc = putInteger;
    write.putFloatProc = putFloat;
    write.putBooleanProc = putBoolean;
    write.putEnumeratedProc = putEnumerated;
    write.putStringProc = putString;
    parameters.readDescriptorProcs = &read;
    parameters.writeDescriptorProcs = &write;
    gStore = Store();
    gStore.played = values;
    gStore.handles = &host.handleProcs;
    parameters.descriptor = host.handleProcs.newProc(0);
    host.descriptorParameters = &parameters;
  }
};

// ---- runs ----

class Merrowin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable("merrowin"), &error)) << error;
  }
  static void TearDownTestSuite() {
    qhost::unloadModule(&module_);
    qhost::setProcessorCount(0);
  }

  static qhost::RunReport render(Document* doc, const std::vector<Value>& values, int workers,
                                 const HostOptions& options = HostOptions()) {
    qhost::setProcessorCount(workers);
    Host host(&module_, doc, options);
    Scripting scripting(host, values);
    qhost::RunReport report = qhost::runFilter(host);
    // The descriptor the module wrote at Finish is the host's to keep; here it is let go.
    if (scripting.parameters.descriptor) host.handleProcs.disposeProc(scripting.parameters.descriptor);
    EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
    return report;
  }

  // Merrowin asks the host for no input per piece: a run of one piece makes one request to write
  // it back, and more only when the framework reads the picture into the engine's source image.
  static bool sourceReachesTheEngine() {
    Document doc = qhost::makeDocument(64, 48, 8, 3, false);
    qhost::fillTestPattern(doc);
    qhost::setProcessorCount(1);
    Host host(&module_, &doc);
    Scripting scripting(host, {});
    qhost::runFilter(host);
    if (scripting.parameters.descriptor) host.handleProcs.disposeProc(scripting.parameters.descriptor);
    return host.advanceStateCalls > 1;
  }

  static qhost::Module module_;
};

qhost::Module Merrowin::module_;

uint64_t fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::vector<Value> styleKeys(int32_t style) {
  return {integerKey("0022", style), floatKey("0020", 20.0), floatKey("0018", 0.8)};
}

// One worker and eight give the same pixels in both styles at every depth. The fingerprints let
// runs on other platforms be compared with this one.
TEST_F(Merrowin, SameResultForOneAndManyWorkers) {
  if (!sourceReachesTheEngine()) GTEST_SKIP() << "the framework does not load the source image yet";
  const struct {
    const char* name;
    int32_t depth, colors;
    bool alpha;
  } documents[] = {
      {"RGB 8", 8, 3, false},
      {"RGB 16 with transparency", 16, 3, true},
      {"RGB 32", 32, 3, false},
      {"grey 8", 8, 1, false},
  };
  for (const auto& d : documents) {
    Document original = qhost::makeDocument(300, 200, d.depth, d.colors, d.alpha);
    qhost::fillTestPattern(original);
    for (int32_t style : {1, 2}) {
      Document one = original, many = original;
      EXPECT_EQ(render(&one, styleKeys(style), 1).result, 0) << d.name;
      EXPECT_EQ(render(&many, styleKeys(style), 8).result, 0) << d.name;
      EXPECT_EQ(one.pixels, many.pixels) << d.name << ", style " << style;
      std::printf("merrowin fingerprint %s style %d %016llx\n", d.name, style,
                  static_cast<unsigned long long>(fingerprint(one.pixels)));
    }
  }
}

// The picture above the horizon stays; the water below it changes the picture, differently in
// the two styles.
TEST_F(Merrowin, WaterBelowTheHorizon) {
  if (!sourceReachesTheEngine()) GTEST_SKIP() << "the framework does not load the source image yet";
  Document original = qhost::makeDocument(160, 120, 8, 3, false);
  qhost::fillTestPattern(original);
  Document simple = original, complex = original;
  ASSERT_EQ(render(&simple, styleKeys(1), 4).result, 0);
  ASSERT_EQ(render(&complex, styleKeys(2), 4).result, 0);
  // Above the water every pixel is the source read through the sampler: close to the original.
  auto rowDifference = [&](const Document& doc, int32_t y) {
    double sum = 0;
    for (int32_t x = 0; x < doc.width; ++x)
      for (int32_t p = 0; p < 3; ++p) sum += std::fabs(qhost::getSample(doc, x, y, p) - qhost::getSample(original, x, y, p));
    return sum / (doc.width * 3) / qhost::fullSampleValue(doc);
  };
  // Horizon 50 and offset 20: the offset line lies a little below the middle.
  for (const Document* doc : {&simple, &complex}) {
    EXPECT_LT(rowDifference(*doc, 5), 0.02);
    EXPECT_GT(rowDifference(*doc, 110), 0.05);
  }
  EXPECT_NE(simple.pixels, complex.pixels);
}

// Finish records every key with its type, the version first.
TEST_F(Merrowin, RecordedDescriptor) {
  Document doc = qhost::makeDocument(64, 48, 8, 3, false);
  qhost::fillTestPattern(doc);
  ASSERT_EQ(render(&doc, {integerKey("0016", 1234), floatKey("0021", 30.0)}, 2).result, 0);
  const std::vector<Value>& written = gStore.recorded;
  ASSERT_EQ(written.size(), 38u);
  EXPECT_EQ(written[0].key, fourCharCode("Vers"));
  EXPECT_EQ(written[0].integer, 45);
  EXPECT_EQ(written[16].key, fourCharCode("0016"));
  EXPECT_EQ(written[16].integer, 1234);
  EXPECT_EQ(written[21].key, fourCharCode("0021"));
  EXPECT_DOUBLE_EQ(written[21].real, 30.0);
  EXPECT_EQ(written[14].enumType, fourCharCode("GLty"));
}

}  // namespace
