// Build constants of the test-only pass-through module.
#pragma once

constexpr const char* kProductName = "Passthrough";
constexpr const char* kPresetName = "Passthrough settings";
constexpr const char* kSettingsExtension = ".qpt";
constexpr int kSettingsVersion = 1;
constexpr int kSchedulerTileSize = 128;
constexpr int kCellWords = 5;
constexpr int kEngineImageCount = 1;
