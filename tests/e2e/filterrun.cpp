// The filters' end-to-end runs through the stand-in host.
#include "filterrun.h"

#include <string>

#include "qhost/system.h"

namespace e2e {

qhost::Module FilterRun::module_;
std::vector<DescriptorValue> FilterRun::written_;

namespace {

// Builds an entry with only its key and type codes set; each array holds four characters plus the
// terminating zero, so a literal of another length does not compile.
DescriptorValue keyOf(const char (&key)[5], const char (&type)[5]) {
  DescriptorValue v;
  v.key = fourCharCode(key);
  v.type = fourCharCode(type);
  return v;
}

}  // namespace

DescriptorValue integerKey(const char (&key)[5], int32_t value) {
  DescriptorValue v = keyOf(key, "long");
  v.integer = value;
  return v;
}

DescriptorValue booleanKey(const char (&key)[5], bool value) {
  DescriptorValue v = keyOf(key, "bool");
  v.boolean = value;
  return v;
}

DescriptorValue floatKey(const char (&key)[5], double value) {
  DescriptorValue v = keyOf(key, "doub");
  v.number = value;
  return v;
}

DescriptorValue enumKey(const char (&key)[5], const char (&type)[5], uint32_t code) {
  DescriptorValue v = keyOf(key, "enum");
  v.enumType = fourCharCode(type);
  v.enumValue = code;
  return v;
}

// 64-bit FNV-1a: start from the offset basis, then for each byte xor it in and multiply by the
// prime, wrapping modulo 2^64. An empty vector returns the offset basis unchanged.
uint64_t fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The failed assertion returns only from this function, with the loader's error message.
void FilterRun::loadFilter(const char* name) {
  std::string error;
  ASSERT_TRUE(qhost::loadModule(&module_, qhost::moduleBesideExecutable(name), &error)) << error;
}

void FilterRun::TearDownTestSuite() {
  qhost::unloadModule(&module_);
  // Puts back the processor count that each render set.
  qhost::setProcessorCount(0);
}

qhost::RunReport FilterRun::runScripted(qhost::Host& host, const std::vector<DescriptorValue>& values) {
  qhost::DescriptorStore store;
  // Always a descriptor, empty when nothing is scripted, and the dialog not asked for.
  qhost::attachDescriptorStore(host, store, plugInDialogDontDisplay);
  qhost::setPlayedDescriptor(store, qhost::makeDescriptor(host, values));
  qhost::RunReport report = qhost::runFilter(host);
  // Read from the descriptor the module left in the store at Finish, before it is disposed below.
  written_ = qhost::descriptorValues(host, store.parameters.descriptor);
  // The descriptor the module wrote at Finish is the host's to keep; here it is let go.
  if (store.parameters.descriptor) host.handleProcs.disposeProc(store.parameters.descriptor);
  // Both pointers are cleared so nothing later reaches the disposed handle.
  store.parameters.descriptor = nullptr;
  host.descriptorParameters = nullptr;
  return report;
}

qhost::RunReport FilterRun::render(qhost::Document* doc, const std::vector<DescriptorValue>& values,
                                   int workers, const qhost::HostOptions& options) {
  // Set before the host is built, so the run uses this many workers.
  qhost::setProcessorCount(workers);
  qhost::Host host(&module_, doc, options);
  qhost::RunReport report = runScripted(host, values);
  // Checked after runScripted has disposed the written descriptor, so that handle does not count
  // as a leak.
  EXPECT_TRUE(qhost::leakReport(host).clean()) << qhost::describeLeaks(host);
  return report;
}

}  // namespace e2e
