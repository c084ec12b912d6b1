#!/usr/bin/env python3
"""Builds Velmora's skin: every bitmap of skin.def, drawn with ImageMagick as 24-bit BMP,
packed run-length encoded, plus the resource script that names the packed bitmaps.

Usage: make_skin.py skin.def OUTDIR [SHEETDIR]
  writes OUTDIR/bmp/*.bmp (the drawings), OUTDIR/vsk/*.vsk (what the program carries) and
  OUTDIR/skin.rc; with SHEETDIR also SHEETDIR/skin_sheet.png, every bitmap with its name,
  for review

The program carries each bitmap as a resource of type SKINBMP, found by the same name as a
BITMAP resource would be (the framework's CBitmap::LoadBitmap decodes it once per process):
  "VSK1", width and height (16 bits each, little-endian), then packets over the pixels in
  rows from the top, each pixel 3 bytes blue, green, red; a packet's first byte c:
    c < 0x80   c + 1 pixels follow as they are
    c >= 0x80  the one pixel that follows, c - 0x7F times
  Packets run on across the end of a row; together they give exactly width * height pixels.

skin.def lines:  NAME  WxH  KIND  "LABEL"  [key=value ...]
  or a page line  [Page name]  that starts the bitmaps shown together on one page
  KIND   base      page background: header band with LABEL as title;
                   text=x,y,size,"words" adds a caption; card=x,y,w,h,"caption" a light card;
                   well=x,y,w,h,"caption" a dark panel for a value in white text
         panel     a plain dark panel (pop-up backgrounds), optional text=...
         button    push button; tone=blue|red|green|grey; state=gray: unavailable
         tile      large home-screen button with glyph=...
         switch    label with an ON/OFF pill; state=on|off|gray, or unknown (usable, neither
                   position: a "?" pill without knob)
         option    a choice (time-out, voltage...); state=on|off|gray
         (button, switch, option: bg=#rrggbb for the corners when they sit on a panel)
         label     a row label that is never pressed; state=on|off; text=x,y,size,"words"
                   adds words at a point (beside the fields that a page puts on it)
         thumb     slider thumb; its top-left pixel is the transparent key colour
         channel   slider channel
         combo     combo-box face piece: part=left|mid|right
A NAME that is a number becomes a numbered bitmap resource.

Text sizes: a text is drawn as large as its box allows (capped per role). The buttons of
one kind on one page carry their labels at one size: the smallest size that fits every
label of that kind and role on the page (a push button and an option are one kind, a
button with a glyph another); so do the card captions of one page background. Other texts
of page backgrounds and panels are sized alone.
"""
import itertools
import os
import shlex
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

FONT = os.environ.get("VELMORA_SKIN_FONT", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
FONT_REGULAR = os.environ.get("VELMORA_SKIN_FONT_REGULAR", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")

# The palette: dark, high-contrast, one meaning per colour.
PAGE_BG = "#0B1726"
PANEL = "#14283F"  # pop-up panels (message box, pickers); items on them use bg=PANEL
HEADER = "#132B45"
ACCENT = "#3FA7FF"
TEXT = "#FFFFFF"
TEXT_DIM = "#8B96A3"
TONES = {  # fill top, fill bottom, border
    "blue": ("#2E6FB5", "#1B4A80", "#8CC8FF"),
    "red": ("#B53A32", "#7E231D", "#FF9C94"),
    "green": ("#24A653", "#167A3A", "#8DF2AF"),
    "grey": ("#4A5563", "#333C47", "#9AA6B4"),
}
ON_FILL = ("#23B257", "#15803C")
ON_BORDER = "#A6FFC4"
OFF_FILL = ("#2C3A4B", "#202B38")
OFF_BORDER = "#7D8DA0"
GRAY_FILL = ("#3A3D42", "#303236")
GRAY_BORDER = "#4E5257"
GRAY_TEXT = "#7A7F86"
KEY = "#FF00FF"  # slider thumb transparency


class TextSizes:
    """The point sizes of the texts that are sized to their boxes.

    A first pass (measuring) records, per group, the smallest size that fits; the second
    pass draws every text of a group at that size. A text without a group keeps its own."""

    def __init__(self):
        self.measuring = False
        self.group = None  # the group prefix of the entry being built: (page, kind)
        self.sizes = {}

    def size(self, role, fitted):
        if self.group is None or role is None:
            return fitted
        key = (*self.group, role)
        if self.measuring:
            self.sizes[key] = min(self.sizes.get(key, fitted), fitted)
            return fitted
        return self.sizes.get(key, fitted)


SIZES = TextSizes()


def fitted_pointsize(w, h, text, maxpt):
    """As large as the box allows, capped, with an estimate of the bold face's widths."""
    lines = text.split("\n")
    longest = max(len(l) for l in lines) or 1
    return max(8, int(min(maxpt, h / (len(lines) * 1.22), w / (longest * 0.8))))


def fit_text(args, x, y, w, h, text, colour, gravity="center", font=FONT, size=None, maxpt=30, role=None):
    """Appends a text block fitted into (x, y, w, h); texts of one role share a size."""
    if not text:
        return
    spec = ["(", "-background", "none", "-fill", colour, "-font", font]
    if size:
        spec += ["-pointsize", str(size), "-size", f"{w}x", "-gravity", gravity, f"caption:{text}"]
    else:
        pt = SIZES.size(role, fitted_pointsize(w, h, text, maxpt))
        spec += ["-size", f"{w}x{h}", "-pointsize", f"{pt}", "-gravity", gravity, f"label:{text}"]
    spec += [")", "-gravity", "northwest", "-geometry", f"+{x}+{y}", "-composite"]
    args += spec


def gradient(w, h, top, bottom):
    return ["-size", f"{w}x{h}", f"gradient:{top}-{bottom}"]


def rounded(args, x0, y0, x1, y1, r, fill, stroke, width):
    args += ["-fill", fill, "-stroke", stroke, "-strokewidth", str(width),
             "-draw", f"roundrectangle {x0},{y0} {x1},{y1} {r},{r}", "-stroke", "none"]


def panel_base(w, h, fills, border, radius, bg=PAGE_BG, inset=2):
    """A rounded gradient panel on the page colour."""
    r = max(2, min(radius, min(w, h) // 4))
    args = ["-size", f"{w}x{h}", f"xc:{bg}",
            "(", *gradient(w, h, fills[0], fills[1]), "-alpha", "set", "(", "-size", f"{w}x{h}", "xc:none",
            "-fill", "white", "-draw", f"roundrectangle {inset},{inset} {w - 1 - inset},{h - 1 - inset} {r},{r}",
            ")", "-compose", "DstIn", "-composite", ")", "-compose", "over", "-composite"]
    args += ["-fill", "none", "-stroke", border, "-strokewidth", "3",
             "-draw", f"roundrectangle {inset},{inset} {w - 1 - inset},{h - 1 - inset} {r},{r}", "-stroke", "none"]
    return args


def draw_base(w, h, label, opts):
    args = ["-size", f"{w}x{h}", f"xc:{PAGE_BG}"]
    band = 70 if h >= 400 else 0
    if band:
        args += ["(", *gradient(w, band, "#1A3A5C", HEADER), ")", "-geometry", "+0+0", "-composite"]
        args += ["-fill", ACCENT, "-draw", f"rectangle 0,{band} {w},{band + 3}"]
        fit_text(args, 40, 12, w - 80, band - 24, label, TEXT, gravity="west", maxpt=34)
        # A faint footer rule above the Home/Exit row.
        args += ["-fill", "#122338", "-draw", f"rectangle 0,{h - 8} {w},{h}"]
    # The cards of one page carry their captions at one size: the largest that fits them all.
    cards = opts.get("card", [])
    caption_pt = min((fitted_pointsize(cw - 16, 24, caption, 30) for _, _, cw, _, caption in cards), default=30)
    for x, y, cw, ch, caption in cards:
        rounded(args, x, y, x + cw, y + ch, 14, "#E9EEF4", "#9FB3C8", 3)
        fit_text(args, x + 8, y + 8, cw - 16, 24, caption, "#20364F", maxpt=caption_pt)
    for well in opts.get("well", []):
        x, y, cw, ch, caption = well
        rounded(args, x, y, x + cw, y + ch, 12, "#15263A", ACCENT, 2)
        fit_text(args, x + 14, y + 6, cw - 28, 22, caption, TEXT_DIM, gravity="west")
    for text in opts.get("text", []):
        x, y, size, words = text
        fit_text(args, x, y, w - x - 10, size * 2, words, opts.get("textcolour", "#C9D6E3"), gravity="northwest",
                 font=FONT, size=size)
    return args


def draw_panel(w, h, label, opts):
    args = panel_base(w, h, (PANEL, PANEL), ACCENT, 18, inset=1)
    if label:
        fit_text(args, 16, 10, w - 32, 34, label, TEXT_DIM, gravity="north")
    for text in opts.get("text", []):
        x, y, size, words = text
        # Placed at its point like the page texts, so column headers stay over their columns.
        fit_text(args, x, y, w - x - 10, size * 3, words, TEXT, gravity="northwest", size=size)
    return args


def draw_button(w, h, label, opts):
    if opts.get("state") == "gray":
        fills, border, text = state_colours("gray")
    else:
        tone = TONES[opts.get("tone", "blue")]
        fills, border, text = tone[:2], tone[2], TEXT
    args = panel_base(w, h, fills, border, 16, bg=opts.get("bg", PAGE_BG))
    glyph = opts.get("glyph")
    if glyph and h >= 80:
        fit_text(args, 8, 8, w - 16, int(h * 0.45), glyph, text, maxpt=60, role="glyph")
        fit_text(args, 8, int(h * 0.55), w - 16, int(h * 0.32), label, text, role="label")
    else:
        pad = max(4, min(w, h) // 8)
        fit_text(args, pad, pad, w - 2 * pad, h - 2 * pad, label, text, maxpt=40, role="label")
    return args


def draw_tile(w, h, label, opts):
    fills = TONES[opts.get("tone", "blue")]
    args = panel_base(w, h, ("#1E3E62", "#132A44"), fills[2], 22)
    args += ["-fill", fills[0], "-draw", f"rectangle 14,10 {w - 15},16"]
    fit_text(args, 20, 26, w - 40, int(h * 0.42), opts.get("glyph", ""), fills[2], maxpt=72, role="glyph")
    fit_text(args, 12, int(h * 0.64), w - 24, int(h * 0.28), label, TEXT, maxpt=22, role="label")
    return args


def state_colours(state):
    if state == "on":
        return ON_FILL, ON_BORDER, TEXT
    if state == "gray":
        return GRAY_FILL, GRAY_BORDER, GRAY_TEXT
    return OFF_FILL, OFF_BORDER, TEXT


def draw_switch(w, h, label, opts):
    state = opts.get("state", "off")
    fills, border, text = state_colours(state)
    panel_fill = ("#22344A", "#182636") if state != "gray" else GRAY_FILL
    args = panel_base(w, h, panel_fill, border, 16, bg=opts.get("bg", PAGE_BG))
    pill_h = max(20, min(h - 20, 48))
    pill_w = max(60, min(int(w * 0.34), pill_h * 2 + 20))
    px1 = w - 14
    px0 = px1 - pill_w
    py0 = (h - pill_h) // 2
    py1 = py0 + pill_h
    fit_text(args, 16, 8, px0 - 28, h - 16, label, text, gravity="west", maxpt=20, role="label")
    if state == "on":
        pill, knob, word = ON_FILL[0], "#FFFFFF", "ON"
    elif state == "gray":
        pill, knob, word = "#4A4D52", "#6B6F75", "N/A"
    elif state == "unknown":
        pill, knob, word = "#59626E", None, "?"
    else:
        pill, knob, word = "#59626E", "#D7DEE6", "OFF"
    rounded(args, px0, py0, px1, py1, pill_h // 2, pill, border, 2)
    if knob:
        kr = pill_h // 2 - 5
        kx = px1 - pill_h // 2 if state == "on" else px0 + pill_h // 2
        ky = (py0 + py1) // 2
        args += ["-fill", knob, "-draw", f"circle {kx},{ky} {kx + kr},{ky}"]
    tx0 = px0 + 6 if state in ("on", "unknown") else px0 + pill_h
    tx1 = px1 - pill_h if state == "on" else px1 - 6
    fit_text(args, tx0, py0 + pill_h // 5, max(10, tx1 - tx0), pill_h - 2 * (pill_h // 5), word,
             TEXT if state != "gray" else GRAY_TEXT, maxpt=18, role="word")
    return args


def draw_option(w, h, label, opts):
    state = opts.get("state", "off")
    fills, border, text = state_colours(state)
    args = panel_base(w, h, fills, border, 14, bg=opts.get("bg", PAGE_BG))
    mark = h >= 60 and w >= 80
    if state == "on" and mark:
        # A check mark in the corner: selected at a glance.
        s = max(12, min(w, h) // 5)
        args += ["-fill", "none", "-stroke", "#FFFFFF", "-strokewidth", "4",
                 "-draw", f"polyline {w - s - 10},{12 + s // 2} {w - s // 2 - 10},{12 + s} {w - 10},12",
                 "-stroke", "none"]
    pad = max(4, min(w, h) // 7)
    top = pad + (8 if mark else 0)
    fit_text(args, pad, top, w - 2 * pad, h - top - pad, label, text, role="label")
    return args


def draw_label(w, h, label, opts):
    state = opts.get("state", "on")
    colour = TEXT if state == "on" else GRAY_TEXT
    bar = ACCENT if state == "on" else GRAY_BORDER
    args = ["-size", f"{w}x{h}", f"xc:{PAGE_BG}"]
    rounded(args, 1, 1, w - 2, h - 2, 12, "#15263A" if state == "on" else "#1A1D21", bar, 2)
    args += ["-fill", bar, "-draw", f"rectangle 8,10 13,{h - 11}"]
    fit_text(args, 26, 8, w - 40, h - 16, label, colour, gravity="west", maxpt=20, role="label")
    for x, y, size, words in opts.get("text", []):
        fit_text(args, x, y, w - x - 10, size * 2, words, colour, gravity="northwest", size=size)
    return args


def draw_thumb(w, h, label, opts):
    args = ["-size", f"{w}x{h}", f"xc:{KEY}", "+antialias"]
    args += ["-fill", "#F4F8FC", "-stroke", ACCENT, "-strokewidth", "2",
             "-draw", f"roundrectangle 1,1 {w - 2},{h - 2} 6,6", "-stroke", "none"]
    for dx in (-5, 0, 5):
        cx = w // 2 + dx
        args += ["-fill", "#5B7A99", "-draw", f"rectangle {cx - 1},8 {cx},{h - 9}"]
    return args


def draw_channel(w, h, label, opts):
    args = ["-size", f"{w}x{h}", f"xc:{PAGE_BG}"]
    mid = h // 2
    rounded(args, 2, mid - 5, w - 3, mid + 5, 5, "#2A3F57", "#6F8AA8", 2)
    for i in range(11):
        x = 12 + (w - 25) * i // 10
        args += ["-fill", "#4D6682", "-draw", f"rectangle {x},{mid + 9} {x + 1},{mid + 13}"]
    return args


def draw_combo(w, h, label, opts):
    part = opts.get("part", "mid")
    args = ["-size", f"{w}x{h}", "gradient:#24507F-#17385C"]
    args += ["-fill", "#9CCBFF", "-draw", f"rectangle 0,0 {w},1", "-draw", f"rectangle 0,{h - 2} {w},{h}"]
    if part == "left":
        args += ["-draw", f"rectangle 0,0 1,{h}"]
    elif part == "right":
        args += ["-draw", f"rectangle {w - 2},0 {w},{h}"]
    else:
        a = max(6, h // 6)
        cx, cy = w - a - 10, h // 2
        args += ["-fill", "#FFFFFF",
                 "-draw", f"polygon {cx - a},{cy - a // 2} {cx + a},{cy - a // 2} {cx},{cy + a // 2 + 2}"]
        args += ["-fill", "#5E88B5", "-draw", f"rectangle {cx - a - 12},8 {cx - a - 11},{h - 9}"]
    return args


KINDS = {
    "base": draw_base, "panel": draw_panel, "button": draw_button, "tile": draw_tile,
    "switch": draw_switch, "option": draw_option, "label": draw_label, "thumb": draw_thumb,
    "channel": draw_channel, "combo": draw_combo,
}


def parse(path):
    """The entries of skin.def: (name, w, h, kind, label, opts, page)."""
    entries = []
    page = ""
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                if not line.endswith("]") or len(line) < 3:
                    sys.exit(f"{path}:{lineno}: expected [Page name]")
                page = line[1:-1].strip()
                continue
            words = shlex.split(line)
            if len(words) < 4:
                sys.exit(f"{path}:{lineno}: expected NAME WxH KIND LABEL")
            name, size, kind, label = words[:4]
            if kind not in KINDS:
                sys.exit(f"{path}:{lineno}: unknown kind {kind}")
            w, h = (int(v) for v in size.lower().split("x"))
            opts = {}
            for word in words[4:]:
                key, _, value = word.partition("=")
                if key in ("text", "card", "well"):
                    parts = value.split(",", 3 if key == "text" else 4)
                    nums = [int(p) for p in parts[:-1]]
                    opts.setdefault(key, []).append((*nums, parts[-1].replace("\\n", "\n")))
                else:
                    opts[key] = value
            entries.append((name, w, h, kind, label.replace("\\n", "\n"), opts, page))
    names = [e[0].upper() for e in entries]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        sys.exit(f"{path}: duplicate names {sorted(dup)}")
    return entries


def read_bmp24(path):
    """The pixels of a 24-bit BMP as rows from the top, each row bytes (blue, green, red)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise RuntimeError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp, compression = struct.unpack_from("<HI", data, 28)
    if bpp != 24 or compression != 0:
        raise RuntimeError(f"{path}: {bpp} bits, compression {compression}; expected plain 24-bit")
    stride = (w * 3 + 3) & ~3
    rows = [data[offset + y * stride: offset + y * stride + w * 3] for y in range(abs(h))]
    if h > 0:
        rows.reverse()  # stored from the bottom
    return w, abs(h), rows


def pack_pixels(w, h, rows):
    """The SKINBMP form of the pixels (see the module's description)."""
    if not (0 < w < 65536 and 0 < h < 65536) or len(rows) != h or any(len(r) != w * 3 for r in rows):
        raise RuntimeError(f"cannot pack a bitmap of {w}x{h}")
    data = b"".join(rows)
    # One 32-bit number per pixel, so that equal pixels compare as numbers.
    wide = bytearray(w * h * 4)
    for k in range(3):
        wide[k::4] = data[k::3]
    pixels = memoryview(wide).cast("I")
    out = bytearray(b"VSK1" + struct.pack("<HH", w, h))
    literals = []

    def flush_literals():
        for k in range(0, len(literals), 128):
            chunk = literals[k:k + 128]
            out.append(len(chunk) - 1)
            out.extend(b"".join(struct.pack("<I", v)[:3] for v in chunk))
        literals.clear()

    for value, group in itertools.groupby(pixels):
        count = sum(1 for _ in group)
        while count > 0:
            run = min(128, count)
            count -= run
            if run == 1:
                literals.append(value)
            else:
                flush_literals()
                out.append(0x7F + run)
                out.extend(struct.pack("<I", value)[:3])
    flush_literals()
    return bytes(out)


def size_group(entry):
    """The group whose texts share their sizes: the page and the kind of button."""
    name, w, h, kind, label, opts, page = entry
    if kind == "button":
        family = "glyph button" if opts.get("glyph") and h >= 80 else "button"
    elif kind == "option":
        family = "button"  # a choice is a button that shows its state
    elif kind in ("tile", "switch", "label"):
        family = kind
    else:
        return None
    return (page, family)


def build_args(entry):
    name, w, h, kind, label, opts, page = entry
    SIZES.group = size_group(entry)
    try:
        return KINDS[kind](w, h, label, opts)
    finally:
        SIZES.group = None


def plan(entries):
    """The drawing commands of every entry, with the text sizes shared per group."""
    SIZES.measuring = True
    for entry in entries:
        build_args(entry)
    SIZES.measuring = False
    return [build_args(entry) for entry in entries]


def render(entry, drawing, outdir):
    name, w, h, kind = entry[:4]
    out = os.path.join(outdir, "bmp", f"{name.lower()}.bmp")
    args = ["convert"] + drawing
    args += ["-alpha", "off", "-depth", "8", "-type", "TrueColor", "-crop", f"{w}x{h}+0+0", "+repage",
             f"BMP3:{out}"]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{name}: convert failed: {r.stderr.strip()}")
    if kind == "thumb":
        # Keep the key colour exact in the corner pixel.
        subprocess.run(["convert", out, "-fill", KEY, "-draw", "point 0,0", "-type", "TrueColor",
                        f"BMP3:{out}"], check=True)
    packed = os.path.join(outdir, "vsk", f"{name.lower()}.vsk")
    with open(packed + ".tmp", "wb") as f:
        f.write(pack_pixels(*read_bmp24(out)))
    os.replace(packed + ".tmp", packed)
    return name, out, packed


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    entries = parse(sys.argv[1])
    outdir = sys.argv[2]
    os.makedirs(os.path.join(outdir, "bmp"), exist_ok=True)
    os.makedirs(os.path.join(outdir, "vsk"), exist_ok=True)
    drawings = plan(entries)
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        results = list(pool.map(lambda e, d: render(e, d, outdir), entries, drawings))
    rc = ["// Generated by make_skin.py from skin.def: the skin's bitmaps. Do not edit.\n"]
    for name, _, packed in results:
        path = os.path.abspath(packed).replace("\\", "/")
        rc.append(f'{name} SKINBMP "{path}"\n')
    tmp = os.path.join(outdir, "skin.rc.tmp")
    with open(tmp, "w", encoding="ascii") as f:
        f.writelines(rc)
    os.replace(tmp, os.path.join(outdir, "skin.rc"))
    if len(sys.argv) == 4:
        make_sheet(results, sys.argv[3])


def make_sheet(results, sheetdir):
    """A contact sheet of the skin (small bitmaps at full size, pages scaled down)."""
    os.makedirs(sheetdir, exist_ok=True)
    args = ["montage", "-background", "#3A3F45", "-fill", "#E8ECF0", "-font", FONT_REGULAR, "-pointsize", "11",
            "-geometry", "260x150>+6+6", "-tile", "8x", "-depth", "8"]
    for name, out, _ in sorted(results, key=lambda r: r[0]):
        args += ["-label", name, out]
    args.append(os.path.join(sheetdir, "skin_sheet.png"))
    subprocess.run(args, check=True, capture_output=True)


if __name__ == "__main__":
    main()
