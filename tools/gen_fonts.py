#!/usr/bin/env python3
"""Build VELDRA's three built-in screen fonts (data/font0.bin .. font2.bin).

The glyphs are taken from the Linux console fonts shipped by Debian's
console-setup-linux package (/usr/share/consolefonts/*.psf.gz).  Each
output position is mapped to Unicode through the code page 437 table
below and looked up in the console font's Unicode table.  Only a
font's own glyph for a code point is accepted; the approximations that
console-setup lists for missing characters (for instance a double box
line drawn as a single one) are ignored.

Box drawing characters (B3h-DAh) and the solid/half blocks (DBh-DFh)
are always built here from the line geometry of the source font, so
that lines run right to the cell edges and neighbouring cells join
without gaps.  The few characters a source has no glyph for are derived
from related glyphs (mirrored, rotated) or drawn from the small bitmaps
in DRAWN below.

Output file layout: byte 0 = glyph height H, then 256 glyphs of H bytes
each (glyph c at offset 1 + c*H).  One byte per row, 8 pels wide, most
significant bit = leftmost pel, set bit = lit pel.

Usage:  python3 tools/gen_fonts.py [-v] [--fontdir DIR] [--outdir DIR]
"""

import argparse
import gzip
import math
import os
import struct

CONSOLEFONTS = "/usr/share/consolefonts"

# (output file, cell height, sources).  Each source is (console font,
# code points it may supply or None for any, code points to ignore).
# The first source giving a glyph wins.  console-setup's "VGA" fonts for
# the various character sets are not all cut from the same design, and
# some of their Unicode tables are wrong: FullGreek-VGA14 labels a
# copyright sign as U+207F, and in the 8-line fonts most of the Greek
# letters at E0h-EFh carry bitmaps of other characters.  So the VGA
# fallbacks are limited to characters checked by eye, and the 8-line
# Greek letters are drawn here instead.
GREEK_8 = {0x03B1, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x03C4, 0x03A6,
           0x0398, 0x03A9, 0x03B4, 0x03C6, 0x03B5}
FONTS = [
    ("font0.bin", 14, [("Uni2-VGA14.psf.gz", None, ()),
                       ("FullGreek-VGA14.psf.gz", {0x00B6, 0x25B2, 0x25BC}, ())]),
    ("font1.bin", 8, [("Uni2-VGA8.psf.gz", None, GREEK_8),
                      ("FullGreek-VGA8.psf.gz", {0x25B2, 0x25BC}, ())]),
    ("font2.bin", 14, [("Uni2-Terminus14.psf.gz", None, ()),
                       ("FullGreek-Terminus14.psf.gz", None, ())]),
]

# Code page 437 -> Unicode.  00h-1Fh and 7Fh are the usual PC screen
# pictographs rather than control codes; FFh is a blank (no-break space).
CP437 = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  # 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  # 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  # 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  # 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  # 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  # 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  # 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  # 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  # 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  # 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  # 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  # 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  # 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  # 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  # 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  # 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  # 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  # 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  # 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  # 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  # A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  # A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  # B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  # B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  # C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  # C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  # D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  # D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  # E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  # E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  # F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  # F8
]
assert len(CP437) == 256

# Positions that are always blank.
BLANK = (0x00, 0x20, 0xFF)

# Box drawing B3h-DAh: line weight of the (up, down, left, right) arms,
# 0 = none, 1 = single, 2 = double.
BOX_ARMS = {
    0xB3: (1, 1, 0, 0), 0xB4: (1, 1, 1, 0), 0xB5: (1, 1, 2, 0),
    0xB6: (2, 2, 1, 0), 0xB7: (0, 2, 1, 0), 0xB8: (0, 1, 2, 0),
    0xB9: (2, 2, 2, 0), 0xBA: (2, 2, 0, 0), 0xBB: (0, 2, 2, 0),
    0xBC: (2, 0, 2, 0), 0xBD: (2, 0, 1, 0), 0xBE: (1, 0, 2, 0),
    0xBF: (0, 1, 1, 0), 0xC0: (1, 0, 0, 1), 0xC1: (1, 0, 1, 1),
    0xC2: (0, 1, 1, 1), 0xC3: (1, 1, 0, 1), 0xC4: (0, 0, 1, 1),
    0xC5: (1, 1, 1, 1), 0xC6: (1, 1, 0, 2), 0xC7: (2, 2, 0, 1),
    0xC8: (2, 0, 0, 2), 0xC9: (0, 2, 0, 2), 0xCA: (2, 0, 2, 2),
    0xCB: (0, 2, 2, 2), 0xCC: (2, 2, 0, 2), 0xCD: (0, 0, 2, 2),
    0xCE: (2, 2, 2, 2), 0xCF: (1, 0, 2, 2), 0xD0: (2, 0, 1, 1),
    0xD1: (0, 1, 2, 2), 0xD2: (0, 2, 1, 1), 0xD3: (2, 0, 0, 1),
    0xD4: (1, 0, 0, 2), 0xD5: (0, 1, 0, 2), 0xD6: (0, 2, 0, 1),
    0xD7: (2, 2, 1, 1), 0xD8: (1, 1, 2, 2), 0xD9: (1, 0, 1, 0),
    0xDA: (0, 1, 0, 1),
}

# Last-resort bitmaps for characters that none of the sources has.
# Keyed by cell height, then code point.  '#' = lit pel.
DRAWN = {
    14: {
        0x20A7: [  # peseta sign: "Pt"
            "........", "........", "####....", "##.##...", "##.##.#.",
            "####..#.", "##..####", "##....#.", "##....#.", "##....#.",
            "##.....#", "........", "........", "........"],
        0x221E: [  # infinity
            "........", "........", "........", "........", "........",
            ".##..##.", "##.##.##", "##.##.##", ".##..##.", "........",
            "........", "........", "........", "........"],
        0x2229: [  # intersection
            "........", "........", "........", "........", ".#####..",
            "##...##.", "##...##.", "##...##.", "##...##.", "##...##.",
            "##...##.", "........", "........", "........"],
        0x2261: [  # identical to
            "........", "........", "........", "........", "........",
            "#######.", "........", "#######.", "........", "#######.",
            "........", "........", "........", "........"],
        0x207F: [  # superscript n
            "........", "........", "####....", "##.##...", "##.##...",
            "##.##...", "##.##...", "........", "........", "........",
            "........", "........", "........", "........"],
    },
    8: {
        0x20A7: [
            "####....", "##.##.#.", "####..#.", "##..####", "##....#.",
            "##....#.", "##.....#", "........"],
        0x221E: [
            "........", "........", ".##..##.", "##.##.##", "##.##.##",
            ".##..##.", "........", "........"],
        0x2229: [
            "........", ".#####..", "##...##.", "##...##.", "##...##.",
            "##...##.", "##...##.", "........"],
        0x2261: [
            "........", "#######.", "........", "#######.", "........",
            "#######.", "........", "........"],
        0x207F: [
            "####....", "##.##...", "##.##...", "##.##...", "........",
            "........", "........", "........"],
        0x03B1: [  # alpha
            "........", "........", ".###.##.", "##.###..", "##..##..",
            "##.###..", ".###.##.", "........"],
        0x0393: [  # Gamma
            "#######.", "##...##.", "##......", "##......", "##......",
            "##......", "##......", "........"],
        0x03C0: [  # pi
            "........", "........", "#######.", ".##.##..", ".##.##..",
            ".##.##..", ".##.##..", "........"],
        0x03A3: [  # Sigma
            "#######.", "##...##.", ".##.....", "..##....", ".##.....",
            "##...##.", "#######.", "........"],
        0x03C3: [  # sigma
            "........", "........", ".######.", "##.##...", "##.##...",
            "##.##...", ".###....", "........"],
        0x03C4: [  # tau
            "........", "........", ".######.", "##.##...", "...##...",
            "...##...", "...##...", "........"],
        0x03A6: [  # Phi
            "...##...", ".######.", "##.##.##", "##.##.##", "##.##.##",
            ".######.", "...##...", "........"],
        0x0398: [  # Theta
            "..###...", ".##.##..", "##...##.", "#######.", "##...##.",
            ".##.##..", "..###...", "........"],
        0x03A9: [  # Omega
            "..###...", ".##.##..", "##...##.", "##...##.", ".##.##..",
            ".##.##..", "###.###.", "........"],
        0x03B4: [  # delta
            "..####..", ".##.....", "..##....", ".#####..", "##..##..",
            "##..##..", ".####...", "........"],
        0x03C6: [  # phi, drawn as the slashed o usual in this position
            "......#.", ".#####..", "##..###.", "##.#.##.", "###..##.",
            ".#####..", "#.......", "........"],
        0x03B5: [  # epsilon
            "........", "........", "..####..", ".##.....", ".#####..",
            ".##.....", "..####..", "........"],
    },
}


# ---------------------------------------------------------------------------
# PSF reading

class PSFFont:
    """A console font: glyph bitmaps plus the Unicode -> glyph mapping."""

    def __init__(self, path):
        self.path = path
        data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
        if data[:2] == b"\x36\x04":
            self._read_psf1(data)
        elif data[:4] == b"\x72\xb5\x4a\x86":
            self._read_psf2(data)
        else:
            raise ValueError("%s: not a PSF font" % path)

    def _glyph_rows(self, raw):
        # Rows are padded to whole bytes, leftmost pel in the top bit.
        bpr = (self.width + 7) // 8
        rows = []
        for r in range(self.height):
            v = int.from_bytes(raw[r * bpr:(r + 1) * bpr], "big")
            rows.append(v >> (bpr * 8 - self.width))
        return rows

    def _read_psf1(self, data):
        mode, self.height = data[2], data[3]
        self.width = 8
        count = 512 if mode & 1 else 256
        off = 4
        self.glyphs = [self._glyph_rows(data[off + i * self.height:off + (i + 1) * self.height])
                       for i in range(count)]
        self.unimap = {}
        if not mode & 6:
            return
        p = off + count * self.height
        for i in range(count):
            first = True
            in_seq = False
            while True:
                u = struct.unpack_from("<H", data, p)[0]
                p += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    in_seq = True
                    continue
                if not in_seq:
                    self._add(u, i, first)
                    first = False

    def _read_psf2(self, data):
        (_, _, hdrsize, flags, count, charsize,
         self.height, self.width) = struct.unpack_from("<8I", data, 0)
        self.glyphs = [self._glyph_rows(data[hdrsize + i * charsize:hdrsize + (i + 1) * charsize])
                       for i in range(count)]
        self.unimap = {}
        if not flags & 1:
            return
        p = hdrsize + count * charsize
        for i in range(count):
            end = data.index(b"\xff", p)
            entry = data[p:end].split(b"\xfe")[0].decode("utf-8")
            p = end + 1
            for k, ch in enumerate(entry):
                self._add(ord(ch), i, k == 0)

    def _add(self, u, glyph, primary):
        # The first code point listed for a glyph is the glyph's own
        # character; the others are stand-ins borrowed for similar
        # characters.  Only the former are used.
        if primary and u not in self.unimap:
            self.unimap[u] = glyph

    def lookup(self, u):
        i = self.unimap.get(u)
        return None if i is None else self.glyphs[i]


# ---------------------------------------------------------------------------
# Bitmap helpers (a glyph is a list of row ints, 8 pels, MSB = left)

def ink_columns(glyphs, width):
    use = [0] * width
    for g in glyphs:
        for row in g:
            for x in range(width):
                if row >> (width - 1 - x) & 1:
                    use[x] += 1
    return use


def best_window(use, size):
    """Start of the `size`-long window holding the most ink; ties go to
    the most central window."""
    n = len(use)
    centre = (n - size) / 2.0
    best = None
    for s in range(n - size + 1):
        score = (sum(use[s:s + size]), -abs(s - centre))
        if best is None or score > best[0]:
            best = (score, s)
    return best[1]


class Fitter:
    """Brings glyphs of a source font to an 8 x `height` cell, cropping or
    padding so the design stays centred and the letters are not cut."""

    def __init__(self, font, height):
        self.font = font
        self.height = height
        letters = [font.lookup(ord(c)) for c in
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789()[]{}_|"]
        letters = [g for g in letters if g is not None] or font.glyphs
        w, h = font.width, font.height
        if w > 8:
            self.xoff = best_window(ink_columns(letters, w), 8)
        else:
            self.xoff = -((8 - w) // 2)
        if h > height:
            rows = [sum(1 for g in letters if g[r]) for r in range(h)]
            self.yoff = best_window(rows, height)
        else:
            self.yoff = -((height - h) // 2)

    def fit(self, glyph):
        w = self.font.width
        out = []
        for r in range(self.height):
            sr = r + self.yoff
            row = glyph[sr] if 0 <= sr < len(glyph) else 0
            v = 0
            for x in range(8):
                sx = x + self.xoff
                if 0 <= sx < w and row >> (w - 1 - sx) & 1:
                    v |= 0x80 >> x
            out.append(v)
        return out


def runs(bits):
    """Contiguous runs of True in a list -> [(first, last), ...]."""
    out = []
    start = None
    for i, b in enumerate(list(bits) + [False]):
        if b and start is None:
            start = i
        elif not b and start is not None:
            out.append((start, i - 1))
            start = None
    return out


def bbox(glyph):
    rows = [r for r, v in enumerate(glyph) if v]
    if not rows:
        return None
    mask = 0
    for v in glyph:
        mask |= v
    cols = [x for x in range(8) if mask & (0x80 >> x)]
    return rows[0], rows[-1], cols[0], cols[-1]


def pel(glyph, x, y):
    return glyph[y] >> (7 - x) & 1


def mirror(glyph):
    """Left-right mirror inside the glyph's own ink box."""
    b = bbox(glyph)
    if b is None:
        return list(glyph)
    _, _, c0, c1 = b
    out = []
    for v in glyph:
        n = 0
        for x in range(c0, c1 + 1):
            if v & (0x80 >> x):
                n |= 0x80 >> (c0 + c1 - x)
        out.append(n)
    return out


def sideways(glyph, height, centre_row):
    """Turn a glyph by swapping rows and columns, e.g. an up-pointing
    triangle into a left-pointing one.  The result is centred across the
    cell and vertically around `centre_row`.  None if it does not fit
    with a blank row and column to spare."""
    b = bbox(glyph)
    if b is None:
        return None
    r0, r1, c0, c1 = b
    w, h = r1 - r0 + 1, c1 - c0 + 1
    if w > 7 or h > height - 1:
        return None
    left = (8 - w) // 2
    top = int(round(centre_row - (h - 1) / 2.0))
    top = max(0, min(height - h, top))
    out = [0] * height
    for r in range(r0, r1 + 1):
        for c in range(c0, c1 + 1):
            if pel(glyph, c, r):
                out[top + c - c0] |= 0x80 >> (left + r - r0)
    return out


def triangle(height, centre_row, pointing_right):
    """Solid triangle 7 rows high (less in very small cells), pointing
    left or right, rows widening by two pels per step."""
    n = min(7, height - 1)
    if n % 2 == 0:
        n -= 1
    top = max(0, min(height - n, centre_row - n // 2))
    out = [0] * height
    for r in range(n):
        w = 1 + 2 * min(r, n - 1 - r)
        bits = (0xFF << (8 - w)) & 0xFF          # w pels from the left
        out[top + r] = bits if pointing_right else bits >> (7 - w)
    return out


def from_art(art):
    return [int(line.replace("#", "1").replace(".", "0"), 2) for line in art]


# ---------------------------------------------------------------------------
# Box drawing

class BoxGeometry:
    """Where the single and double lines sit in a cell, read from the
    source font's own line glyphs."""

    def __init__(self, lookup, height, verbose=False):
        self.height = height
        h1 = self._rows(lookup(0x2500))
        v1 = self._cols(lookup(0x2502))
        self.h1 = h1[0] if len(h1) == 1 else (height // 2, height // 2)
        self.v1 = v1[0] if len(v1) == 1 else (3, 4)
        h2 = self._rows(lookup(0x2550))
        v2 = self._cols(lookup(0x2551))
        # A font without double lines gets a pair lying immediately either
        # side of the single line, each as thick as the single line.
        if len(h2) != 2:
            t = self.h1[1] - self.h1[0]
            h2 = [(self.h1[0] - 1 - t, self.h1[0] - 1), (self.h1[1] + 1, self.h1[1] + 1 + t)]
        if len(v2) != 2:
            t = self.v1[1] - self.v1[0]
            v2 = [(self.v1[0] - 1 - t, self.v1[0] - 1), (self.v1[1] + 1, self.v1[1] + 1 + t)]
        # Keep the double lines centred on the single ones, so that mixed
        # junctions such as C6h or D2h stay symmetric.
        self.h2 = self._centre(h2, self.h1)
        self.v2 = self._centre(v2, self.v1)
        if verbose:
            print("    box lines: single rows %s cols %s, double rows %s cols %s"
                  % (self.h1, self.v1, self.h2, self.v2))

    @staticmethod
    def _rows(g):
        return runs([bool(v) for v in g]) if g else []

    @staticmethod
    def _cols(g):
        if not g:
            return []
        mask = 0
        for v in g:
            mask |= v
        return runs([bool(mask & (0x80 >> x)) for x in range(8)])

    @staticmethod
    def _centre(pair, single):
        # When exact centring is impossible the pair sits half a pel to
        # the right of / below the single line.
        (a0, a1), (b0, b1) = pair
        shift = math.ceil((single[0] + single[1]) / 2.0 - (a0 + b1) / 2.0)
        return [(a0 + shift, a1 + shift), (b0 + shift, b1 + shift)]

    def draw(self, arms):
        up, down, left, right = arms
        H = self.height
        W = 8
        h1, v1 = self.h1, self.v1
        (h2a, h2b), (v2a, v2b) = self.h2, self.v2
        vtype = up or down
        htype = left or right
        vthrough = bool(up and down)
        hthrough = bool(left and right)
        single = set()   # pels of single lines
        double = set()   # pels of double-line walls
        erase = set()    # channel interiors of double lines

        def hseg(rows, x0, x1, target):
            for y in range(rows[0], rows[1] + 1):
                for x in range(max(0, x0), min(W - 1, x1) + 1):
                    target.add((x, y))

        def vseg(cols, y0, y1, target):
            for x in range(cols[0], cols[1] + 1):
                for y in range(max(0, y0), min(H - 1, y1) + 1):
                    target.add((x, y))

        # Horizontal arms: how far towards the middle each one reaches.
        for side, weight in (("left", left), ("right", right)):
            if not weight:
                continue
            if vtype == 0 or (weight == 1 and hthrough):
                reach = (W - 1, 0)                      # straight through
            elif vtype == 1:
                reach = (v1[1], v1[0])
            elif weight == 1 and vthrough:
                reach = (v2a[0] - 1, v2b[1] + 1)        # stop at near wall
            else:
                reach = (v2b[1], v2a[0])                # to the far wall
            if side == "left":
                x0, x1 = 0, reach[0]
            else:
                x0, x1 = reach[1], W - 1
            if weight == 1:
                hseg(h1, x0, x1, single)
            else:
                hseg(h2a, x0, x1, double)
                hseg(h2b, x0, x1, double)
                if vtype == 2:
                    ix0, ix1 = (0, v2b[0] - 1) if side == "left" else (v2a[1] + 1, W - 1)
                else:
                    ix0, ix1 = 0, W - 1
                for y in range(h2a[1] + 1, h2b[0]):
                    for x in range(ix0, ix1 + 1):
                        erase.add((x, y))

        # Vertical arms.
        for side, weight in (("up", up), ("down", down)):
            if not weight:
                continue
            if htype == 0 or (weight == 1 and vthrough):
                reach = (H - 1, 0)
            elif htype == 1:
                reach = (h1[1], h1[0])
            elif weight == 1 and hthrough:
                reach = (h2a[0] - 1, h2b[1] + 1)
            else:
                reach = (h2b[1], h2a[0])
            if side == "up":
                y0, y1 = 0, reach[0]
            else:
                y0, y1 = reach[1], H - 1
            if weight == 1:
                vseg(v1, y0, y1, single)
            else:
                vseg(v2a, y0, y1, double)
                vseg(v2b, y0, y1, double)
                if htype == 2:
                    iy0, iy1 = (0, h2b[0] - 1) if side == "up" else (h2a[1] + 1, H - 1)
                else:
                    iy0, iy1 = 0, H - 1
                for x in range(v2a[1] + 1, v2b[0]):
                    for y in range(iy0, iy1 + 1):
                        erase.add((x, y))

        lit = single | (double - erase)
        out = [0] * H
        for x, y in lit:
            out[y] |= 0x80 >> x
        return out


def block_glyphs(height):
    half = height // 2
    return {
        0xDB: [0xFF] * height,
        0xDC: [0x00] * half + [0xFF] * (height - half),
        0xDD: [0xF0] * height,
        0xDE: [0x0F] * height,
        0xDF: [0xFF] * half + [0x00] * (height - half),
    }


DEFAULT_SHADES = {0xB0: (0x22, 0x88), 0xB1: (0x55, 0xAA), 0xB2: (0x77, 0xDD)}


def tiles(glyph):
    """True if a shade pattern continues seamlessly into the cells above
    and below (the row pattern must repeat an exact number of times in
    the cell; across the cell edge a byte always repeats cleanly)."""
    h = len(glyph)
    for period in (1, 2, 4, 8):
        if h % period == 0 and all(glyph[r] == glyph[r % period] for r in range(h)):
            return True
    return False


# ---------------------------------------------------------------------------

def build_font(fontdir, height, sources, verbose=False):
    fonts = [(PSFFont(os.path.join(fontdir, name)), only, skip)
             for name, only, skip in sources]
    fitters = [Fitter(f, height) for f, _, _ in fonts]

    def lookup(u):
        for (f, only, skip), fit in zip(fonts, fitters):
            if (only is not None and u not in only) or u in skip:
                continue
            g = f.lookup(u)
            # Some tables list an empty glyph for a character they lack.
            if g is not None and any(g):
                return fit.fit(g), os.path.basename(f.path)
        return None, None

    def glyph(u):
        return lookup(u)[0]

    geometry = BoxGeometry(glyph, height, verbose)
    blocks = block_glyphs(height)
    out = [None] * 256
    origin = [None] * 256

    for pos in range(256):
        u = CP437[pos]
        if pos in BLANK:
            out[pos], origin[pos] = [0] * height, "blank"
        elif pos in BOX_ARMS:
            out[pos], origin[pos] = geometry.draw(BOX_ARMS[pos]), "box"
        elif pos in blocks:
            out[pos], origin[pos] = blocks[pos], "block"
        else:
            g, src = lookup(u)
            if g is not None and pos in DEFAULT_SHADES and not tiles(g):
                g = None
            if g is not None:
                out[pos], origin[pos] = g, src

    # Fill what the sources lack.
    arrow = glyph(0x2192)
    arrow_row = height // 2
    if arrow is not None and any(arrow):
        arrow_row = max(range(height), key=lambda r: bin(arrow[r]).count("1"))
    derived = {
        0x10: lambda: (glyph(0x25BC) and sideways(glyph(0x25BC), height, arrow_row)
                       or triangle(height, arrow_row, True)),
        0x11: lambda: (glyph(0x25B2) and sideways(glyph(0x25B2), height, arrow_row)
                       or triangle(height, arrow_row, False)),
        0xA9: lambda: mirror(glyph(0x00AC)) if glyph(0x00AC) else None,
    }
    for pos in range(256):
        if out[pos] is not None:
            continue
        if pos in derived:
            g = derived[pos]()
            if g is not None:
                out[pos], origin[pos] = g, "derived"
                continue
        if pos in DEFAULT_SHADES:
            a, b = DEFAULT_SHADES[pos]
            out[pos], origin[pos] = [a if r % 2 == 0 else b for r in range(height)], "shade"
            continue
        art = DRAWN.get(height, {}).get(CP437[pos])
        if art is not None:
            out[pos], origin[pos] = from_art(art), "drawn"
            continue
        raise SystemExit("no glyph for %02Xh (U+%04X) in %s"
                         % (pos, CP437[pos], ", ".join(src[0] for src in sources)))

    for g in out:
        assert len(g) == height and all(0 <= v <= 0xFF for v in g)
    return out, origin


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--fontdir", default=CONSOLEFONTS,
                    help="directory holding the console fonts (default %(default)s)")
    ap.add_argument("--outdir", default=os.path.join(here, "..", "data"),
                    help="where to write font*.bin (default: data/ next to tools/)")
    ap.add_argument("-v", "--verbose", action="store_true",
                    help="report where each glyph came from")
    args = ap.parse_args()

    os.makedirs(args.outdir, exist_ok=True)
    for name, height, sources in FONTS:
        if args.verbose:
            print("%s: %s" % (name, ", ".join(src[0] for src in sources)))
        glyphs, origin = build_font(args.fontdir, height, sources, args.verbose)
        data = bytes([height]) + b"".join(bytes(g) for g in glyphs)
        assert len(data) == 1 + 256 * height
        path = os.path.join(args.outdir, name)
        with open(path, "wb") as f:
            f.write(data)
        if args.verbose:
            groups = {}
            for pos, o in enumerate(origin):
                groups.setdefault(o, []).append(pos)
            for o in sorted(groups):
                print("    %-24s %s" % (o, " ".join("%02X" % p for p in groups[o])))
        print("wrote %s (%d bytes)" % (os.path.normpath(path), len(data)))


if __name__ == "__main__":
    main()
