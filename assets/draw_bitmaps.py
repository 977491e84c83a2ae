#!/usr/bin/python3
"""Draws the main window's four bitmaps into assets/bitmaps/ as 24-bit bottom-up BMP files.

The build embeds the files; it does not run this script. Run it by hand after changing the
artwork (Debian: apt-get install python3-pil; then /usr/bin/python3 assets/draw_bitmaps.py) and
commit its output with it.

Everything is drawn at a multiple of the final size and box-filtered down, so edges are
smooth while whatever lies wholly outside a shape stays exactly black (0), the colour that the
program treats as transparent.
"""

from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = Path(__file__).resolve().parent
OUT = HERE / "bitmaps"
FONTS = Path("/usr/share/fonts/truetype/dejavu")

CAR_W, CAR_H = 119, 54
# The lamp-on car may differ from the lamp-off one only in this box (inclusive bounds).
LAMP_BOX = (75, 10, 96, 46)
# On the long axis, which runs along the middle of the picture (y = 27).
LAMP_CENTRE = (84, 26.5)


def font(name, size):
    return ImageFont.truetype(str(FONTS / name), size)


def scaled(points, k):
    return [(x * k, y * k) for x, y in points]


def mask_of(size, k, draw_fn):
    """An 'L' mask of size*k drawn by draw_fn(ImageDraw, k)."""
    m = Image.new("L", (size[0] * k, size[1] * k), 0)
    draw_fn(ImageDraw.Draw(m), k)
    return m


def gradient(size, top, bottom, vertical=True):
    """An RGB image fading from `top` to `bottom` (left to right when not vertical)."""
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    n = h if vertical else w
    for i in range(n):
        t = i / max(n - 1, 1)
        c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        if vertical:
            d.line([(0, i), (w, i)], fill=c)
        else:
            d.line([(i, 0), (i, h)], fill=c)
    return img


def shaded_across(size, colour, edge, centre_gain, edge_gain):
    """Colour shaded like a rounded surface seen from above: bright along the middle row,
    darker towards both flanks (rows 0 and h-1)."""
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = abs((y + 0.5) / h - 0.5) * 2  # 0 in the middle, 1 at the flanks
        gain = centre_gain + (edge_gain - centre_gain) * (t ** 1.6)
        c = tuple(min(255, round(a * gain + (e - a) * t * 0.35)) for a, e in zip(colour, edge))
        d.line([(0, y), (w, y)], fill=c)
    return img


def paint(base, colour_or_image, mask):
    """Lays colour_or_image over base where mask is set."""
    if isinstance(colour_or_image, tuple):
        layer = Image.new("RGB", base.size, colour_or_image)
    else:
        layer = colour_or_image
    base.paste(layer, (0, 0), mask)


def box_down(img, k):
    return img.resize((img.width // k, img.height // k), Image.BOX)


# ---------------------------------------------------------------------------------------- car

K = 8  # drawing scale of the car


def car_outline(d, k):
    # Top view, front at the right: a long rounded body with the fenders bulging a little over
    # the wheels, and a blunt nose that reaches the right edge over most of its height.
    d.rounded_rectangle([0 * k, 3.5 * k, 119 * k, 50.5 * k], radius=11 * k, fill=255)
    for x0, x1 in ((10, 40), (74, 104)):
        d.rounded_rectangle([x0 * k, 2.6 * k, x1 * k, 51.4 * k], radius=6 * k, fill=255)
    d.rounded_rectangle([90 * k, 5 * k, 119 * k, 49 * k], radius=14 * k, fill=255)


def tyres(d, k):
    # Wide tyres stand out beyond the fenders.
    for x0 in (14, 78):
        d.rounded_rectangle([x0 * k, 0 * k, (x0 + 22) * k, 8 * k], radius=2 * k, fill=255)
        d.rounded_rectangle([x0 * k, 46 * k, (x0 + 22) * k, 54 * k], radius=2 * k, fill=255)


def draw_car(lamp_on):
    size = (CAR_W * K, CAR_H * K)
    img = Image.new("RGB", size, (0, 0, 0))

    body = mask_of((CAR_W, CAR_H), K, car_outline)
    wheel = mask_of((CAR_W, CAR_H), K, tyres)

    # Tyres, peeking out under the fenders, with a little tread.
    tyre = Image.new("RGB", size, (46, 46, 52))
    td = ImageDraw.Draw(tyre)
    for x in range(0, CAR_W * K, 3 * K):
        td.line([(x, 0), (x, size[1])], fill=(70, 70, 78), width=K)
    paint(img, tyre, wheel)

    # The body, red, shaded like a rounded roof of metal, with a darker rim that survives the
    # one-pixel trim the program makes at the edge.
    red = shaded_across(size, (206, 28, 34), (90, 8, 12), 1.12, 0.62)
    rim = body.filter(ImageFilter.MinFilter(2 * K + 1))
    paint(img, (96, 10, 16), body)
    paint(img, red, rim)

    d = ImageDraw.Draw(img)

    # The wheel arches, a shade darker where the fenders curve down over the tyres.
    arches = mask_of((CAR_W, CAR_H), K, lambda m, k: [
        m.rounded_rectangle([x0 * k, y0 * k, x1 * k, y1 * k], radius=3 * k, fill=120)
        for x0, x1 in ((12, 38), (76, 102)) for y0, y1 in ((2.6, 6.5), (47.5, 51.4))])
    paint(img, (70, 6, 10), ImageChops.multiply(arches, body))

    # Racing stripes along the whole car, broken by the glass.
    stripe = mask_of((CAR_W, CAR_H), K, lambda m, k: (
        m.rectangle([12 * k, 21.5 * k, 117 * k, 24.5 * k], fill=255),
        m.rectangle([12 * k, 29.5 * k, 117 * k, 32.5 * k], fill=255)))
    stripe = ImageChops.multiply(stripe, rim)
    paint(img, shaded_across(size, (244, 244, 236), (180, 180, 176), 1.0, 0.9), stripe)

    # Rear spoiler across the full width at the left end, with a yellow band across it (no
    # lettering: see symmetric()).
    spoiler = mask_of((CAR_W, CAR_H), K, lambda m, k: m.rounded_rectangle(
        [1 * k, 1.5 * k, 10 * k, 52.5 * k], radius=2.5 * k, fill=255))
    spoiler = ImageChops.multiply(spoiler, body)
    paint(img, gradient(size, (58, 58, 66), (28, 28, 34), vertical=False), spoiler)
    d.line([(9.5 * K, 3 * K), (9.5 * K, 51 * K)], fill=(120, 120, 130), width=K)
    d.rounded_rectangle([3.5 * K, 12 * K, 6.5 * K, 42 * K], radius=K, fill=(250, 214, 40))

    # Tail lights just ahead of the spoiler.
    for y0 in (5, 43):
        d.rounded_rectangle([10.5 * K, y0 * K, 13 * K, (y0 + 6) * K], radius=K, fill=(255, 70, 50))

    # Glass: rear window, windscreen and the side windows, dark blue with a sky reflection.
    glass = mask_of((CAR_W, CAR_H), K, lambda m, k: (
        m.polygon(scaled([(22, 12), (31, 9), (31, 45), (22, 42)], k), fill=255),
        m.polygon(scaled([(60, 9), (70, 6), (74, 13), (74, 41), (70, 48), (60, 45)], k), fill=255),
        m.polygon(scaled([(32, 6.5), (59, 6.5), (59, 8.5), (32, 8.5)], k), fill=255),
        m.polygon(scaled([(32, 45.5), (59, 45.5), (59, 47.5), (32, 47.5)], k), fill=255)))
    paint(img, gradient(size, (40, 66, 112), (22, 34, 64), vertical=False), glass)
    shine = mask_of((CAR_W, CAR_H), K, lambda m, k: [
        m.polygon(scaled([(x, y if top else CAR_H - y) for x, y in points], k), fill=level)
        for points, level in (([(64, 10), (67, 9), (70, 20), (67, 21)], 150),
                              ([(25, 14), (27, 13), (29, 21), (27, 22)], 110))
        for top in (True, False)])
    paint(img, (190, 214, 240), shine)

    # Roof, a touch brighter, between the windows.
    roof = mask_of((CAR_W, CAR_H), K, lambda m, k: m.rounded_rectangle(
        [31.5 * k, 9 * k, 60 * k, 45 * k], radius=4 * k, fill=255))
    roof_paint = shaded_across(size, (226, 40, 44), (120, 14, 18), 1.1, 0.75)
    paint(img, roof_paint, roof)
    paint(img, shaded_across(size, (250, 250, 242), (196, 196, 190), 1.0, 0.9),
          ImageChops.multiply(stripe, roof))

    # Door mirrors.
    for y0, y1 in ((0.8, 3.5), (50.5, 53.2)):
        d.rounded_rectangle([58 * K, y0 * K, 63 * K, y1 * K], radius=K, fill=(150, 20, 24))

    # Bonnet lines and the headlamps at the front corners.
    d.line([(76 * K, 12 * K), (104 * K, 15 * K)], fill=(150, 18, 24), width=K // 2)
    d.line([(76 * K, 42 * K), (104 * K, 39 * K)], fill=(150, 18, 24), width=K // 2)
    for y0 in (7, 40):
        d.ellipse([107 * K, y0 * K, 114 * K, (y0 + 7) * K], fill=(236, 236, 216),
                  outline=(120, 120, 120), width=K // 2)
    # The grille along the nose and the round badge at its middle.
    d.rounded_rectangle([114 * K, 16 * K, 117.5 * K, 38 * K], radius=K, fill=(52, 52, 58))
    for y in range(18, 37, 2):
        d.line([(114.5 * K, y * K), (117 * K, y * K)], fill=(96, 96, 104), width=K // 2)
    d.ellipse([108 * K, 22.5 * K, 117 * K, 31.5 * K], fill=(232, 200, 60), outline=(120, 96, 20),
              width=K)
    d.ellipse([110.5 * K, 25 * K, 114.5 * K, 29 * K], fill=(200, 30, 34))

    # The lamp on the bonnet: a chrome ring round a lens.
    cx, cy = LAMP_CENTRE[0] + 0.5, LAMP_CENTRE[1] + 0.5
    d.ellipse([(cx - 5.5) * K, (cy - 5.5) * K, (cx + 5.5) * K, (cy + 5.5) * K],
              fill=(200, 200, 210), outline=(110, 110, 120), width=K)
    if not lamp_on:
        d.ellipse([(cx - 4) * K, (cy - 4) * K, (cx + 4) * K, (cy + 4) * K], fill=(150, 128, 60))
        d.ellipse([(cx - 3) * K, (cy - 1) * K, (cx - 1) * K, (cy + 1) * K], fill=(206, 190, 140))
    else:
        # A glow spilling over the bonnet, then the lit lens.
        glow = Image.new("L", size, 0)
        ImageDraw.Draw(glow).ellipse([(cx - 9) * K, (cy - 15) * K, (cx + 9) * K, (cy + 15) * K],
                                     fill=170)
        glow = glow.filter(ImageFilter.GaussianBlur(3 * K))
        paint(img, (255, 236, 120), ImageChops.multiply(glow, body))
        d.ellipse([(cx - 5.5) * K, (cy - 5.5) * K, (cx + 5.5) * K, (cy + 5.5) * K],
                  outline=(255, 240, 170), width=K)
        d.ellipse([(cx - 4.5) * K, (cy - 4.5) * K, (cx + 4.5) * K, (cy + 4.5) * K],
                  fill=(255, 242, 60))
        d.ellipse([(cx - 2.5) * K, (cy - 2.5) * K, (cx + 2.5) * K, (cy + 2.5) * K],
                  fill=(255, 255, 200))

    # Nothing may show outside the car's outline: that is the transparent black.
    out = Image.new("RGB", size, (0, 0, 0))
    out.paste(img, (0, 0), ImageChops.lighter(body, wheel))
    return box_down(out, K)


def symmetric(img):
    """The picture with its lower half the mirror image of its upper half.

    The program mirrors the car when it draws it at some headings, so anything that is not the
    same on both sides of the long axis (lettering, a highlight) would show the wrong way round;
    the drawing is nearly symmetric already, and this makes it exactly so, to the pixel."""
    half = img.crop((0, 0, img.width, img.height // 2))
    out = img.copy()
    out.paste(half.transpose(Image.FLIP_TOP_BOTTOM), (0, img.height - half.height))
    return out


def car_pair():
    off = symmetric(draw_car(False))
    lit = symmetric(draw_car(True))
    # The lit car is the unlit one with only the lamp box taken from the lit drawing, so the
    # two differ nowhere else and keep the same black pixels.
    # The rows taken are those of the box that lie as far below the axis as above it, so the
    # lit car stays symmetric too.
    x0, y0, x1, _ = LAMP_BOX
    y1 = CAR_H - 1 - y0
    on = off.copy()
    on.paste(lit.crop((x0, y0, x1 + 1, y1 + 1)), (x0, y0))
    for y in range(CAR_H):
        for x in range(CAR_W):
            a, b = off.getpixel((x, y)), on.getpixel((x, y))
            assert (a == (0, 0, 0)) == (b == (0, 0, 0)), (x, y)
            assert a == off.getpixel((x, CAR_H - 1 - y)), (x, y)
            assert b == on.getpixel((x, CAR_H - 1 - y)), (x, y)
    return off, on


# ------------------------------------------------------------------------ port-selector bubble

def draw_bubble():
    k = 4
    w, h = 147, 54
    shape = mask_of((w, h), k, lambda m, s: (
        m.rounded_rectangle([0, 0, 130 * s, 54 * s], radius=15 * s, fill=255),
        m.polygon(scaled([(122, 17), (147, 28), (122, 39)], s), fill=255)))
    inner = shape.filter(ImageFilter.MinFilter(2 * k + 1))
    img = Image.new("RGB", (w * k, h * k), (0, 0, 0))
    paint(img, (104, 118, 44), shape)
    paint(img, gradient(img.size, (214, 224, 150), (176, 190, 96)), inner)
    # A soft highlight along the top, as on a glossy sticker.
    sheen = mask_of((w, h), k, lambda m, s: m.rounded_rectangle(
        [6 * s, 3 * s, 122 * s, 14 * s], radius=6 * s, fill=90))
    paint(img, (250, 252, 230), ImageChops.multiply(sheen, inner))
    return box_down(img, k)


# ---------------------------------------------------------------------------------- key legend

def draw_car_front(size):
    """The car seen from the front, filling `size` (for the legend's faded backdrop)."""
    k = 4
    w, h = size
    img = Image.new("RGB", (w * k, h * k), (0, 0, 0))
    d = ImageDraw.Draw(img)
    S = lambda v: v * k
    # Tyres, body, windscreen, lamps, grille, badge and bumper.
    d.rounded_rectangle([S(14), S(58), S(44), S(h)], radius=S(5), fill=(40, 40, 46))
    d.rounded_rectangle([S(w - 44), S(58), S(w - 14), S(h)], radius=S(5), fill=(40, 40, 46))
    d.rounded_rectangle([S(4), S(30), S(w - 4), S(76)], radius=S(14), fill=(200, 30, 34))
    d.polygon([(S(34), S(32)), (S(52), S(4)), (S(w - 52), S(4)), (S(w - 34), S(32))],
              fill=(190, 26, 30))
    d.polygon([(S(42), S(30)), (S(56), S(9)), (S(w - 56), S(9)), (S(w - 42), S(30))],
              fill=(50, 80, 130))
    for x0 in (14, w - 50):
        d.ellipse([S(x0), S(38), S(x0 + 36), S(54)], fill=(250, 246, 210),
                  outline=(150, 150, 150), width=S(2))
    d.rounded_rectangle([S(62), S(42), S(w - 62), S(62)], radius=S(5), fill=(52, 52, 58))
    for x in range(66, w - 62, 6):
        d.line([(S(x), S(44)), (S(x), S(60))], fill=(100, 100, 108), width=S(1))
    d.ellipse([S(w / 2 - 8), S(44), S(w / 2 + 8), S(60)], fill=(232, 200, 60))
    d.rounded_rectangle([S(8), S(66), S(w - 8), S(76)], radius=S(4), fill=(226, 226, 230))
    return box_down(img, k)


def triangle(d, cx, cy, direction, r, k, colour):
    """A solid triangle of radius r pointing up, down, left or right, centred on cx, cy."""
    tip = {"up": (0, -1), "down": (0, 1), "left": (-1, 0), "right": (1, 0)}[direction]
    side = (tip[1], tip[0])
    pts = [(cx + tip[0] * r, cy + tip[1] * r),
           (cx - tip[0] * r * 0.6 + side[0] * r, cy - tip[1] * r * 0.6 + side[1] * r),
           (cx - tip[0] * r * 0.6 - side[0] * r, cy - tip[1] * r * 0.6 - side[1] * r)]
    d.polygon([(x * k, y * k) for x, y in pts], fill=colour)


KEY = 8  # half the width of a key cap


def draw_cap(d, cx, cy, k, round_cap=False):
    box = [(cx - KEY) * k, (cy - KEY) * k, (cx + KEY) * k, (cy + KEY) * k]
    if round_cap:
        d.ellipse(box, fill=(236, 236, 240), outline=(120, 120, 130), width=k)
    else:
        d.rounded_rectangle(box, radius=3 * k, fill=(236, 236, 240), outline=(120, 120, 130),
                            width=k)
        d.rounded_rectangle([(cx - KEY + 2) * k, (cy + KEY - 3) * k, (cx + KEY - 2) * k,
                             (cy + KEY - 1.5) * k], radius=k, fill=(200, 200, 208))


def draw_key(d, cx, cy, label, k):
    """A phone key: a digit or sign, a navigation arrow ("up", "down", "left", "right") or the
    navigation key's centre ("press")."""
    dark = (20, 20, 24)
    if label == "press":
        draw_cap(d, cx, cy, k, round_cap=True)
        d.ellipse([(cx - 3) * k, (cy - 3) * k, (cx + 3) * k, (cy + 3) * k], fill=dark)
    elif label in ("up", "down", "left", "right"):
        draw_cap(d, cx, cy, k)
        triangle(d, cx, cy - 0.5, label, 4.5, k, dark)
    else:
        draw_cap(d, cx, cy, k)
        d.text((cx * k, (cy - 0.5) * k), label, fill=dark,
               font=font("DejaVuSans-Bold.ttf", 11 * k), anchor="mm")


def draw_words(d, x, cy, words, k, colour=(250, 250, 250)):
    d.text((x * k, cy * k), words, fill=colour, font=font("DejaVuSansCondensed-Bold.ttf", 10 * k),
           anchor="lm", stroke_width=k // 2, stroke_fill=(10, 10, 20))


def draw_legend():
    """What each key of the phone does, as the drive tick makes it: turns are the car's own,
    so 2 turns it to its left (to the left of the screen while it heads up)."""
    k = 4
    w, h = 252, 92
    img = gradient((w * k, h * k), (30, 40, 62), (12, 16, 28))
    # The car's front, faded into the background behind the keys.
    front = draw_car_front((176, 84)).resize((176 * k, 84 * k), Image.BICUBIC)
    shape = front.convert("L").point(lambda v: 255 if v else 0)
    faded = Image.blend(img.crop((60 * k, 8 * k, 236 * k, 92 * k)), front, 0.16)
    img.paste(faded, (60 * k, 8 * k), shape)
    d = ImageDraw.Draw(img)

    # The red band down the left side.
    d.rectangle([0, 0, 6 * k, h * k], fill=(196, 18, 24))
    d.line([(6 * k, 0), (6 * k, h * k)], fill=(120, 8, 12), width=k)

    yellow = (250, 208, 40)
    # The "Exit" button covers the top left corner, up to x = 64 and y = 32: the first two
    # rows start to the right of it.
    step = 2 * KEY + 2
    rows = (
        (80, 12, ("1", "4"), "forward / back, held"),
        (80, 33, ("2", "left"), "turn left"),
        (12, 55, ("up", "down"), "forward / back, until stopped"),
        (12, 77, ("press",), "stop"),
    )
    for x, cy, keys, words in rows:
        for i, key in enumerate(keys):
            draw_key(d, x + KEY + i * step, cy, key, k)
        draw_words(d, x + len(keys) * step + 2, cy, words, k)
    # Right turns share the second row.
    draw_key(d, 175 + KEY, 33, "3", k)
    draw_key(d, 175 + KEY + step, 33, "right", k)
    draw_words(d, 175 + 2 * step + 2, 33, "right", k)

    # The three speed keys, beside the stop.
    for i, key in enumerate(("*", "0", "#")):
        draw_key(d, 80 + KEY + i * step, 77, key, k)
    draw_words(d, 80 + 3 * step + 2, 77, "speed 1, 2, 3", k, yellow)
    return box_down(img, k)


def main():
    OUT.mkdir(exist_ok=True)
    off, on = car_pair()
    for name, img, size in (("car_off", off, (119, 54)), ("car_on", on, (119, 54)),
                            ("connect", draw_bubble(), (147, 54)),
                            ("key_legend", draw_legend(), (252, 92))):
        assert img.size == size and img.mode == "RGB", name
        img.save(OUT / f"{name}.bmp")  # PIL writes RGB as 24-bit, uncompressed, bottom-up


if __name__ == "__main__":
    main()
