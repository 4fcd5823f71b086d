"""Reads a PSD document with psd-tools and compares it with the expected samples.

usage: psd_outside_check.py document.psd expected-layer.f32 expected-composite.f32
The expected files hold little-endian float32 samples scaled as psd-tools scales them: the layer
as height x width x 4 (R, G, B, A), the composite as height x width x channels.
Prints one "key value" line per fact.
"""
import sys

import numpy as np
from psd_tools import PSDImage

path, layer_path, composite_path = sys.argv[1:4]
psd = PSDImage.open(path)
layers = list(psd)
print("layers", len(layers))
layer = layers[0]
print("name", layer.name)
print("bbox", *layer.bbox)
print("depth", psd.depth)
h, w = psd.height, psd.width
want_layer = np.fromfile(layer_path, dtype="<f4").reshape(h, w, 4)
got_layer = layer.numpy()
print("layer_shape", *got_layer.shape)
print("layer_diff", float(np.max(np.abs(got_layer.astype(np.float64) - want_layer))))
got_composite = psd.numpy()
want_composite = np.fromfile(composite_path, dtype="<f4").reshape(h, w, -1)
got_composite = got_composite[:, :, : want_composite.shape[2]]
print("composite_diff", float(np.max(np.abs(got_composite.astype(np.float64) - want_composite))))
