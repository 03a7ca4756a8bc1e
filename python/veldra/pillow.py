"""VELDRA's readers as Pillow plugins.

    import veldra.pillow
    from PIL import Image
    Image.open("old.mac")        # mode "1"; colour pictures mode "P" with palette

Importing this module registers every format the converter makes a picture
of (text files and fonts excepted), each under its converter name in capitals
("MAC", "GEM", "DEGAS", "IFF", "SHOP", ...). A file is taken as the converter
would take it: by its signature, and when it has none (PrintShop and
NewsMaster libraries, RAS, LaserJet files, ...) or only a weak one (a
MacPaint file without its MacBinary header) by its extension, which only a
file opened by path has. Multi-page files have n_frames and seek().

Pillow keeps its own plugins for the formats it reads itself (GIF, TIFF, PCX,
DCX, MSP, XBM); register(take_over=("pcx", ...)) makes VELDRA read those too,
register() alone gives them back.
"""


import numpy
from PIL import Image, ImageFile, ImagePalette

import veldra
from veldra import _veldra

__all__ = ["register", "PILLOW_FORMATS", "registered_formats"]

# Formats Pillow reads with plugins of its own; left to it unless taken over.
PILLOW_FORMATS = ("gif", "tiff", "pcx", "dcx", "msp", "xbm")

# Pillow's own handlers of the formats taken over, to give back.
_pillow_handlers = {}
# Our format names by Pillow ID.
_ours = {}


def _plugin_id(name):
    return name.upper()


def _claimed_by_pillow(prefix):
    """Whether one of Pillow's own plugins recognises the first 16 bytes."""
    for plugin_id in Image.ID:
        if plugin_id in _ours:
            continue
        accept = Image.OPEN[plugin_id][1]
        if accept is None:
            continue
        try:
            result = accept(prefix)
        except Exception:
            continue
        if result and not isinstance(result, (str, bytes)):
            return True
    return False


class VeldraImageFile(ImageFile.ImageFile):
    """A picture read by VELDRA; subclassed once for each format."""

    format = "VELDRA"
    format_description = "VELDRA"
    veldra_name = ""

    def _open(self):
        head = self.fp.read(_veldra.signature_bytes)
        name = self.filename if isinstance(self.filename, str) else ""
        choice = _veldra.choose(head, name)
        # A weak signature (the converter's last resort) is no ground to
        # call a file a picture here: it would make Pillow show any odd file
        # as a MacPaint picture.
        if choice is None or choice[0] != self.veldra_name or choice[1] == "weak":
            raise SyntaxError("not a %s file" % self.veldra_name)
        # A name from the extension gives way to any format Pillow itself
        # recognises.
        if choice[1] == "extension" and _claimed_by_pillow(head[:16]):
            raise SyntaxError("Pillow's own format")
        self._veldra_bytes = self._read_all()
        self._veldra_frame = 0
        self._veldra_frames = None
        self._set_picture(self._read_page(1))

    def _read_all(self):
        self.fp.seek(0)
        return self.fp.read()

    def _read_page(self, page):
        try:
            return veldra.open(self._veldra_bytes, page=page, format=self.veldra_name, colour=True,
                               name=self.filename if isinstance(self.filename, str) else None)
        except veldra.ReadError as error:
            raise SyntaxError(str(error)) from error

    def _set_picture(self, picture):
        self._veldra_picture = picture
        # Later Pillows keep the mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = picture.mode
        else:
            self.mode = picture.mode
        self._size = (picture.width, picture.height)
        self.palette = None
        if picture.mode == "P":
            flat = bytearray()
            for r, g, b in picture.palette:
                flat += bytes((r, g, b))
            self.palette = ImagePalette.raw("RGB", bytes(flat))
        self.info["veldra_format"] = picture.format
        self.info["veldra_complete"] = picture.complete
        if not picture.complete:
            self.info["veldra_reason"] = picture.reason
        elif "veldra_reason" in self.info:
            del self.info["veldra_reason"]
        self.tile = []
        self.im = None

    @property
    def n_frames(self):
        # Counted once a file: where the format does not say, counting reads
        # every page, and each seek asks again.
        if self._veldra_frames is None:
            self._veldra_frames = self._veldra_picture.pages
        return self._veldra_frames

    @property
    def is_animated(self):
        return self.n_frames > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._veldra_frame = frame
        self._set_picture(self._read_page(frame + 1))

    def tell(self):
        return self._veldra_frame

    def load(self):
        if self.im is None:
            picture = self._veldra_picture
            pels = picture.to_numpy()
            if picture.mode == "1":
                data = numpy.packbits(pels, axis=1).tobytes()
            else:
                data = numpy.ascontiguousarray(pels).tobytes()
            self.im = Image.frombytes(self.mode, self.size, data).im
            if self.palette is not None:
                self.palette.dirty = 1
            # Every page is read from the bytes kept, so a file Pillow
            # opened itself is closed once loaded, as its own plugins do.
            if getattr(self, "_exclusive_fp", False) and self.fp is not None:
                self.fp.close()
                self.fp = None
        return Image.Image.load(self)


def _plugin_class(row):
    plugin_id = _plugin_id(row.name)
    return type("Veldra%sImageFile" % row.name.capitalize(), (VeldraImageFile,), {
        "format": plugin_id,
        "format_description": "%s (VELDRA)" % row.description,
        "veldra_name": row.name,
    })


def registered_formats():
    """The converter names of the formats VELDRA reads for Pillow now."""
    return sorted(_ours.values())


def register(take_over=()):
    """Registers VELDRA's readers with Pillow (done on import).

    take_over: names of formats Pillow has plugins of its own for (see
    PILLOW_FORMATS) that VELDRA should read instead; the others are given
    back to Pillow's plugins.
    """
    taken = {name.lower() for name in take_over}
    unknown = taken - set(PILLOW_FORMATS)
    if unknown:
        raise veldra.UsageError("take_over takes %s, not %s" % (", ".join(PILLOW_FORMATS), ", ".join(sorted(unknown))))
    # Pillow's own plugins first, so that ours go in among them.
    Image.init()
    first_without_accept = next((i for i, plugin_id in enumerate(Image.ID)
                                 if plugin_id not in _ours and Image.OPEN[plugin_id][1] is None), len(Image.ID))
    for row in veldra.formats():
        if not row.read or not row.picture or row.name in ("png", "pbm", "text"):
            continue
        plugin_id = _plugin_id(row.name)
        if row.name in PILLOW_FORMATS:
            if row.name not in taken:
                if plugin_id in _pillow_handlers:
                    Image.OPEN[plugin_id] = _pillow_handlers.pop(plugin_id)
                _ours.pop(plugin_id, None)
                continue
            if plugin_id not in _ours and plugin_id in Image.OPEN:
                _pillow_handlers[plugin_id] = Image.OPEN[plugin_id]
            # Taken over where Pillow's plugin stood.
            Image.OPEN[plugin_id] = (_plugin_class(row), None)
            if plugin_id not in Image.ID:
                Image.ID.append(plugin_id)
            _ours[plugin_id] = row.name
            continue
        if plugin_id in _ours:
            continue
        # Before Pillow's plugins that try every file (TGA and the like), so
        # that a file VELDRA recognises by its signature is not misread by
        # one of them.
        Image.OPEN[plugin_id] = (_plugin_class(row), None)
        Image.ID.insert(first_without_accept, plugin_id)
        first_without_accept += 1
        _ours[plugin_id] = row.name


register()
