// Zeroed blocks of one run without a host process, placed in gModule for as long as the object
// lives; what gModule held before is put back at the end. The filters' test fixtures and the
// fuzz harnesses build on it.
#pragma once
#include <cstring>
#include <memory>

#include "host/hostrecord.h"

struct ModuleBlocks {
  ModuleBlocks() : record(new FilterRecord()), parameters(new PluginParameters()), data(new PluginData()) {
    std::memset(record.get(), 0, sizeof *record);
    std::memset(parameters.get(), 0, sizeof *parameters);
    std::memset(data.get(), 0, sizeof *data);
    saved = gModule;
    gModule.record = record.get();
    gModule.parameters = parameters.get();
    gModule.data = data.get();
  }
  ~ModuleBlocks() { gModule = saved; }
  ModuleBlocks(const ModuleBlocks&) = delete;
  ModuleBlocks& operator=(const ModuleBlocks&) = delete;

  std::unique_ptr<FilterRecord> record;
  std::unique_ptr<PluginParameters> parameters;
  std::unique_ptr<PluginData> data;
  ModuleState saved{};
};
