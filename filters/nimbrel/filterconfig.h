// Build constants of the Nimbrel module.
#pragma once

constexpr const char* kProductName = "Nimbrel";
constexpr const char* kPresetName = "Nimbrel settings";
constexpr const char* kSettingsExtension = ".sa2";
constexpr int kSettingsVersion = 200;
constexpr int kSchedulerTileSize = 128;
constexpr int kCellWords = 5;
constexpr int kEngineImageCount = 2;

// Image operations the build carries: the reductions and the blur passes (-1000 to -1006);
// Nimbrel has no local equalisation.
constexpr int kLowestImageOpKind = -1006;
constexpr bool kCarriesEqualizeJob = false;
struct RenderRegion;
struct VRect;
constexpr void (*kEqualizeJobBody)(const RenderRegion& region, const VRect& rect) = nullptr;
// Nimbrel samples with the five-tap kernels only.
#define QM_SEVEN_TAP_KERNELS 0
// The source image's pyramid is rebuilt with the integer reduction.
constexpr bool kSourceFloatReduction = false;
// The memory-dot map file of this framework variant.
constexpr const char* kMemdotMapSuffix = " memdot map 3";
// The PSD export goes straight to the file dialog, at the filter's size.
constexpr bool kAsksPsdExportSize = false;
