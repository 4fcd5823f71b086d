// The filters' end-to-end runs through the stand-in host: one module loaded per test suite, the
// scripted values played through the host's descriptor store, and the descriptor the module
// wrote at Finish kept for the test to read.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qhost/descriptorstore.h"
#include "qhost/host.h"
#include "qhost/module.h"

namespace e2e {

using qhost::DescriptorValue;

DescriptorValue integerKey(const char (&key)[5], int32_t value);
DescriptorValue booleanKey(const char (&key)[5], bool value);
DescriptorValue floatKey(const char (&key)[5], double value);
DescriptorValue enumKey(const char (&key)[5], const char (&type)[5], uint32_t code);

// FNV-1a of the pixels: the tests print it so that runs on other platforms can be compared.
uint64_t fingerprint(const std::vector<uint8_t>& bytes);

// The test suite of one filter: its SetUpTestSuite calls loadFilter with the module's name.
class FilterRun : public ::testing::Test {
 protected:
  static void loadFilter(const char* name);
  static void TearDownTestSuite();

  // Renders the document with the scripted values on the given number of workers; the host
  // must be left with no leak.
  static qhost::RunReport render(qhost::Document* doc, const std::vector<DescriptorValue>& values,
                                 int workers = 4, const qhost::HostOptions& options = qhost::HostOptions());

  // One run of the host with the scripted values played; keeps what the module wrote at Finish.
  static qhost::RunReport runScripted(qhost::Host& host, const std::vector<DescriptorValue>& values);

  static qhost::Module module_;
  // What the module wrote at the last render's Finish.
  static std::vector<DescriptorValue> written_;
};

}  // namespace e2e
