#!/usr/bin/python3
"""The PSD export of a 24-megapixel document beside ImageMagick writing the same pixels as PSD.

For 8 and 16 bits: our export (the full-size render into the export image plus the document
write) and our document write alone, from bench_render; then ImageMagick's convert given the
exported layer's own pixels as raw RGBA samples and writing them as an uncompressed PSD file,
timed from outside the process (its start-up and raw read included), and the same raw read
with no write, so the write's own share shows. Medians of the runs are printed.

usage: bench/psd_vs_imagemagick.py [runs]      (after `bash scripts/build native`; ImageMagick
                                                comes with scripts/install-packages)
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "build", "native", "bin", "bench_render")
WIDTH, HEIGHT = 6000, 4000
# Debian's ImageMagick binary itself, whatever else a PATH puts first under the name convert.
CONVERT = shutil.which("convert-im6.q16") or "/usr/bin/convert"


def ours(folder):
    """Milliseconds per export and per document write, by depth, from bench_render."""
    env = dict(os.environ, QM_BENCH_KEEP_PSD=folder)
    out = subprocess.run([BENCH, "--benchmark_filter=^(PsdExport|PsdDocumentWrite)/",
                          "--benchmark_format=json"], env=env, check=True,
                         stdout=subprocess.PIPE).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit(f"{b['name']}: {b.get('error_message')}")
        name, depth = b["name"].split("/")[:2]
        scale = {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        figures[(name, int(depth))] = b["real_time"] * scale
    return figures


def median_ms(command, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    if not os.access(BENCH, os.X_OK):
        sys.exit("bench_render is missing: run `bash scripts/build native` first")
    if not os.access(CONVERT, os.X_OK):
        sys.exit("ImageMagick's convert is missing: run scripts/install-packages")
    size = f"{WIDTH}x{HEIGHT}"
    megapixels = WIDTH * HEIGHT / 1e6
    with tempfile.TemporaryDirectory(prefix="qm-psdbench-") as folder:
        figures = ours(folder)
        rows = []
        for depth in (8, 16):
            exported = os.path.join(folder, f"export-{depth}.psd")
            raw = os.path.join(folder, f"pixels-{depth}.rgba")
            # Index 1 is the document's layer: the export image's pixels with their alpha.
            subprocess.run([CONVERT, exported + "[1]", "-depth", str(depth), "rgba:" + raw], check=True)
            expected = WIDTH * HEIGHT * 4 * depth // 8
            if os.path.getsize(raw) != expected:
                sys.exit(f"ImageMagick read {os.path.getsize(raw)} bytes of the layer, not {expected}")
            source = ["-size", size, "-depth", str(depth), "rgba:" + raw]
            magick = median_ms([CONVERT, *source, "-compress", "None",
                                os.path.join(folder, "magick.psd")], runs)
            read = median_ms([CONVERT, *source, "null:"], runs)
            os.remove(raw)
            rows.append((depth, figures[("PsdExport", depth)], figures[("PsdDocumentWrite", depth)],
                         magick, read))
    print(f"PSD of {size} ({megapixels:.0f} megapixels), milliseconds (megapixels per second); "
          f"ImageMagick: median of {runs} runs")
    print(f"{'depth':>5}  {'export':>16}  {'write only':>16}  {'ImageMagick':>16}  "
          f"{'IM read only':>16}  {'IM write share':>16}")
    for depth, export, write, magick, read in rows:
        cells = [export, write, magick, read, magick - read]
        print(f"{depth:>5}  " + "  ".join(f"{ms:8.0f} ({megapixels / ms * 1000:5.0f})" for ms in cells))


if __name__ == "__main__":
    main()
