// Setting up a water scene from the parameters: geometry, camera, light,
// drops and the calibration of the wave bands.
#pragma once
#include <cstdint>

#include "filterparams.h"
#include "waterscene.h"

// Everything a scene is made from, gathered on the host's thread.
struct WaterSceneInputs {
  const MerrowinParameters* params;
  const WaveNoiseTables* tables;
  float imageWidth, imageHeight;    // the rendered image (the export image for target 2)
  float filterWidth, filterHeight;  // the filter rectangle
  int32_t zoom, scrollX, scrollY;
  int32_t renderTarget;
  bool previewGuidesHidden;  // a preview render for a stored picture: no guides over it
  bool floatTarget;
  const PyramidImage* sourceImage;
  void* rowBuffer;
};

// Fills the whole scene; the result is the same for every job of a pass.
void setupWaterScene(WaterScene* scene, const WaterSceneInputs& in);
// The slope variance of each band alone, from 100 points of the field.
void calibrateWaveSlopes(WaterScene* scene);
// Forgets what the previous pixel left in the per-sample fields, so that a
// pixel's result does not depend on which pixels its job mapped before.
void resetSampleCaches(WaterScene* scene);
// float to int32 truncating toward zero; values outside int32 saturate, NaN gives 0.
int32_t truncateToInt(double value);
