// Build constants of the Orvella module.
#pragma once

constexpr const char* kProductName = "Orvella";
constexpr const char* kPresetName = "Orvella settings";
constexpr const char* kSettingsExtension = ".q9s";
constexpr int kSettingsVersion = 40;
constexpr int kSchedulerTileSize = 128;
constexpr int kCellWords = 5;  // red, green, blue, alpha and one word of the filter's own
constexpr int kEngineImageCount = 4;

// Image operations the build carries: the reductions and the blur passes (-1000 to -1006) and
// the local equalisation (-1010), whose job body lives with the engine.
constexpr int kLowestImageOpKind = -1006;
constexpr bool kCarriesEqualizeJob = true;
struct RenderRegion;
struct VRect;
void equalizeBandPiece(const RenderRegion& region, const VRect& piece);
// Through a lambda: the dispatcher tests the pointer in a constant expression, which the
// sanitizer builds refuse for the address of an external function.
constexpr void (*kEqualizeJobBody)(const RenderRegion& region, const VRect& rect) =
    [](const RenderRegion& region, const VRect& rect) { equalizeBandPiece(region, rect); };
// Every image carries the seven-tap kernel tables.
#define QM_SEVEN_TAP_KERNELS 1
// The source image's pyramid is rebuilt with the integer reduction.
constexpr bool kSourceFloatReduction = false;
// The memory-dot map file of this framework variant.
constexpr const char* kMemdotMapSuffix = " memdot map 3";
// The PSD export goes straight to the file dialog, at the filter's size.
constexpr bool kAsksPsdExportSize = false;
