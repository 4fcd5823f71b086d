// The seeded noise tables and the per-job water scene that Merrowin's engine
// prepares on the host's thread and its workers only read (but for the
// per-sample fields, which belong to the job's own worker).
#pragma once
#include <cstdint>

#include "waterpixel.h"

struct PyramidImage;
struct RenderJob;
struct JobTileBuffer;
struct TraceMemo;

constexpr int kWaveTableSize = 2048;
constexpr int kBandCount = 5;
constexpr int kDropCount = 9;

enum WaterStyle : int32_t { kStyleSimple = 1, kStyleComplex = 2 };

// Rebuilt before every render pass; read by every worker.
struct WaveNoiseTables {
  int32_t waveBytes[kWaveTableSize];
  float waveValues[kWaveTableSize];
  int32_t noisePermutation[512];
  float noiseGradX[16], noiseGradY[16];
  double gradX[16], gradY[16];  // the same gradients, as the paired noise loads them
  // The gradient (x, y) of the corner whose hash is p[p[i]] & 15, for i = 0 .. 511: the paired
  // noise reads a corner's gradient in one step from the sum p[X] + Y (or that sum + 1).
  double cornerGrad[512][2];
  // The byte offset 16 p[X] of row p[X] in cornerGrad, for X = 0 .. 256, one every 16 bytes: the
  // paired noise holds its lattice cells times 16, so 16 X finds row X's entry and 16 X + 16
  // the next row's.
  struct CornerRow {
    uint32_t offset, unused[3];
  } cornerRow[257];
};

// The wave field's parts at one point: u + v of each band and the ring ripples.
struct FieldSample {
  double bands[kBandCount];
  double rings;
};

struct WaterScene {
  // per sample: the footprint sampler's state for the sample being taken
  float lastLevel;
  float sampleBlur;
  int32_t sampleHasFootprint;
  float sampleFootprint[4];
  // sampling
  int32_t sampleBudget;
  int32_t simpleStyle;
  float offsetLine[6];  // direction (du, dv), start (u, v), end (u, v) in source units
  int32_t dither;
  // framework
  float positionOffset[2];
  const PyramidImage* sourceImage;
  void* rowBuffer;
  RenderJob* owner;
  JobTileBuffer* cells;
  // view
  int32_t zoom, scrollX, scrollY;
  // image
  float imageWidth, imageHeight, aspect;
  float filterWidth, filterHeight, inverseWidth, inverseFilterWidth;
  // geometry
  float dropSpread, dropSize, ringAmplitude, inverseDropSize;
  float horizonFraction, offsetFraction, perspectiveScale;
  double lightDirection[3];
  float horizonY, offsetY;
  // colours
  float waterColour[4];
  double glitterColour[3];
  // preview
  int32_t centrePixelX, centrePixelY;
  // style and waves
  int32_t waterStyle;
  float waveAmplitude, brilliance, altitudeFraction, perspectiveFraction, bandGain;
  // spin
  double pixelStep[2];
  double pixelStepLength;
  float simpleDropX[kDropCount], simpleDropY[kDropCount];
  float complexDropX[kDropCount], complexDropY[kDropCount];
  double rotation[2][2], inverseRotation[2][2];
  float extent;
  // per sample: the level of detail of the sample being mapped
  double marchRange;
  int32_t cachedSeed;
  double cachedFootprint;
  double bandWeight[kBandCount];
  double bandOffset[kBandCount], bandScale[kBandCount];
  double bandSharpness[kBandCount];
  // Band k's sharpness, scale and offset, each twice over, as the paired bands load them.
  double bandLanes[kBandCount][3][2];
  // The shift of the bands' two waves, seed 0.17 0.8 and its negative.
  double bandShift[2];
  double roughness[2], roughnessFloor[2], roughnessRoot[2];
  double slopeVariance[kBandCount][2];
  float ringOffset;
  // camera
  double pitch[2][2];
  double focalLength;
  double centreOnWater[2];  // x, z
  double ringRadius, inverseRingRadius;
  // The drops' centres on the water, x and z, as the ring ripples add them up; the last drop
  // once more at the end, for the ripples that take the drops two at a time.
  double ringDropX[kDropCount + 1], ringDropZ[kDropCount + 1];
  // A squared distance from centreOnWater past which a point lies outside every drop's ring
  // however the rings' sums round; infinite where none is worked out.
  double ringReach2;
  float ringFrequency;
  double maxDistance;
  double deepColour[3];
  double tint[3];

  // What the workers would otherwise read from the parameter block and the
  // host record, taken once on the host's thread.
  const WaveNoiseTables* tables;
  float halfPixelU, halfPixelV;  // 0.5 / width and 0.5 / height of the source image
  int32_t seed;
  double cameraHeight;
  double unitLight[3];
  float centreX, centreY;
  float waviness, complexity, brillianceParameter, blurParameter;
  int32_t renderTarget;
  int32_t previewGuides;  // the preview's guides are drawn over it (not for stored pictures)
  int32_t floatTarget;  // shaded values are left unclamped
  int32_t lodCached;    // cachedSeed and cachedFootprint hold a result of this pixel
  // The wave bands at the camera, the same for every ray of the pass.
  FieldSample cameraField;
  int32_t cameraFieldReady;
  // The job's kept traces, shared by every copy of its scene; null where traces are not kept.
  TraceMemo* traceMemo;
};

constexpr int32_t kUnusedSeed = 82593538;
