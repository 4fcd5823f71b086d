// Build constants of the Merrowin module.
#pragma once

#include "waterpixel.h"

constexpr const char* kProductName = "Merrowin";
constexpr const char* kPresetName = "Merrowin settings";
constexpr const char* kSettingsExtension = ".q8r";
constexpr int kSettingsVersion = 45;
constexpr int kSchedulerTileSize = 64;
// Merrowin's cell is its WaterPixel, whose colour is its last four words.
constexpr int kCellWords = kWaterPixelWords;
#define QM_CELL_COLOR_OFFSET kWaterPixelColorWord
constexpr int kEngineImageCount = 1;

// Image operations the build carries: -1000 down to kLowestImageOpKind, and the
// local equalisation (-1010) when kCarriesEqualizeJob is set, run by kEqualizeJobBody.
constexpr int kLowestImageOpKind = -1001;
constexpr bool kCarriesEqualizeJob = false;
struct RenderRegion;
struct VRect;
constexpr void (*kEqualizeJobBody)(const RenderRegion& region, const VRect& rect) = nullptr;
// Whether the images carry the seven-tap kernel tables.
#define QM_SEVEN_TAP_KERNELS 0
// Whether the source image's pyramid is rebuilt with the float reduction.
constexpr bool kSourceFloatReduction = false;
// The memory-dot map file of this framework variant.
constexpr const char* kMemdotMapSuffix = " memdot map 2";
// The preview carries guides (the ripple centre, the horizon and offset lines) that pictures
// kept in files leave out.
#define QM_PREVIEW_GUIDES 1
// The PSD export first asks for the document's pixel size (the size dialog of the 64-bit variant).
constexpr bool kAsksPsdExportSize = true;
