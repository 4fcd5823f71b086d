// Merrowin's fields inside the framework's blocks: its parameters, and the
// noise tables and per-pass scene inside the work record.
#pragma once
#include <cstdint>

#include "waterscene.h"

// The filter's parameters. The float sliders are current; each (but Spin) has an
// older integer twin that settings files and scripting still carry, and the
// legacy fields are stored and restored only so that settings files keep their layout.
struct MerrowinParameters {
  float auxVectorA[3];
  float auxVectorB[3];
  int32_t settingsVersion;
  int32_t seed;
  float centreX, centreY;
  uint16_t waterColour[3];
  uint16_t legacyColours[6];
  uint16_t legacyWords[6];
  uint16_t legacyColourC[3];
  uint16_t legacyColourD[3];
  uint16_t legacyColourE[3];
  uint16_t glitterColour[3];
  int32_t heightInt;
  int32_t spareA[3];
  int32_t horizonInt;
  int32_t perspectiveInt;
  int32_t spareB[4];
  int32_t undulationInt;
  int32_t spareC[2];
  int32_t spareBeforeSize;  // reset by the defaults
  int32_t sizeInt;
  int32_t offsetInt;
  int32_t wavinessInt;
  int32_t blurInt;
  int32_t complexityInt;
  int32_t altitudeInt;
  int32_t spareS[7];  // s1..s7
  int32_t brillianceInt;
  int32_t spareAfterBrilliance;
  int32_t lastSpare;  // reset by the defaults
  float horizon;
  float offset;
  float spin;
  float perspective;
  float altitude;
  float waviness;
  float complexity;
  float brilliance;
  float blur;
  float size;
  float height;
  float undulation;
  float light[3];
  int32_t style;  // WaterStyle
};

struct FilterParamsFirst {
  MerrowinParameters merrowin;
};

struct FilterParamsSecond {
  int32_t unused;
};

struct FilterDataFields {
  int32_t unused;
};

struct FilterWorkTables {
  WaveNoiseTables noise;
  WaterScene sceneTemplate;  // set up once per pass, copied into every job's scene
};
