// The Complex style's wave height field: five noise-warped wave bands and nine
// ring ripples, its normal, and the error-function approximation the shading shares.
#pragma once

#include "vec3.h"
#include "waterscene.h"

// Complementary error function, approximated.
double erfcApprox(double x);

// One band's unwarped profile h^2 at (qx, qz) for sharpness c; the set-up
// normalises each band's range from it.
double bandProfile(double qx, double qz, double c);
// Band k at (qx, qz): the profile after the noise warp, normalised.
double waveBand(const WaterScene& scene, double qx, double qz, double c, int k);
// The rings around the ripple centre on the water; 0 when the rings are off.
double ringRipples(const WaterScene& scene, Vec3 p);
// Signed height of p above the surface of the first four or all five bands.
double waveField4(const WaterScene& scene, Vec3 p);
double waveField5(const WaterScene& scene, Vec3 p);
// The unit surface normal from five-band differences over the given step.
Vec3 waveNormal(const WaterScene& scene, Vec3 p, double step);
