// The Complex style's wave height field: five noise-warped wave bands and nine
// ring ripples, its normal, and the error-function approximation the shading shares.
#pragma once

#include "vec3.h"
#include "waterscene.h"

// Complementary error function, approximated.
double erfcApprox(double x);
// erfcApprox of two values at once: the same bits.
void erfcApproxTwo(const double x[2], double out[2]);

// One band's unwarped profile h^2 at (qx, qz) for sharpness c; the set-up
// normalises each band's range from it.
double bandProfile(double qx, double qz, double c);
// Band k at (qx, qz): the profile after the noise warp, normalised.
double waveBand(const WaterScene& scene, double qx, double qz, double c, int k);
// The rings around the ripple centre on the water; 0 when the rings are off.
double ringRipples(const WaterScene& scene, Vec3 p);
// The same, one drop at a time: the form the paired one keeps to.
double ringRipplesPlain(const WaterScene& scene, Vec3 p);
// Signed height of p above the surface of the first four or all five bands; the four-band form
// can keep its band sums and rings for a later evaluation at the same point.
double waveField4(const WaterScene& scene, Vec3 p);
double waveField4(const WaterScene& scene, Vec3 p, FieldSample* sample);
double waveField5(const WaterScene& scene, Vec3 p);
// waveField4 at p under scene a and at q under scene b (scenes of one pass, which differ only in
// their level of detail), both points' work together; g receives the two heights.
void waveField4Two(const WaterScene& a, Vec3 p, FieldSample* atP, const WaterScene& b, Vec3 q, FieldSample* atQ,
                   double g[2]);
// waveField4 at the camera, from the bands kept at set-up (the weights are the pixel's).
double cameraField4(const WaterScene& scene);
// Keeps the camera's band sums and rings in the scene; after the scene's set-up.
void keepCameraField(WaterScene* scene);
// The unit surface normal from five-band differences over the given step; atP, when given,
// holds the four-band sample of p itself.
Vec3 waveNormal(const WaterScene& scene, Vec3 p, double step, const FieldSample* atP = nullptr);
// waveNormal of two rays' hits, each under its own scene (scenes of one pass), both together.
void waveNormals(const WaterScene* const scenes[2], const Vec3 p[2], const double step[2],
                 const FieldSample* const atP[2], Vec3 normals[2]);
