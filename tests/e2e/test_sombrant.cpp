// Sombrant end to end through the stand-in host: renders at every depth in both qualities,
// the same for one worker and for many, tiny filter rectangles, and the scripting descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qhost/host.h"
#include "qhost/module.h"
#include "qhost/resources.h"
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
Value booleanKey(const char (&key)[5], bool v) { return Value{fourCharCode(key), fourCharCode("bool"), v ? 1 : 0, 0, 0, 0}; }
Value floatKey(const char (&key)[5], double v) { return Value{fourCharCode(key), fourCharCode("doub"), 0, v, 0, 0}; }
Value shapeKey(const char (&code)[5]) {
  return Value{fourCharCode("SBky"), fourCharCode("enum"), 0, 0, fourCharCode("SBty"), fourCharCode(code)};
}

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

class Sombrant : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable("sombrant"), &error)) << error;
  }
  static void TearDownTestSuite() {
    qhost::unloadModule(&module_);
    qhost::setProcessorCount(0);
  }

  // Renders the document with the scripted values on the given number of workers.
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

  static qhost::Module module_;
};

qhost::Module Sombrant::module_;

uint64_t fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// One worker and eight give the same pixels; high quality differs from normal quality. The
// fingerprints let runs on other platforms be compared with this one.
TEST_F(Sombrant, SameResultForOneAndManyWorkers) {
  const struct {
    const char* name;
    int32_t depth, colors;
    bool alpha;
  } documents[] = {
      {"RGB 8", 8, 3, false},          {"RGB 8 with transparency", 8, 3, true},
      {"RGB 16", 16, 3, false},        {"grey 16 with transparency", 16, 1, true},
      {"RGB 32", 32, 3, false},        {"grey 8", 8, 1, false},
  };
  for (const auto& d : documents) {
    Document original = qhost::makeDocument(300, 200, d.depth, d.colors, d.alpha);
    qhost::fillTestPattern(original);
    std::vector<uint8_t> byQuality[2];
    for (int quality = 0; quality < 2; ++quality) {
      const std::vector<Value> values = {integerKey("0007", 80), integerKey("0011", 60),
                                         integerKey("0010", 30), booleanKey("0021", quality == 1)};
      Document one = original, many = original;
      EXPECT_EQ(render(&one, values, 1).result, 0) << d.name;
      EXPECT_EQ(render(&many, values, 8).result, 0) << d.name;
      EXPECT_NE(one.pixels, original.pixels) << d.name;
      EXPECT_EQ(one.pixels, many.pixels) << d.name << (quality ? ", high quality" : ", normal");
      byQuality[quality] = one.pixels;
      std::printf("sombrant fingerprint %s %s %016llx\n", d.name, quality ? "high" : "normal",
                  static_cast<unsigned long long>(fingerprint(one.pixels)));
    }
    EXPECT_NE(byQuality[0], byQuality[1]) << d.name;
  }
}

// Filter rectangles of one pixel, one column and one row.
TEST_F(Sombrant, TinyFilterRectangles) {
  const VRect rects[] = {{10, 10, 11, 11}, {0, 5, 300, 6}, {7, 0, 8, 300}, {0, 0, 300, 1}};
  for (const VRect& r : rects) {
    for (int quality = 0; quality < 2; ++quality) {
      Document doc = qhost::makeDocument(300, 300, 8, 3, true);
      qhost::fillTestPattern(doc);
      const Document original = doc;
      HostOptions options;
      options.hasFilterRect = true;
      options.filterRect = r;
      const qhost::RunReport report = render(&doc, {booleanKey("0021", quality == 1)}, 4, options);
      EXPECT_EQ(report.result, 0) << r.top << "," << r.left << " " << r.bottom << "," << r.right;
      // Only the rectangle may change.
      for (int32_t y = 0; y < doc.height; ++y)
        for (int32_t x = 0; x < doc.width; ++x) {
          if (y >= r.top && y < r.bottom && x >= r.left && x < r.right) continue;
          for (int32_t p = 0; p < 4; ++p)
            ASSERT_EQ(qhost::getSample(doc, x, y, p), qhost::getSample(original, x, y, p));
        }
    }
  }
}

// The scripted shape and centre move the effect; Finish records every key with its type.
TEST_F(Sombrant, ScriptedValuesAndTheRecordedDescriptor) {
  Document base = qhost::makeDocument(120, 80, 8, 3, false);
  qhost::fillTestPattern(base);
  Document round = base, tall = base;
  ASSERT_EQ(render(&round, {}, 2).result, 0);
  ASSERT_EQ(render(&tall, {shapeKey("SB03"), floatKey("0019", 0.25), integerKey("0008", 100)}, 2).result, 0);
  EXPECT_NE(round.pixels, tall.pixels);

  const std::vector<Value>& written = gStore.recorded;
  ASSERT_EQ(written.size(), 21u);
  EXPECT_EQ(written[9].key, fourCharCode("0021"));
  EXPECT_EQ(written[9].type, fourCharCode("bool"));
  EXPECT_EQ(written[18].key, fourCharCode("SBky"));
  EXPECT_EQ(written[18].enumValue, fourCharCode("SB03"));
  EXPECT_EQ(written[19].type, fourCharCode("doub"));
  EXPECT_DOUBLE_EQ(written[19].real, 0.25);
  EXPECT_EQ(written[7].integer, 100);
}

#if defined(_WIN32)
// The module's PiPL and scripting dictionary as a Windows host reads them.
TEST_F(Sombrant, PiplAndScriptingDictionary) {
  ASSERT_TRUE(module_.hasPipl);
  const qhost::PiplInfo& pipl = module_.pipl;
  EXPECT_EQ(pipl.name, "Sombrant");
  EXPECT_EQ(pipl.category, "Quillmark");
  EXPECT_EQ(pipl.terminologyClass, fourCharCode("QVsb"));
  EXPECT_EQ(pipl.terminologyEvent, fourCharCode("QVsb"));
  for (int16_t mode : {1, 3, 10, 11, 16, 17}) EXPECT_TRUE(qhost::piplSupportsMode(pipl, mode)) << mode;
  EXPECT_FALSE(qhost::piplSupportsMode(pipl, 7));
  for (int c : {1, 2, 4, 5}) EXPECT_NE(pipl.filterCaseInfo[c - 1][0], 0) << c;
  EXPECT_EQ(pipl.filterCaseInfo[2][0], 0);

  qhost::AeteInfo aete;
  std::string error;
  ASSERT_TRUE(qhost::parseAete(module_.aete.data(), module_.aete.size(), &aete, &error)) << error;
  EXPECT_EQ(aete.eventName, "Sombrant");
  EXPECT_EQ(aete.eventDescription, "Makes images moody");
  EXPECT_EQ(aete.eventClass, fourCharCode("QVsb"));
  ASSERT_EQ(aete.parameters.size(), 21u);
  for (const qhost::AeteParameter& p : aete.parameters) {
    const bool glue = p.key == fourCharCode("GLUE"), shape = p.key == fourCharCode("SBky");
    const uint32_t type = glue ? fourCharCode("GLty") : shape ? fourCharCode("SBty") : fourCharCode("long");
    EXPECT_EQ(p.type, type) << p.name;
  }
  EXPECT_EQ(aete.parameters[19].name, "X center");
  ASSERT_EQ(aete.enumerations.size(), 2u);
  EXPECT_EQ(aete.enumerations[0].type, fourCharCode("GLty"));
  EXPECT_EQ(aete.enumerations[0].values.size(), 61u);
  EXPECT_EQ(aete.enumerations[1].type, fourCharCode("SBty"));
  ASSERT_EQ(aete.enumerations[1].values.size(), 3u);
  EXPECT_EQ(aete.enumerations[1].values[2].name, "tall");
  EXPECT_EQ(aete.enumerations[1].values[2].key, fourCharCode("SB03"));
}
#endif

}  // namespace
