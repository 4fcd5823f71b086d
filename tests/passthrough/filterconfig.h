// Build constants of the test-only pass-through module.
#pragma once

constexpr const char* kProductName = "Passthrough";
constexpr const char* kPresetName = "Passthrough settings";
constexpr const char* kSettingsExtension = ".qpt";
constexpr int kSettingsVersion = 1;
constexpr int kSchedulerTileSize = 128;
constexpr int kCellWords = 5;
constexpr int kEngineImageCount = 1;

// Image operations the build carries: -1000 down to kLowestImageOpKind, and the
// local equalisation (-1010) when kCarriesEqualizeJob is set, run by kEqualizeJobBody.
constexpr int kLowestImageOpKind = -1006;
constexpr bool kCarriesEqualizeJob = true;
struct RenderRegion;
struct VRect;
constexpr void (*kEqualizeJobBody)(const RenderRegion& region, const VRect& rect) = nullptr;
// Whether the images carry the seven-tap kernel tables.
#define QM_SEVEN_TAP_KERNELS 0
// Whether the source image's pyramid is rebuilt with the float reduction.
constexpr bool kSourceFloatReduction = false;
// The memory-dot map file of this framework variant.
constexpr const char* kMemdotMapSuffix = " memdot map 3";
// The PSD export goes straight to the file dialog, at the filter's size.
constexpr bool kAsksPsdExportSize = false;
