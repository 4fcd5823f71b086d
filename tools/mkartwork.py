#!/usr/bin/python3
"""Draws the dialogs' artwork of all four filters and writes each module's artwork resource script.

usage: mkartwork.py [--out DIR] [--check] [--sheet PNG]

  (no option)   writes resources/art/** and filters/<filter>/artwork.rc in the checkout
  --out DIR     writes the same tree under DIR instead (DIR/resources/art, DIR/filters/...)
  --check       draws everything into a temporary folder and compares it byte for byte with the
                committed files; exit status 1 and a list of the differences when any differ
  --sheet PNG   also writes a contact sheet of every picture (for review; not committed)

One look for every filter: flat shapes on the dialog grey, one blue accent, thin dark strokes.
Everything is drawn from vector shapes at eight times the size and reduced with an area filter,
and every file is written by this script's own writers (BMP, ICO, CUR) or by the JPEG encoder
with fixed settings (baseline, 4:4:4, no metadata), so the outputs are the same on every run.
Runs with Debian's python3-pil and the DejaVu fonts of fonts-dejavu-core.
"""
import io
import math
import os
import struct
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# ---- palette ---------------------------------------------------------------------------------
BG = (226, 226, 226)          # the dialog background the frame paints
INK = (46, 50, 56)            # strokes and text
MID = (128, 132, 138)         # secondary strokes
LINE = (176, 179, 184)        # frames and tracks
TRACK = (190, 193, 198)
WHITE = (255, 255, 255)
PAPER = (246, 247, 248)
ACCENT = (52, 110, 180)
ACCENT_DARK = (34, 78, 136)
ACCENT_LIGHT = (156, 186, 224)
ACCENT_PALE = (214, 226, 242)
WARM = (222, 150, 60)

SS = 8  # supersampling factor


# ---- drawing helpers -------------------------------------------------------------------------

class Canvas:
    """An RGBA drawing surface in design units; `unit` pixels of the final image per unit."""

    def __init__(self, width, height, unit=1.0, fill=(0, 0, 0, 0)):
        self.width, self.height, self.unit = width, height, unit
        self.k = unit * SS
        self.image = Image.new("RGBA", (width * SS, height * SS), fill)
        self.draw = ImageDraw.Draw(self.image)

    def p(self, x, y):
        return (x * self.k, y * self.k)

    def pts(self, points):
        return [self.p(x, y) for x, y in points]

    def w(self, width):
        return max(1, int(round(width * self.k)))

    def line(self, points, color, width):
        pts = self.pts(points)
        self.draw.line(pts, fill=color, width=self.w(width), joint="curve")
        r = width * self.k / 2
        for x, y in (pts[0], pts[-1]):  # round caps
            self.draw.ellipse((x - r, y - r, x + r, y + r), fill=color)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1.0):
        x, y = self.p(cx, cy)
        rr = r * self.k
        self.draw.ellipse((x - rr, y - rr, x + rr, y + rr), fill=fill, outline=outline,
                          width=self.w(width) if outline else 0)

    def rect(self, x0, y0, x1, y1, radius=0.0, fill=None, outline=None, width=1.0):
        box = (x0 * self.k, y0 * self.k, x1 * self.k - 1, y1 * self.k - 1)
        self.draw.rounded_rectangle(box, radius=radius * self.k, fill=fill, outline=outline,
                                    width=self.w(width) if outline else 0)

    def polygon(self, points, fill=None, outline=None):
        self.draw.polygon(self.pts(points), fill=fill, outline=outline)

    def text(self, x, y, text, size, color, bold=False, anchor="la"):
        font = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf" if bold else
                                               "DejaVuSans.ttf"), int(round(size * self.k)))
        self.draw.text(self.p(x, y), text, font=font, fill=color, anchor=anchor)

    def result(self):
        return self.image.resize((self.width, self.height), Image.BOX)


def arc_points(cx, cy, r, start, end, steps=48):
    """Points of an arc, angles in degrees clockwise from east (y grows downward)."""
    out = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def on_background(rgba, bg=BG):
    base = Image.new("RGBA", rgba.size, bg + (255,))
    return Image.alpha_composite(base, rgba).convert("RGB")


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---- file writers ----------------------------------------------------------------------------

def bmp_bytes(image):
    """A 24-bit bottom-up Windows bitmap file."""
    image = image.convert("RGB")
    w, h = image.size
    stride = (w * 3 + 3) & ~3
    rows = []
    raw = image.tobytes()
    for y in range(h - 1, -1, -1):
        row = bytearray(raw[y * w * 3:(y + 1) * w * 3])
        row[0::3], row[2::3] = row[2::3], row[0::3]  # RGB to BGR
        rows.append(bytes(row) + b"\0" * (stride - w * 3))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + header + pixels


def dib_with_mask(image):
    """The image part of an icon or cursor: a 32-bit BGRA DIB of double height and its AND mask."""
    image = image.convert("RGBA")
    w, h = image.size
    raw = image.tobytes()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray(raw[y * w * 4:(y + 1) * w * 4])
        row[0::4], row[2::4] = row[2::4], row[0::4]
        xor += row
    mask_stride = ((w + 31) // 32) * 4
    mask = bytearray()
    alpha = image.getchannel("A").tobytes()
    for y in range(h - 1, -1, -1):
        row = bytearray(mask_stride)
        for x in range(w):
            if alpha[y * w + x] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images, hotspot=None):
    """An icon file (type 1) of several sizes, or a cursor file (type 2) with its hotspot."""
    kind = 2 if hotspot else 1
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for im in images:
        blob = dib_with_mask(im)
        w, h = im.size
        a, b = (hotspot if hotspot else (1, 32))
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, a, b, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def jpeg_bytes(image, quality=93):
    """Baseline JPEG, no chroma subsampling, no metadata beyond the JFIF header."""
    buf = io.BytesIO()
    image.convert("RGB").save(buf, "JPEG", quality=quality, subsampling=0, optimize=False,
                              progressive=False, dpi=(96, 96))
    return buf.getvalue()


# ---- icons (16-unit design grid) -------------------------------------------------------------

ICON_SIZES = (16, 20, 24, 32)
STROKE = 1.5


def icon_zoom(c, plus):
    c.circle(6.6, 6.6, 4.4, outline=INK, width=STROKE)
    c.line([(9.9, 9.9), (13.8, 13.8)], INK, 2.2)
    c.line([(4.6, 6.6), (8.6, 6.6)], ACCENT, 1.4)
    if plus:
        c.line([(6.6, 4.6), (6.6, 8.6)], ACCENT, 1.4)


def icon_tray(c):
    c.line([(2.5, 10.0), (2.5, 13.5), (13.5, 13.5), (13.5, 10.0)], INK, STROKE)


def icon_save(c):
    icon_tray(c)
    c.line([(8, 2.2), (8, 10.0)], ACCENT, STROKE)
    c.line([(4.8, 7.0), (8, 10.2), (11.2, 7.0)], ACCENT, STROKE)


def icon_load(c):
    icon_tray(c)
    c.line([(8, 10.6), (8, 2.6)], ACCENT, STROKE)
    c.line([(4.8, 5.8), (8, 2.6), (11.2, 5.8)], ACCENT, STROKE)


def icon_undo(c):
    pts = [(5.0, 5.0)] + arc_points(9.5, 9.0, 4.0, -90, 90) + [(6.0, 13.0)]
    c.line(pts, INK, STROKE)
    c.line([(7.4, 2.4), (4.6, 5.0), (7.4, 7.6)], ACCENT, STROKE)


def icon_reset(c):
    start = -50.0
    pts = arc_points(8.0, 8.4, 5.2, start, 250)
    c.line(pts, INK, STROKE)
    # a chevron at the open end, pointing back along the circle (counter-clockwise)
    a = math.radians(start)
    tip = pts[0]
    d = (math.sin(a), -math.cos(a))
    n = (math.cos(a), math.sin(a))
    back = (tip[0] - 2.6 * d[0], tip[1] - 2.6 * d[1])
    c.line([(back[0] + 2.4 * n[0], back[1] + 2.4 * n[1]), tip,
            (back[0] - 2.4 * n[0], back[1] - 2.4 * n[1])], ACCENT, STROKE)


def icon_dice(c):
    c.rect(2.2, 2.2, 13.8, 13.8, radius=2.8, fill=WHITE, outline=INK, width=STROKE)
    for x, y in ((5.4, 5.4), (8.0, 8.0), (10.6, 10.6), (10.6, 5.4), (5.4, 10.6)):
        c.circle(x, y, 1.05, fill=ACCENT)


def icon_info(c):
    c.circle(8, 8, 6.2, fill=ACCENT)
    c.circle(8, 4.9, 1.05, fill=WHITE)
    c.line([(8, 7.4), (8, 11.6)], WHITE, 1.8)


def icon_layers(c):
    c.polygon([(8, 2.0), (14.2, 5.2), (8, 8.4), (1.8, 5.2)], fill=ACCENT)
    c.line([(1.8, 8.3), (8, 11.5), (14.2, 8.3)], INK, STROKE)
    c.line([(1.8, 11.2), (8, 14.4), (14.2, 11.2)], INK, STROKE)


def icon_page(c):
    c.rect(1.8, 2.6, 14.2, 13.6, radius=1.6, fill=WHITE, outline=INK, width=STROKE)
    c.line([(2.4, 5.4), (13.6, 5.4)], INK, 1.2)
    for x, y in ((4.0, 7.0), (8.4, 7.0), (4.0, 10.0), (8.4, 10.0)):
        c.rect(x, y, x + 3.6, y + 2.2, radius=0.4, fill=ACCENT_LIGHT if (x + y) % 2 else ACCENT)


def icon_blend(c):
    k = c.k
    a = Image.new("L", c.image.size, 0)
    b = Image.new("L", c.image.size, 0)
    ImageDraw.Draw(a).ellipse((1.6 * k, 3.6 * k, 10.4 * k, 12.4 * k), fill=255)
    ImageDraw.Draw(b).ellipse((5.6 * k, 3.6 * k, 14.4 * k, 12.4 * k), fill=255)
    inter = Image.composite(b, Image.new("L", c.image.size, 0), a)
    c.image.paste(ACCENT + (255,), (0, 0), inter)
    c.circle(6.0, 8.0, 4.4, outline=INK, width=1.3)
    c.circle(10.0, 8.0, 4.4, outline=INK, width=1.3)


def leaf(c, base, tip, bulge, color):
    (x0, y0), (x1, y1) = base, tip
    dx, dy = x1 - x0, y1 - y0
    nx, ny = -dy, dx
    pts = []
    for side in (1, -1):
        rng = range(0, 17) if side == 1 else range(16, -1, -1)
        for i in rng:
            t = i / 16
            s = math.sin(math.pi * t) * bulge * side
            pts.append((x0 + dx * t + nx * s, y0 + dy * t + ny * s))
    c.polygon(pts, fill=color)


def icon_seed(c):
    c.line([(3.4, 14.0), (12.6, 14.0)], INK, STROKE)
    c.line([(8, 13.6), (8, 7.0)], INK, STROKE)
    leaf(c, (8, 8.4), (2.6, 4.2), 0.28, ACCENT)
    leaf(c, (8, 7.2), (13.2, 2.6), 0.28, ACCENT_LIGHT)


def icon_tick(c):
    c.line([(3.2, 8.4), (6.6, 11.8), (12.8, 4.2)], ACCENT, 2.0)


def icon_knob(c):
    # The dialog draws the knob's box so that the knob's centre lies one third into it.
    c.circle(16 / 3, 16 / 3, 16 / 3 - 0.2, fill=WHITE)
    c.circle(16 / 3, 16 / 3, 16 / 3 - 1.6, fill=INK)


def emblem_orvella(c):
    c.circle(8, 8, 6.4, fill=ACCENT_PALE, outline=INK, width=1.2)
    c.polygon(arc_points(8, 8, 6.4, -45, 135, 24), fill=ACCENT)
    c.circle(8, 8, 6.4, outline=INK, width=1.2)


def emblem_nimbrel(c):
    for x, y, r in ((5.2, 9.2, 3.2), (8.6, 7.2, 4.0), (11.6, 9.6, 2.8)):
        c.circle(x, y, r + 0.9, fill=INK)
    c.rect(4.0, 9.4, 12.4, 13.5, radius=2.0, fill=INK)
    for x, y, r in ((5.2, 9.2, 3.2), (8.6, 7.2, 4.0), (11.6, 9.6, 2.8)):
        c.circle(x, y, r, fill=ACCENT_PALE)
    c.rect(4.2, 9.6, 12.2, 12.6, radius=1.6, fill=ACCENT_PALE)


def emblem_merrowin(c):
    c.rect(1.6, 1.6, 14.4, 14.4, radius=3.0, fill=ACCENT_PALE, outline=INK, width=1.2)
    for y, col in ((5.6, ACCENT_LIGHT), (8.4, ACCENT), (11.2, ACCENT_DARK)):
        pts = [(3.2 + i * 0.2, y + 0.9 * math.sin((i * 0.2) * 1.4)) for i in range(49)]
        c.line(pts, col, 1.4)


def emblem_sombrant(c):
    c.rect(1.6, 2.6, 14.4, 13.4, radius=2.0, fill=INK)
    c.circle(8, 8, 4.6, fill=(120, 112, 100))
    c.circle(8, 8, 3.4, fill=(196, 168, 128))
    c.circle(8, 8, 2.0, fill=(240, 222, 190))


ICON_DRAWINGS = {
    "zoomin": lambda c: icon_zoom(c, True), "zoomout": lambda c: icon_zoom(c, False),
    "save": icon_save, "load": icon_load, "undo": icon_undo, "reset": icon_reset,
    "dice": icon_dice, "info": icon_info, "psd": icon_layers, "page": icon_page,
    "blend": icon_blend, "seed": icon_seed, "knob": icon_knob, "tick": icon_tick,
    "orvella": emblem_orvella, "nimbrel": emblem_nimbrel, "merrowin": emblem_merrowin,
    "sombrant": emblem_sombrant,
}


def draw_icon(name, size):
    c = Canvas(size, size, unit=size / 16.0)
    ICON_DRAWINGS[name](c)
    return c.result()


# ---- cursors ---------------------------------------------------------------------------------

def draw_hand(closed):
    """A hand in white with a dark outline, 32 x 32; open for hovering, closed for dragging."""
    c = Canvas(32, 32)
    shapes = []
    if closed:
        for x in (9.5, 13.0, 16.5, 20.0):
            shapes.append(("rect", (x, 9.5, x + 3.6, 15.5, 1.8)))
        shapes.append(("rect", (8.0, 12.0, 24.0, 25.0, 4.5)))
        shapes.append(("rect", (5.5, 14.0, 11.0, 18.5, 2.2)))
    else:
        for x, top in ((9.0, 6.0), (12.6, 3.5), (16.2, 3.5), (19.8, 5.5)):
            shapes.append(("rect", (x, top, x + 3.4, 17.0, 1.7)))
        shapes.append(("rect", (8.2, 12.0, 23.8, 26.0, 4.5)))
        shapes.append(("thumb", None))
    # the outline first: every shape grown by one pixel, in black
    for grow, color in ((1.0, (0, 0, 0, 255)), (0.0, (255, 255, 255, 255))):
        for kind, s in shapes:
            if kind == "rect":
                x0, y0, x1, y1, r = s
                c.rect(x0 - grow, y0 - grow, x1 + grow, y1 + grow, radius=r + grow, fill=color)
            else:
                base, tip = (10.5, 21.0), (4.0, 13.5)
                c.line([base, tip], color, 3.4 + 2 * grow)
    # finger separations
    if closed:
        for x in (13.0, 16.5, 20.0):
            c.line([(x - 0.1, 11.0), (x - 0.1, 13.0)], (0, 0, 0, 255), 0.8)
    else:
        for x in (12.6, 16.2, 19.8):
            c.line([(x - 0.1, 8.0), (x - 0.1, 14.5)], (0, 0, 0, 255), 0.8)
    return c.result()


# ---- bitmaps ---------------------------------------------------------------------------------

SLIDER_W, SLIDER_H = 135, 12


def slider_skin(ramp):
    """The slider's face: a thin rounded track; the ramp variant widens and tints toward the right."""
    c = Canvas(SLIDER_W, SLIDER_H, fill=BG + (255,))
    if ramp:
        steps = 64
        x0, x1 = 5.0, SLIDER_W - 5.0
        pts_top, pts_bottom = [], []
        for i in range(steps + 1):
            t = i / steps
            x = x0 + (x1 - x0) * t
            half = 1.0 + 2.0 * t
            pts_top.append((x, 6.0 - half))
            pts_bottom.append((x, 6.0 + half))
        c.polygon(pts_top + pts_bottom[::-1], fill=TRACK)
        # tint: a gradient laid over the wedge
        grad = Image.new("RGBA", c.image.size)
        gd = ImageDraw.Draw(grad)
        for x in range(grad.size[0]):
            t = min(1.0, max(0.0, (x / SS - x0) / (x1 - x0)))
            gd.line([(x, 0), (x, grad.size[1])], fill=lerp(TRACK, ACCENT_LIGHT, t) + (255,))
        mask = Image.new("L", c.image.size, 0)
        ImageDraw.Draw(mask).polygon(c.pts(pts_top + pts_bottom[::-1]), fill=255)
        c.image.paste(grad, (0, 0), mask)
    else:
        c.rect(4.0, 4.0, SLIDER_W - 4.0, 8.0, radius=2.0, fill=TRACK)
    return c.result().convert("RGB")


def slider_thumb(scale):
    """The thumb over the middle of the track: covers the track rows, rounded outside them."""
    size = 11 * scale
    c = Canvas(size, size, unit=scale, fill=BG + (255,))
    c.rect(0.0, 4.0, 11.0, 8.0, fill=TRACK)  # what the thumb's rounded corners would show
    c.rect(0.5, 0.0, 10.5, 11.0, radius=3.0, fill=ACCENT_DARK)
    c.rect(1.5, 1.0, 9.5, 10.0, radius=2.2, fill=ACCENT)
    c.line([(5.5, 3.4), (5.5, 7.6)], WHITE, 1.0)
    return c.result().convert("RGB")


def check_box(state):
    """Sombrant's check-box faces, 16 x 16: clear, ticked, and dimmed."""
    c = Canvas(16, 16, fill=BG + (255,))
    dim = state == "dim"
    c.rect(1.5, 1.5, 14.5, 14.5, radius=3.0, fill=(236, 236, 236) if dim else WHITE,
           outline=LINE if dim else MID, width=1.0)
    if state == "ticked":
        c.rect(1.5, 1.5, 14.5, 14.5, radius=3.0, fill=ACCENT)
        c.line([(4.4, 8.2), (6.9, 10.8), (11.6, 5.2)], WHITE, 1.8)
    return c.result().convert("RGB")


def thumbnail_frame():
    """Bitmap 217: the card around the memory-dot thumbnail; the picture sits at inset 4."""
    c = Canvas(96, 96, fill=BG + (255,))
    c.rect(0.5, 0.5, 95.5, 95.5, radius=5.0, fill=WHITE, outline=LINE, width=1.0)
    c.rect(4.0, 4.0, 92.0, 92.0, radius=2.0, fill=(234, 236, 239))
    # an empty-picture sign for when no thumbnail is drawn over it
    c.polygon([(30, 62), (42, 46), (50, 56), (56, 50), (66, 62)], fill=LINE)
    c.circle(60.0, 38.0, 4.0, fill=LINE)
    return c.result().convert("RGB")


def dial(enabled):
    """Nimbrel's dial face, 53 x 54, centred at (26, 27) where the angle line starts."""
    c = Canvas(53, 54, fill=BG + (255,))
    ring = LINE if enabled else (200, 202, 205)
    c.circle(26.5, 27.5, 25.5, fill=WHITE if enabled else (236, 236, 236), outline=ring, width=1.0)
    for i in range(12):
        a = math.radians(i * 30)
        r0 = 20.5 if i % 3 else 18.5
        tick = ACCENT if (enabled and i % 3 == 0) else (MID if enabled else (196, 198, 202))
        c.line([(26.5 + r0 * math.sin(a), 27.5 - r0 * math.cos(a)),
                (26.5 + 23.0 * math.sin(a), 27.5 - 23.0 * math.cos(a))], tick, 1.2)
    c.circle(26.5, 27.5, 2.6, fill=INK if enabled else (190, 190, 190))
    return c.result().convert("RGB")


def pad_face(scale, enabled):
    """Merrowin's light-direction pad, 85 x 85 at 1x: a lit dome whose rim is the horizon."""
    n = 85 * scale
    c = Canvas(n, n, unit=scale, fill=BG + (255,))
    cx, cy = 42.5, 41.5
    # the dome: concentric discs from the rim inward, lighter toward the upper left
    rings = 40
    for i in range(rings):
        t = i / (rings - 1)
        r = 38.0 * (1 - t) + 2.0 * t
        off = 9.0 * t
        col = lerp((200, 212, 228), (252, 253, 255), t) if enabled else lerp((214, 214, 214), (244, 244, 244), t)
        c.circle(cx - off * 0.7, cy - off * 0.7, r, fill=col)
    c.circle(cx, cy, 38.0, outline=MID if enabled else LINE, width=1.0)
    guide = (150, 166, 190) if enabled else (200, 200, 200)
    c.circle(cx, cy, 33.0, outline=guide, width=0.8)
    c.circle(cx, cy, 16.5, outline=guide, width=0.6)
    c.line([(cx - 36, cy), (cx + 36, cy)], guide, 0.6)
    c.line([(cx, cy - 36), (cx, cy + 36)], guide, 0.6)
    return c.result().convert("RGB")


def text_bitmap(lines, scale, width, height):
    """About-box text: the product name over the maker's line, dark on white."""
    c = Canvas(width * scale, height * scale, unit=scale, fill=WHITE + (255,))
    y = 4.0
    for text, size, bold, color in lines:
        c.text(8.0, y, text, size, color, bold=bold)
        y += size * 1.45
    return c.result().convert("RGB")


# ---- pictures (JPEG) -------------------------------------------------------------------------

def vertical_gradient(w, h, stops):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t0 <= t <= t1:
                d.line([(0, y), (w, y)], fill=lerp(c0, c1, (t - t0) / max(1e-9, t1 - t0)))
                break
    return img


def scene(filter_name, w, h):
    """A calm picture in each filter's own spirit, drawn from shapes only."""
    if filter_name == "orvella":
        base = vertical_gradient(w, h, [(0, (24, 36, 66)), (0.55, (120, 150, 196)), (1, (236, 226, 206))])
        c = Canvas(w, h)
        c.circle(w * 0.68, h * 0.42, h * 0.16, fill=(255, 244, 214, 255))
        for i, col in enumerate(((40, 58, 92), (30, 44, 72), (20, 30, 50))):
            pts = [(x, h * (0.62 + 0.09 * i) + h * 0.06 * math.sin(x / w * (5 + i) + i))
                   for x in range(0, w + 8, 8)]
            c.polygon(pts + [(w, h), (0, h)], fill=col + (255,))
    elif filter_name == "nimbrel":
        base = vertical_gradient(w, h, [(0, (196, 186, 226)), (1, (246, 218, 226))])
        c = Canvas(w, h)
        blobs = [(0.2, 0.3, 0.18), (0.45, 0.6, 0.26), (0.75, 0.35, 0.2), (0.9, 0.75, 0.15),
                 (0.1, 0.8, 0.12), (0.6, 0.15, 0.1)]
        for i, (x, y, r) in enumerate(blobs):
            col = ((255, 255, 255, 90), (214, 226, 242, 110), (255, 236, 240, 100))[i % 3]
            c.circle(x * w, y * h, r * h * 1.6, fill=col)
    elif filter_name == "merrowin":
        base = vertical_gradient(w, h, [(0, (160, 196, 230)), (0.48, (236, 240, 244)),
                                        (0.5, (46, 84, 128)), (1, (14, 34, 62))])
        c = Canvas(w, h)
        for i in range(26):
            y = h * 0.52 + (i ** 1.6) * h * 0.0055
            width = 0.9 + i * 0.12
            for j in range(5 + i // 3):
                x = ((j * 0.37 + i * 0.23) % 1.0) * w
                length = w * (0.05 + 0.02 * (i % 4))
                c.line([(x, y), (x + length, y)], (200, 220, 240, 110), width)
    else:  # sombrant
        base = vertical_gradient(w, h, [(0, (206, 178, 136)), (1, (150, 118, 84))])
        c = Canvas(w, h)
        c.circle(w * 0.62, h * 0.46, h * 0.12, fill=(246, 232, 204, 255))
        for i, col in enumerate(((128, 98, 68), (96, 72, 50))):
            pts = [(x, h * (0.64 + 0.1 * i) + h * 0.05 * math.sin(x / w * (4 + 2 * i) + 1 + i))
                   for x in range(0, w + 8, 8)]
            c.polygon(pts + [(w, h), (0, h)], fill=col + (255,))
        # the vignette: darkening toward the corners
        mask = Image.new("L", (w, h), 0)
        md = ImageDraw.Draw(mask)
        for i in range(60):
            t = i / 59
            rx, ry = w * (0.9 - 0.55 * t), h * (0.9 - 0.55 * t)
            md.ellipse((w / 2 - rx, h / 2 - ry, w / 2 + rx, h / 2 + ry), fill=int(255 * t ** 0.7))
        img = Image.alpha_composite(base.convert("RGBA"), c.result())
        dark = Image.new("RGB", (w, h), (26, 18, 12))
        return Image.composite(img.convert("RGB"), dark, mask)
    return Image.alpha_composite(base.convert("RGBA"), c.result()).convert("RGB")


def titled(picture, title, subtitle):
    """A picture with the product name in white on a dark band at the bottom."""
    w, h = picture.size
    c = Canvas(w, h)
    c.rect(0, h - 46, w, h, fill=(20, 24, 30, 170))
    c.text(16, h - 38, title, 20, (255, 255, 255, 255), bold=True)
    c.text(w - 16, h - 30, subtitle, 11, (220, 226, 236, 255), anchor="ra")
    return Image.alpha_composite(picture.convert("RGBA"), c.result()).convert("RGB")


# What the Info box tells: one line of advice per row, each with a small drawing in front.
TIP_SLIDER = ("slider", "Drag a slider or type a number: the preview follows every change.")
TIP_ZOOM = ("zoomin", "Zoom the preview with + and -, and drag it to look around.")
TIP_DOTS = ("dots", "Click an empty memory dot to keep the settings in it, and a kept dot to "
            "return to them. A right-click empties a dot.")
TIP_UNDO = ("undo", "Undo takes back the last change; a second Undo brings it again.")
TIP_SAVE = ("save", "Save the settings to a file to use them again another day.")
INFO_TIPS = {
    "orvella": [TIP_SLIDER, ("swatch", "Click the colour swatch to choose the tint."), TIP_ZOOM,
                TIP_DOTS, TIP_UNDO],
    "nimbrel": [TIP_SLIDER, TIP_ZOOM, TIP_DOTS, TIP_UNDO, TIP_SAVE],
    "merrowin": [TIP_SLIDER, ("pad", "Drag on the direction pad to move the light."), TIP_ZOOM,
                 TIP_DOTS, TIP_UNDO],
    "sombrant": [TIP_SLIDER, ("zoomin", "Click the preview to place the vignette's centre; "
                              "+ and - zoom it."), TIP_DOTS, TIP_UNDO, TIP_SAVE],
}


def tip_glyph(kind, size):
    """The drawing in front of a tip: a toolbar icon, or a small picture of the control meant."""
    if kind in ICON_DRAWINGS:
        return draw_icon(kind, size)
    c = Canvas(size, size, unit=size / 16.0)
    if kind == "slider":
        c.rect(1.0, 7.0, 15.0, 9.0, radius=1.0, fill=TRACK)
        c.rect(1.0, 7.0, 9.0, 9.0, radius=1.0, fill=ACCENT_LIGHT)
        c.rect(7.0, 3.0, 11.0, 13.0, radius=1.6, fill=ACCENT, outline=ACCENT_DARK, width=0.8)
    elif kind == "dots":
        c.circle(4.6, 8.0, 3.4, fill=PAPER, outline=LINE, width=1.0)
        c.circle(11.6, 8.0, 3.6, fill=ACCENT)
        c.circle(11.6, 8.0, 1.5, fill=WHITE)
    elif kind == "swatch":
        c.rect(1.5, 2.5, 14.5, 13.5, radius=2.0, fill=WARM, outline=INK, width=1.2)
    elif kind == "pad":
        c.circle(8.0, 8.0, 6.6, fill=ACCENT_PALE, outline=MID, width=1.0)
        c.line([(1.6, 8.0), (14.4, 8.0)], LINE, 0.8)
        c.line([(8.0, 1.6), (8.0, 14.4)], LINE, 0.8)
        c.circle(11.0, 5.4, 2.0, fill=INK)
    return c.result()


def wrapped(text, font, width):
    """The text broken into lines at spaces, each at most width wide in that font."""
    lines, line = [], ""
    for word in text.split():
        trial = (line + " " + word).strip()
        if line and font.getlength(trial) > width:
            lines.append(line)
            line = word
        else:
            line = trial
    return lines + ([line] if line else [])


def info_picture(filter_name, product, scale):
    """The Info box: a band of the filter's picture with its name, then the tips on white."""
    w, h, band = INFO_SIZE[0], INFO_SIZE[1], 96
    picture = Image.new("RGB", (w * scale, h * scale), WHITE)
    picture.paste(scene(filter_name, w * scale, band * scale), (0, 0))
    c = Canvas(w * scale, h * scale, unit=scale)
    c.rect(0, band - 34, w, band, fill=(20, 24, 30, 170))
    c.text(16, band - 28, product, 17, (255, 255, 255, 255), bold=True)
    c.text(w - 16, band - 22, "Working with the dialog", 11, (220, 226, 236, 255), anchor="ra")
    font = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans.ttf"), int(round(11.5 * c.k)))
    y = band + 16.0
    glyphs = []
    for kind, text in INFO_TIPS[filter_name]:
        lines = wrapped(text, font, (w - 70) * c.k)
        glyphs.append((kind, y + (len(lines) - 1) * 8))
        for i, line in enumerate(lines):
            c.text(54, y + 2 + i * 16, line, 11.5, INK)
        y += len(lines) * 16 + 12
    picture = Image.alpha_composite(picture.convert("RGBA"), c.result())
    for kind, gy in glyphs:
        glyph = tip_glyph(kind, 22 * scale)
        picture.alpha_composite(glyph, (20 * scale, int(round(gy * scale))))
    return picture.convert("RGB")


def memory_dot(state, pressed, occupied):
    """A memory dot at twice its 12-pixel size: empty ring, filled disc, or the current dot."""
    c = Canvas(24, 24, unit=2, fill=BG + (255,))
    if state == "empty":
        c.circle(6, 6, 4.6, fill=(214, 216, 219) if pressed else PAPER, outline=LINE, width=1.0)
    else:
        fill = ACCENT if occupied else ACCENT_LIGHT
        if pressed:
            fill = lerp(fill, ACCENT_DARK, 0.6)
        c.circle(6, 6, 5.0 if state == "current" else 4.6, fill=fill)
        if state == "current":
            c.circle(6, 6, 2.1, fill=WHITE)
    return c.result().convert("RGB")


def heading(text, width):
    """A section heading of Merrowin's dialog at twice its size: text over a short accent rule."""
    c = Canvas(width * 2, 22 * 2, unit=2, fill=BG + (255,))
    c.text(0.5, 2.0, text.upper(), 9.5, INK, bold=True)
    c.rect(0.5, 16.0, 22.0, 17.6, radius=0.8, fill=ACCENT)
    c.rect(23.0, 16.6, width - 0.5, 17.2, fill=LINE)
    return c.result().convert("RGB")


def shape_picture(shape):
    """Sombrant's three shape pictures: the vignette's opening, round, wide or tall."""
    c = Canvas(64, 48, fill=(40, 34, 30, 255))
    rx, ry = {"round": (16, 16), "wide": (26, 14), "tall": (12, 20)}[shape]
    for i in range(12):
        t = i / 11
        c.draw.ellipse(((32 - rx * (1.3 - 0.3 * t)) * SS, (24 - ry * (1.3 - 0.3 * t)) * SS,
                        (32 + rx * (1.3 - 0.3 * t)) * SS, (24 + ry * (1.3 - 0.3 * t)) * SS),
                       fill=lerp((40, 34, 30), (236, 222, 196), t) + (255,))
    return c.result().convert("RGB")


# ---- what each module holds ------------------------------------------------------------------

PRODUCTS = {"orvella": "Orvella", "nimbrel": "Nimbrel", "merrowin": "Merrowin 2",
            "sombrant": "Sombrant"}

# icon id -> meaning, per module (the same id means different commands in Merrowin)
ICONS = {
    "orvella": {231: "blend", 225: "reset", 241: "save", 242: "undo", 5: "zoomin",
                169: "zoomout", 240: "load", 237: "dice", 235: "info", 232: "psd", 236: "page"},
    "nimbrel": {231: "blend", 241: "save", 237: "dice", 240: "load", 242: "undo", 5: "zoomin",
                169: "zoomout", 225: "reset", 235: "info", 232: "psd", 236: "page"},
    "merrowin": {188: "blend", 186: "save", 236: "info", 5: "zoomin", 169: "zoomout",
                 185: "load", 235: "page", 234: "psd", 184: "dice", 187: "undo", 164: "seed",
                 225: "reset", 308: "knob", 258: "knob"},
    "sombrant": {231: "blend", 232: "psd", 241: "save", 225: "reset", 5: "zoomin",
                 169: "zoomout", 240: "load", 237: "dice", 242: "undo", 235: "info", 236: "page",
                 151: "tick"},
}
EMBLEM_ID = 1
THUMB_2X = {"orvella": 311, "nimbrel": 351, "merrowin": 200, "sombrant": 351}
SLIDER_SKINS = {"orvella": {101: False, 102: True}, "nimbrel": {156: False},
                "merrowin": {101: True, 102: False}, "sombrant": {101: True, 102: False}}
DOT_SKINS = {  # id: (state, pressed, occupied)
    331: ("filled", True, False), 332: ("filled", False, False),
    333: ("current", True, False), 334: ("current", False, False),
    335: ("filled", False, True), 336: ("current", False, True),
    337: ("filled", True, True), 338: ("filled", False, True),
    339: ("current", True, True), 340: ("current", False, True),
    341: ("empty", True, False), 342: ("empty", False, False),
}
ABOUT_SIZE = (400, 240)
INFO_SIZE = (480, 272)
MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
</assembly>
"""


class Output:
    """Collects files by path relative to the checkout, and each module's resource lines."""

    def __init__(self):
        self.files = {}
        self.pictures = []  # (label, image) for the contact sheet

    def add(self, rel, data, preview=None, label=None):
        if rel in self.files and self.files[rel] != data:
            raise RuntimeError("two different drawings for " + rel)
        self.files[rel] = data
        if preview is not None and all(l != label for l, _ in self.pictures):
            self.pictures.append((label or rel, preview))
        return rel


def build():
    out = Output()
    art = "resources/art"
    shared_icons = {}
    for name in sorted(ICON_DRAWINGS):
        images = [draw_icon(name, s) for s in ICON_SIZES]
        shared_icons[name] = out.add("%s/icons/%s.ico" % (art, name), ico_bytes(images),
                                     images[-1], "icon " + name)
        out.pictures.append(("%s 16/20/24" % name, strip(images[:3])))
    cursors = {}
    for cid, closed in ((107, True), (108, False)):
        im = draw_hand(closed)
        cursors[cid] = out.add("%s/cursors/%s.cur" % (art, "grab" if closed else "hand"),
                               ico_bytes([im], hotspot=(16, 15)), im,
                               "cursor %d" % cid)
    thumb1 = slider_thumb(1)
    thumb2 = slider_thumb(2)
    common_bitmaps = {
        120: out.add(art + "/common/thumb.bmp", bmp_bytes(thumb1), thumb1, "thumb 1x"),
        217: out.add(art + "/common/thumbnail-frame.bmp", bmp_bytes(thumbnail_frame()),
                     thumbnail_frame(), "frame 217"),
    }
    thumb2_path = out.add(art + "/common/thumb-2x.bmp", bmp_bytes(thumb2), thumb2, "thumb 2x")
    skins = {ramp: slider_skin(ramp) for ramp in (False, True)}
    skin_paths = {ramp: out.add(art + "/common/slider-%s.bmp" % ("ramp" if ramp else "plain"),
                                bmp_bytes(im), im, "slider " + ("ramp" if ramp else "plain"))
                  for ramp, im in skins.items()}
    dots = {}
    for did, (state, pressed, occupied) in sorted(DOT_SKINS.items()):
        im = memory_dot(state, pressed, occupied)
        dots[did] = out.add("%s/dots/dot-%s%s%s.jpg" % (art, state, "-kept" if occupied else "",
                                                       "-pressed" if pressed else ""),
                            jpeg_bytes(im, 95), im, "dot %d" % did)
    out.add(art + "/common/common-controls.manifest", MANIFEST.encode("utf-8"))

    for f in ("orvella", "nimbrel", "merrowin", "sombrant"):
        product = PRODUCTS[f]
        lines = ["// Generated by tools/mkartwork.py; do not edit.",
                 "// The artwork of %s's dialogs: skins, thumbs, icons, cursors, pictures." % product,
                 "2 24 \"%s/common/common-controls.manifest\"" % art,
                 "%d ICON \"%s\"" % (EMBLEM_ID, shared_icons[f])]
        for iid, meaning in sorted(ICONS[f].items()):
            lines.append("%d ICON \"%s\"" % (iid, shared_icons[meaning]))
        for cid in sorted(cursors):
            lines.append("%d CURSOR \"%s\"" % (cid, cursors[cid]))
        bitmaps = dict(common_bitmaps)
        bitmaps[THUMB_2X[f]] = thumb2_path
        for sid, ramp in SLIDER_SKINS[f].items():
            bitmaps[sid] = skin_paths[ramp]
        jpegs = dict(dots)
        fdir = "%s/%s" % (art, f)
        about = titled(scene(f, *ABOUT_SIZE), product, "Quillmark filters")
        info = info_picture(f, product, 1)
        text1 = text_bitmap([(product, 15, True, INK), ("A Quillmark filter", 9, False, MID)], 1, 200, 44)
        text2 = text_bitmap([(product, 15, True, INK), ("A Quillmark filter", 9, False, MID)], 2, 200, 44)
        if f == "merrowin":
            bitmaps[156] = out.add(fdir + "/pad.bmp", bmp_bytes(pad_face(1, True)), pad_face(1, True), "pad 156")
            bitmaps[304] = out.add(fdir + "/pad-2x.bmp", bmp_bytes(pad_face(2, True)), pad_face(2, True), "pad 304")
            bitmaps[306] = out.add(fdir + "/pad-dim.bmp", bmp_bytes(pad_face(1, False)), pad_face(1, False), "pad 306")
            bitmaps[305] = out.add(fdir + "/pad-dim-2x.bmp", bmp_bytes(pad_face(2, False)), pad_face(2, False), "pad 305")
            jpegs[312] = out.add(fdir + "/about.jpg", jpeg_bytes(about), about, "merrowin about 312")
            bitmaps[196] = out.add(fdir + "/about-text.bmp", bmp_bytes(text1), text1, "merrowin text 196")
            bitmaps[197] = out.add(fdir + "/about-text-2x.bmp", bmp_bytes(text2), None)
            # The box shows the 2x bitmap at its own size; the 1x one serves a box drawn at half.
            info1 = info.resize((INFO_SIZE[0] // 2, INFO_SIZE[1] // 2), Image.LANCZOS)
            bitmaps[179] = out.add(fdir + "/info.bmp", bmp_bytes(info1), None)
            bitmaps[303] = out.add(fdir + "/info-2x.bmp", bmp_bytes(info), info, "merrowin info 303")
            for hid, text in ((344, "View"), (343, "Waves"), (345, "Light")):
                im = heading(text, 440)
                jpegs[hid] = out.add("%s/heading-%s.jpg" % (fdir, text.lower()), jpeg_bytes(im, 95),
                                     im, "heading %d" % hid)
        else:
            bitmaps[270] = out.add(fdir + "/about-text.bmp", bmp_bytes(text1), text1, f + " text 270")
            bitmaps[271] = out.add(fdir + "/about-text-2x.bmp", bmp_bytes(text2), None)
            about_id, info_id = (343, 279) if f == "sombrant" else (261, 260)
            jpegs[about_id] = out.add(fdir + "/about.jpg", jpeg_bytes(about), about, "%s about %d" % (f, about_id))
            jpegs[info_id] = out.add(fdir + "/info.jpg", jpeg_bytes(info), info, "%s info %d" % (f, info_id))
        if f == "nimbrel":
            bitmaps[110] = out.add(fdir + "/dial.bmp", bmp_bytes(dial(True)), dial(True), "dial 110")
            bitmaps[109] = out.add(fdir + "/dial-dim.bmp", bmp_bytes(dial(False)), dial(False), "dial 109")
        if f == "sombrant":
            for bid, state in ((148, "clear"), (149, "ticked"), (150, "dim")):
                im = check_box(state)
                bitmaps[bid] = out.add("%s/check-%s.bmp" % (fdir, state), bmp_bytes(im), im, "check %d" % bid)
            for pid, shape in ((276, "round"), (277, "wide"), (278, "tall")):
                im = shape_picture(shape)
                jpegs[pid] = out.add("%s/shape-%s.jpg" % (fdir, shape), jpeg_bytes(im, 95), im, "shape %d" % pid)
        for bid in sorted(bitmaps):
            lines.append("%d BITMAP \"%s\"" % (bid, bitmaps[bid]))
        for jid in sorted(jpegs):
            lines.append("%d JPEG \"%s\"" % (jid, jpegs[jid]))
        out.add("filters/%s/artwork.rc" % f, ("\n".join(lines) + "\n").encode("utf-8"))
    return out


def strip(images):
    """Images side by side at their own size, for the contact sheet."""
    w = sum(im.size[0] for im in images) + 4 * (len(images) - 1)
    h = max(im.size[1] for im in images)
    sheet = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    x = 0
    for im in images:
        sheet.paste(im, (x, 0))
        x += im.size[0] + 4
    return sheet


def contact_sheet(out, path):
    """Every picture on the dialog grey, enlarged 2x where small, labelled, in rows."""
    tiles = []
    font = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans.ttf"), 11)
    for label, im in out.pictures:
        im = im.convert("RGBA")
        zoom = 1 if "16/20/24" in label else (4 if max(im.size) <= 32 else (2 if max(im.size) <= 140 else 1))
        im = im.resize((im.size[0] * zoom, im.size[1] * zoom), Image.NEAREST)
        tiles.append((label + ("  x%d" % zoom if zoom > 1 else ""), im))
    width = 1400
    x = y = 10
    row_h = 0
    placed = []
    for label, im in tiles:
        w, h = im.size[0], im.size[1] + 16
        if x + w > width - 10:
            x, y = 10, y + row_h + 12
            row_h = 0
        placed.append((x, y, label, im))
        x += max(w, 90) + 14
        row_h = max(row_h, h)
    sheet = Image.new("RGB", (width, y + row_h + 10), BG)
    d = ImageDraw.Draw(sheet)
    for x, y, label, im in placed:
        sheet.paste(im, (x, y), im)
        d.text((x, y + im.size[1] + 2), label, font=font, fill=INK)
    sheet.save(path)


def main(argv):
    args = argv[1:]
    check = "--check" in args
    outdir = ROOT
    sheet = None
    if "--out" in args:
        outdir = os.path.abspath(args[args.index("--out") + 1])
    if "--sheet" in args:
        sheet = os.path.abspath(args[args.index("--sheet") + 1])
    out = build()
    if sheet:
        contact_sheet(out, sheet)
    if check:
        differ = []
        for rel, data in sorted(out.files.items()):
            path = os.path.join(ROOT, rel)
            try:
                with open(path, "rb") as fh:
                    same = fh.read() == data
            except OSError:
                same = False
            if not same:
                differ.append(rel)
        for rel in differ:
            print("mkartwork: %s differs from a fresh drawing" % rel)
        print("mkartwork: %d files, %d differ" % (len(out.files), len(differ)))
        return 1 if differ else 0
    for rel, data in out.files.items():
        path = os.path.join(outdir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
