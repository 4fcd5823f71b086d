// The 69 blend ("glue") modes: per-pixel blend, names, scripting codes and compositing.
#pragma once
#include <cstdint>

#include "host/pluginabi.h"
#include "imaging/color.h"

// A blend mode index, 1..69; every other value blends as 1 ("normal").
typedef int32_t BlendMode;
constexpr BlendMode kBlendModeCount = 69;

// Scripting: the enumeration type and key of the blend parameter, and the code of no mode.
constexpr uint32_t kBlendModeScriptType = fourCharCode("GLty");
constexpr uint32_t kBlendModeScriptKey = fourCharCode("GLUE");
constexpr uint32_t kNoBlendModeCode = fourCharCode("<NO>");

// Blends the processed colour (top) over the unfiltered one (base) in 1.15 fixed point.
// out.alpha is top.alpha, except for mode 63.
void blendColors(const ColorRGBA& top, const ColorRGBA& base, ColorRGBA* out, BlendMode mode);

// The mode's name, "" for values outside 1..69.
const char* blendModeName(BlendMode mode);

// 'GLty' with 'GL01'..'GL69' gives true and the index; anything else false (mode is set to 0).
bool blendModeFromScriptCode(uint32_t type, uint32_t value, BlendMode* mode);
// 'GLnn' for 'GLty' and a mode in 1..69, otherwise '<NO>'.
void scriptCodeFromBlendMode(BlendMode mode, uint32_t type, uint32_t* code);

// Straight-alpha source-over-destination, destination updated in place.
void compositeOver(const ColorRGBA& source, ColorRGBA* destination);
