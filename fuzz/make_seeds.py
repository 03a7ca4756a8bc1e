#!/usr/bin/env python3
"""Writes the seed inputs of the configuration file and key script fuzz
targets into fuzz/seeds/ (the readers start from the project's fixtures).
The configuration records are laid out field by field here, as the program
keeps CONFIG.VX; run again after a change."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def record(**fields):
    r = bytearray(1024)
    r[0:6] = b"VDX\x00\x02\x00"
    r[15:22] = b"HELP.VX"
    r[79] = 8          # band height
    r[83] = 1          # negative printing
    struct.pack_into("<H", r, 88, 1)    # character scale, normal
    r[90] = 1          # talk off
    struct.pack_into("<H", r, 91, 128)  # page width in bytes
    r[836] = 1         # planes
    for offset, value in fields.get("bytes", {}).items():
        r[offset] = value
    for offset, value in fields.get("words", {}).items():
        struct.pack_into("<H", r, offset, value)
    for slot, text in fields.get("macros", {}).items():
        start = 93 + (slot - 1) * 73
        r[start:start + len(text)] = text
    return bytes(r)


CONFIGS = {
    "default.vx": record(),
    "laser_wide.vx": record(words={86: 1, 91: 1024, 80: 4, 825: 4, 827: 9, 823: 128},
                            bytes={79: 1, 8: 0xE0, 84: 0x1A, 85: 5, 12: 0x10}),
    "macros.vx": record(macros={1: b"\x1b\x1bDRAW", 2: b"hello world", 10: b"x" * 72}),
    "short.vx": record()[:100],
    "damaged.vx": record(words={91: 300, 88: 3, 6: 9}, bytes={79: 0, 836: 2, 11: 12, 12: 0xFF}),
}

KEYS = {
    "menus.txt": "<Right*3> <Enter> <Esc> <Esc>\n<F10> \"/\" <Down> <Up>\n",
    "draw.txt": "# draw a little\n<Right*4> <Enter> <Enter> <MouseMove 10 -5> <MouseLeft> <MouseMove 40 20> <MouseLeft> <Esc>\n",
    "view.txt": "<Esc> <Left*15> <Shift-Right> <Ctrl-PgDn> <Alt-G> <Ctrl-Break> <Esc>",
    "text.txt": "<Right*5> <Enter> \"Hello \\\"there\\\"\" <Enter> <Esc> <Snap x.png>",
    "functions.txt": "<F1> <Esc> <F2> <F5> <Shift-F3> <Alt-F10> <Ctrl-F12> <Tab> <Backspace> <Del> <Ins> <Home> <End>",
}


def main():
    for name, data in CONFIGS.items():
        with open(os.path.join(HERE, "seeds", "config", name), "wb") as f:
            f.write(data)
    for name, text in KEYS.items():
        with open(os.path.join(HERE, "seeds", "keys", name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
