#!/usr/bin/env python3
"""Generates imaging/colorcubes.cpp: the two constant 16 x 16 x 16 colour cubes.

The colour model: an RGB space with a pure power-law transfer of exponent 1.8,
additive primaries, and CIE L*a*b* (the standard cube-root curve with its linear
toe) whose reference white is the RGB white. Because the reference white is the
RGB white, the white's chromaticity only rescales each XYZ row and is absorbed
by the primaries: it is fixed at D50 and the six primary chromaticities are the
fitted parameters.

The primaries below were fitted (least squares, Nelder-Mead) to the telling
nodes of both cubes: the six primary and secondary colours of rgbToLabCube and
the labToRgbCube nodes, leaving out (15, 8, 0), which lies so far outside the
gamut that per-channel clipping cannot follow it. `--fit` repeats the fit and
prints the coordinates; `--report` shows how far the model lies from every
telling node and grey node before those are set to their exact bytes.

    rgbToLabCube node (i, j, k): Lab of RGB (i/15, j/15, k/15) as bytes
        (L * 255/100, a + 128, b + 128), each rounded half up and limited to 0..255.
    labToRgbCube node (i, j, k): RGB of Lab (L byte 17i, a byte 17j, b byte 17k),
        linear channels clipped to 0..1, encoded, as bytes rounded half up.

Afterwards the grey ramp (i, i, i) of rgbToLabCube and every telling node of
both cubes are set to their exact bytes. Bytes are stored with the first
coordinate varying fastest: node (i, j, k) at byte 3i + 48j + 768k.

Usage: gencolorcubes.py [--fit] [--report] [-o imaging/colorcubes.cpp]
"""
import argparse
import math
import sys

GAMMA = 1.8
WHITE_XY = (0.3457, 0.3585)  # D50; cancels out, see above
# Red, green and blue chromaticities (x, y) from the fit.
PRIMARIES_XY = (0.64686, 0.33992, 0.32041, 0.59977, 0.15787, 0.11586)

GREY_L_BYTES = (0, 17, 48, 72, 93, 112, 130, 147, 163, 177, 191, 204, 218, 230, 243, 255)
RGB_TO_LAB_NODES = {
    (0, 0, 0): (0, 128, 128),
    (15, 15, 15): (255, 128, 128),
    (15, 0, 0): (144, 208, 208),
    (0, 15, 0): (214, 51, 207),
    (0, 0, 15): (104, 158, 33),
    (15, 15, 0): (243, 119, 222),
    (0, 15, 15): (228, 75, 111),
    (15, 0, 15): (170, 204, 77),
}
LAB_TO_RGB_NODES = {
    (0, 8, 8): (15, 0, 1),
    (8, 8, 8): (125, 104, 95),
    (15, 8, 8): (255, 249, 237),
    (15, 0, 8): (0, 255, 228),
    (15, 15, 8): (255, 0, 249),
    (15, 8, 0): (191, 226, 255),
    (15, 8, 15): (255, 255, 0),
    (0, 0, 0): (0, 0, 181),
    (15, 15, 15): (255, 7, 7),
}
FIT_SKIPS = {(15, 8, 0)}

DELTA = 6.0 / 29.0


def lab_f(t):
    return t ** (1.0 / 3.0) if t > DELTA ** 3 else t / (3.0 * DELTA * DELTA) + 4.0 / 29.0


def lab_f_inverse(u):
    return u ** 3 if u > DELTA else 3.0 * DELTA * DELTA * (u - 4.0 / 29.0)


def determinant(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def solve(m, v):
    d = determinant(m)
    result = []
    for column in range(3):
        mc = [row[:] for row in m]
        for r in range(3):
            mc[r][column] = v[r]
        result.append(determinant(mc) / d)
    return result


def inverse(m):
    columns = [solve(m, [1.0 if r == c else 0.0 for r in range(3)]) for c in range(3)]
    return [[columns[c][r] for c in range(3)] for r in range(3)]


def xyz_of(x, y):
    return (x / y, 1.0, (1.0 - x - y) / y)


def white_relative_matrix(primaries):
    """RGB (linear) to XYZ divided by the white's XYZ, so white maps to (1, 1, 1)."""
    p = [xyz_of(primaries[0], primaries[1]), xyz_of(primaries[2], primaries[3]),
         xyz_of(primaries[4], primaries[5])]
    m = [[p[c][r] for c in range(3)] for r in range(3)]
    w = xyz_of(*WHITE_XY)
    s = solve(m, w)
    return [[m[r][c] * s[c] / w[r] for c in range(3)] for r in range(3)]


def rgb_to_lab(n, rgb):
    linear = [max(0.0, v) ** GAMMA for v in rgb]
    x, y, z = (sum(n[r][c] * linear[c] for c in range(3)) for r in range(3))
    fx, fy, fz = lab_f(x), lab_f(y), lab_f(z)
    return (116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz))


def lab_to_rgb(n_inverse, lab):
    lightness, a, b = lab
    fy = (lightness + 16.0) / 116.0
    xyz = (lab_f_inverse(fy + a / 500.0), lab_f_inverse(fy), lab_f_inverse(fy - b / 200.0))
    linear = [sum(n_inverse[r][c] * xyz[c] for c in range(3)) for r in range(3)]
    return [min(1.0, max(0.0, v)) ** (1.0 / GAMMA) * 255.0 for v in linear]


def lab_bytes_unrounded(lab):
    return [lab[0] * 255.0 / 100.0, lab[1] + 128.0, lab[2] + 128.0]


def lab_of_node(i, j, k):
    return (17.0 * i * 100.0 / 255.0, 17.0 * j - 128.0, 17.0 * k - 128.0)


def to_byte(v):
    return min(255, max(0, int(math.floor(v + 0.5))))


def model_values(primaries):
    n = white_relative_matrix(primaries)
    return n, inverse(n)


def fit_cost(primaries):
    try:
        n, n_inverse = model_values(primaries)
        cost = 0.0
        for node, want in RGB_TO_LAB_NODES.items():
            got = lab_bytes_unrounded(rgb_to_lab(n, [c / 15.0 for c in node]))
            cost += sum((min(255.0, max(0.0, g)) - w) ** 2 for g, w in zip(got, want))
        for node, want in LAB_TO_RGB_NODES.items():
            if node in FIT_SKIPS:
                continue
            got = lab_to_rgb(n_inverse, lab_of_node(*node))
            cost += sum((g - w) ** 2 for g, w in zip(got, want))
        return cost
    except (ZeroDivisionError, ValueError, OverflowError):
        return float("inf")


def nelder_mead(function, start, step, iterations=4000):
    size = len(start)
    points = [list(start)]
    for i in range(size):
        p = list(start)
        p[i] += step
        points.append(p)
    values = [function(p) for p in points]
    for _ in range(iterations):
        order = sorted(range(size + 1), key=lambda i: values[i])
        points = [points[i] for i in order]
        values = [values[i] for i in order]
        centre = [sum(points[i][d] for i in range(size)) / size for d in range(size)]
        worst = points[-1]
        reflected = [centre[d] + (centre[d] - worst[d]) for d in range(size)]
        fr = function(reflected)
        if fr < values[0]:
            expanded = [centre[d] + 2.0 * (centre[d] - worst[d]) for d in range(size)]
            fe = function(expanded)
            points[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            points[-1], values[-1] = reflected, fr
        else:
            contracted = [centre[d] + 0.5 * (worst[d] - centre[d]) for d in range(size)]
            fc = function(contracted)
            if fc < values[-1]:
                points[-1], values[-1] = contracted, fc
            else:
                for i in range(1, size + 1):
                    points[i] = [points[0][d] + 0.5 * (points[i][d] - points[0][d])
                                 for d in range(size)]
                    values[i] = function(points[i])
    best = min(range(size + 1), key=lambda i: values[i])
    return points[best], values[best]


def fit_primaries():
    guess = [0.63, 0.34, 0.30, 0.60, 0.15, 0.075]
    cost = None
    for _ in range(5):
        guess, cost = nelder_mead(fit_cost, guess, 0.01)
    return guess, cost


def build_cubes(primaries):
    n, n_inverse = model_values(primaries)
    rgb_to_lab_cube = bytearray(16 * 16 * 16 * 3)
    lab_to_rgb_cube = bytearray(16 * 16 * 16 * 3)
    for k in range(16):
        for j in range(16):
            for i in range(16):
                at = 3 * i + 48 * j + 768 * k
                lab = rgb_to_lab(n, (i / 15.0, j / 15.0, k / 15.0))
                rgb_to_lab_cube[at:at + 3] = bytes(to_byte(v) for v in lab_bytes_unrounded(lab))
                rgb = lab_to_rgb(n_inverse, lab_of_node(i, j, k))
                lab_to_rgb_cube[at:at + 3] = bytes(to_byte(v) for v in rgb)
    return rgb_to_lab_cube, lab_to_rgb_cube


def set_exact_nodes(rgb_to_lab_cube, lab_to_rgb_cube):
    for i, lightness in enumerate(GREY_L_BYTES):
        at = 3 * i + 48 * i + 768 * i
        rgb_to_lab_cube[at:at + 3] = bytes((lightness, 128, 128))
    for cube, nodes in ((rgb_to_lab_cube, RGB_TO_LAB_NODES), (lab_to_rgb_cube, LAB_TO_RGB_NODES)):
        for (i, j, k), value in nodes.items():
            at = 3 * i + 48 * j + 768 * k
            cube[at:at + 3] = bytes(value)


def report(rgb_to_lab_cube, lab_to_rgb_cube):
    print("node: exact bytes <- model bytes")
    for i, lightness in enumerate(GREY_L_BYTES):
        at = 3 * i + 48 * i + 768 * i
        print("grey %2d: %s <- %s" % (i, (lightness, 128, 128), tuple(rgb_to_lab_cube[at:at + 3])))
    for name, cube, nodes in (("rgbToLab", rgb_to_lab_cube, RGB_TO_LAB_NODES),
                              ("labToRgb", lab_to_rgb_cube, LAB_TO_RGB_NODES)):
        for (i, j, k), value in nodes.items():
            at = 3 * i + 48 * j + 768 * k
            print("%s %s: %s <- %s" % (name, (i, j, k), value, tuple(cube[at:at + 3])))


def cube_source(name, cube):
    lines = ["const ColorCube %s = {{" % name]
    for row in range(0, len(cube), 48):
        lines.append("    " + ",".join("%d" % b for b in cube[row:row + 48]) + ",")
    lines.append("}};")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fit", action="store_true", help="refit the primaries and print them")
    parser.add_argument("--report", action="store_true", help="model versus exact nodes")
    parser.add_argument("-o", "--output", help="write the C++ source here (default: stdout)")
    args = parser.parse_args()

    primaries = PRIMARIES_XY
    if args.fit:
        primaries, cost = fit_primaries()
        print("fitted primaries: (%s), squared byte error %.3f"
              % (", ".join("%.5f" % v for v in primaries), cost), file=sys.stderr)
        if not args.output and not args.report:
            return
    rgb_to_lab_cube, lab_to_rgb_cube = build_cubes(primaries)
    if args.report:
        report(rgb_to_lab_cube, lab_to_rgb_cube)
        if not args.output:
            return
    set_exact_nodes(rgb_to_lab_cube, lab_to_rgb_cube)

    source = "\n".join([
        "// The constant colour lookup cubes. Generated by tools/gencolorcubes.py; do not edit.",
        "// Gamma 1.8 RGB with primaries (x, y) %s, white D50."
        % ", ".join("%.5f" % v for v in primaries),
        '#include "imaging/colorcubes.h"',
        "",
        cube_source("rgbToLabCube", rgb_to_lab_cube),
        "",
        cube_source("labToRgbCube", lab_to_rgb_cube),
        "",
    ])
    if args.output:
        with open(args.output, "w", newline="\n") as out:
            out.write(source)
    else:
        sys.stdout.write(source)


if __name__ == "__main__":
    main()
