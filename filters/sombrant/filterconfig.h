// Build constants of the Sombrant module.
#pragma once

constexpr const char* kProductName = "Sombrant";
constexpr const char* kPresetName = "Sombrant settings";
constexpr const char* kSettingsExtension = ".q5r";
constexpr int kSettingsVersion = 40;
constexpr int kSchedulerTileSize = 128;
constexpr int kCellWords = 4;  // red, green, blue, alpha: Sombrant's cells carry nothing more
constexpr int kEngineImageCount = 1;

// Image operations the build carries: the two pyramid reductions (-1000 and -1001), no local
// equalisation.
constexpr int kLowestImageOpKind = -1001;
constexpr bool kCarriesEqualizeJob = false;
struct RenderRegion;
struct VRect;
constexpr void (*kEqualizeJobBody)(const RenderRegion& region, const VRect& rect) = nullptr;
// The source image is reduced with the float reduction.
constexpr bool kSourceFloatReduction = true;
// Every image carries the seven-tap kernel tables; the high-quality mode samples with them.
#define QM_SEVEN_TAP_KERNELS 1
// The memory-dot map file of this framework variant.
constexpr const char* kMemdotMapSuffix = " memdot map 2";
// The PSD export first asks for the document's pixel size (the size dialog of the 64-bit variant).
constexpr bool kAsksPsdExportSize = true;
