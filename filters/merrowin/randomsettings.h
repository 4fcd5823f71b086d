// Merrowin's random settings and the new-seed command.
#pragma once
#include <cstdint>

#include "filterparams.h"

// The button that draws a new seed.
constexpr int32_t kNewSeedCommand = 75;

// Six-sector HSV to RGB; sectors 6 and above count as sector 0.
void hsvToRgb(float hue, float saturation, float value, float rgb[3]);
// The dice's draw, in its fixed order; the style decides the ranges and colours.
void randomizeMerrowin(MerrowinParameters* m);
// Command 75 draws a new seed and changes nothing else; other commands pass (false).
// The dialog then shows the settings as after a random draw.
bool handleNewSeedCommand(int32_t command);
