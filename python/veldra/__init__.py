"""VELDRA's readers, writers and batch converter for Python.

    import veldra
    picture = veldra.open("old.mac")          # a path, or the file's bytes
    picture.width, picture.height, picture.complete, picture.reason
    bits = picture.to_numpy()                 # bool H x W, True where white
    picture.save("old.png")                   # the converter's writers
    result = veldra.convert("old.mac", "old.png", crop=True)
    result.status, result.message             # as veldra-convert says them
    veldra.formats()                          # the format table

Everything here runs on the library the command-line converter
veldra-convert is built from: the same readers, the same writers, the same
bytes. See python/README.md in the source tree for the whole API.
"""

import os as _os
from collections import namedtuple as _namedtuple

from . import _veldra

__all__ = [
    "VeldraError", "UsageError", "ReadError", "WriteError", "Picture", "ConvertResult", "FormatInfo",
    "open", "convert", "formats",
]


class VeldraError(Exception):
    """Anything the converter refuses; str() is the converter's message."""

    def __init__(self, message, reason=None):
        super().__init__(message)
        self.message = message
        self.reason = reason if reason is not None else message


class UsageError(VeldraError, ValueError):
    """An option the converter does not take (its exit status 2)."""


class ReadError(VeldraError):
    """The file is not a picture VELDRA reads (unknown format, refused header,
    cannot be opened)."""


class WriteError(VeldraError):
    """The picture cannot be written in the format asked for, or the file
    cannot be written."""


class ConvertResult(_namedtuple("ConvertResult", "status message report")):
    """The outcome of veldra.convert.

    status  -- the command line's exit status: 0 every file converted, 1 some
               failed (a usage error, status 2, raises UsageError instead)
    message -- what the command line wrote on standard error, without the
               last newline ("" when all went well)
    report  -- what it wrote on standard output (--info, --identify, --check)

    failures() gives the failed inputs with their reasons.
    """

    inputs = ()

    def failures(self):
        """{input: reason} for every input the converter names as failed
        (the reason as it says it: "incomplete (...); written as far as it
        goes", "mac: unsupported file header", ...)."""
        found = {}
        for line in self.message.split("\n"):
            if not line.startswith("veldra-convert: "):
                continue
            rest = line[len("veldra-convert: "):]
            # The longest input the line starts with (a name may hold ": ").
            for name in sorted(self.inputs, key=len, reverse=True):
                if rest.startswith(name + ": "):
                    found[name] = rest[len(name) + 2:]
                    break
        return found


FormatInfo = _namedtuple(
    "FormatInfo",
    "name description extensions aliases read write multi_page most_pages signature picture draws variants")


def _page_number(page):
    if page is None:
        return 1
    if isinstance(page, bool) or not isinstance(page, int) or not 1 <= page <= 65535:
        raise UsageError("page takes a page number from 1 to 65535, not %r" % (page,))
    return page


class Picture:
    """A picture as the converter reads it.

    format      the converter's name of the format it was read as ("mac", ...)
    width       pels across, height: lines (of what to_numpy() gives)
    planes      colour planes (1 for a monochrome picture)
    pages       pages (or frames) the file holds, 1 when the format does not say
    complete    False when the file ends early or is damaged: the picture is
                then as far as it goes, and reason says why
    mode        "1" (bits), "P" (colour indexes, with palette) or "RGB"
    palette     the picture's colour table, a list of (r, g, b); [] without one
    """

    def __init__(self, loaded, page, source_name, how_read):
        self._loaded = loaded
        self.page = page
        self.name = source_name
        self._how_read = how_read
        self._pages = None

    format = property(lambda self: self._loaded.format)
    width = property(lambda self: self._loaded.width)
    height = property(lambda self: self._loaded.height)
    planes = property(lambda self: self._loaded.planes)

    @property
    def pages(self):
        """Pages (or frames) the file holds; 1 when the format does not say.
        A multi-page file that does not state its count (DCX) is counted as
        --all-pages counts it: up to the first page that cannot be read."""
        if self._pages is None:
            self._pages = self._loaded.pages
            if not self._loaded.pages_known and self.format in _multi_page_formats():
                target, file_name, reader, *rest = self._how_read
                if isinstance(target, str):
                    with _builtin_open(target, "rb") as source_file:
                        target = source_file.read()
                while self._pages < 65535:
                    more, _ = _veldra.read(target, file_name, self._pages + 1, reader or self.format, *rest)
                    if more is None:
                        break
                    self._pages += 1
        return self._pages

    complete = property(lambda self: self._loaded.complete)
    compression = property(lambda self: self._loaded.compression or None)
    mode = property(lambda self: self._loaded.mode)
    palette = property(lambda self: self._loaded.palette)
    colour = property(lambda self: self._loaded.colour)

    @property
    def reason(self):
        """Why the picture is incomplete (None when it is complete)."""
        if self._loaded.complete:
            return None
        return self._loaded.problem or "the body ends early"

    def to_numpy(self):
        """The pels as a numpy array.

        Mode "1": bool, height x width, True where the page bit is set (white,
        as in the converter's PNG). Mode "P" (opened with colour=True, a
        picture with a colour table): uint8 colour indexes into palette, as
        the converter's --colour PNG holds them. Mode "RGB": uint8 height x
        width x 3.
        """
        return self._loaded.to_numpy()

    def encode(self, format="png", *, crop=False, compression="none", layout=None, file_name=""):
        """The bytes of the file save() would write."""
        data, error = self._loaded.encode(str(format), bool(crop), str(compression), layout, str(file_name))
        if data is None:
            raise WriteError(error)
        return data

    def save(self, path, format=None, **options):
        """Writes the picture as veldra-convert writes it.

        format: any --to name (png, pbm, tiff, mac, macbin, pcx, gem, ...);
        otherwise the path's extension says, PNG when it says nothing.
        Options as the command line's: crop=True, compression="g4" (TIFF),
        layout="ega" (BSAVE). The file is written under a temporary name and
        renamed when complete. A picture opened with colour=True is written
        with its colours (--colour).
        """
        path = _os.fspath(path)
        if format is None:
            extension = _os.path.splitext(path)[1][1:]
            format = extension if extension else "png"
        unknown = set(options) - {"crop", "compression", "layout"}
        if unknown:
            raise UsageError("save takes crop, compression and layout, not %s" % ", ".join(sorted(unknown)))
        if _veldra.output_extension(str(format)) is None:
            raise UsageError("no writer for the format '%s'" % format)
        data = self.encode(format, file_name=path, **options)
        temporary = "%s.part%d" % (path, _os.getpid())
        try:
            with _builtin_open(temporary, "wb") as out:
                out.write(data)
            _os.replace(temporary, path)
        except OSError as error:
            try:
                _os.unlink(temporary)
            except OSError:
                pass
            raise WriteError("cannot write %s: %s" % (path, error.strerror or error)) from error

    def __repr__(self):
        state = "complete" if self.complete else "incomplete: %s" % self.reason
        return "<veldra.Picture %s %d x %d, %d planes, %d pages, %s>" % (
            self.format, self.width, self.height, self.planes, self.pages, state)


_builtin_open = open
_multi_page_names = None


def _multi_page_formats():
    global _multi_page_names
    if _multi_page_names is None:
        _multi_page_names = {row["name"] for row in _veldra.formats() if row["multi_page"]}
    return _multi_page_names


def open(source, page=None, format=None, *, colour=False, planes=1, dither="threshold", layout=None, name=None):
    """Reads a picture, as veldra-convert reads it.

    source  a path (str or os.PathLike) or the file's bytes
    page    the page of a multi-page file (1 first; None: the first)
    format  the reader (--from: "mac", "gem", "shop", ...); None: the file's
            signature, then its extension, as the command line decides
    colour  keep the colours of a colour picture (--colour): to_numpy() then
            gives colour indexes with a palette, or RGB
    planes  1 or 4 (--planes), dither (--dither) and layout (--layout) as
            the command line's options
    name    the file name the extension is taken from when source is bytes

    A file that ends early or is damaged gives an incomplete picture
    (complete False, reason says why). A file that is no picture VELDRA
    reads raises ReadError with the converter's message.
    """
    page = _page_number(page)
    if planes not in (1, 4):
        raise UsageError("planes takes 1 or 4")
    if isinstance(source, (bytes, bytearray, memoryview)):
        target, label = source, name or "<bytes>"
        file_name = name or ""
    else:
        target = _os.fspath(source)
        if isinstance(target, bytes):
            target = _os.fsdecode(target)
        label = file_name = target
    loaded, error = _veldra.read(target, file_name, page, format or "", bool(colour), planes, dither, layout)
    if loaded is None:
        if error.startswith(("unknown dither", "layout takes", "no reader for the format")):
            raise UsageError(error + ("; format takes: " + ", ".join(_veldra.input_format_names())
                                      if error.startswith("no reader") else ""))
        raise ReadError("%s: %s" % (label, error), error)
    return Picture(loaded, page, label, (target, file_name, format or "", bool(colour), planes, dither, layout))


def _arguments(options):
    """The command line's arguments for keyword options: crop=True is
    --crop, to="pcx" is --to pcx, jobs=2 is -j 2, from_="mac" (or
    **{"from": "mac"}) is --from mac; False and None leave an option out."""
    args = []
    for key, value in options.items():
        if value is None or value is False:
            continue
        if key in ("jobs", "j"):
            args += ["-j", str(value)]
            continue
        if key in ("quiet", "q") and value is True:
            args.append("-q")
            continue
        option = "--" + key.rstrip("_").replace("_", "-")
        if value is True:
            args.append(option)
        else:
            args += [option, str(value)]
    return args


def convert(src, dst=None, **options):
    """Converts as `veldra-convert SRC... -o DST` does, with the same bytes.

    src: a path or a list of paths; dst: the output file or folder (None only
    with info, identify or check). Keyword options are the command line's
    long options, "-" written "_": to="tiff", compression="g4", crop=True,
    colour=True, page=2, all_pages=True, dither="atkinson", layout="ega",
    planes=4, from_="mac", jobs=1, quiet=True, info=True, identify=True.

    Returns ConvertResult(status, message, report): status 0 when every file
    converted, 1 when some failed (message names each with its reason, as
    the command line does). A usage error raises UsageError.
    """
    sources = [src] if isinstance(src, (str, bytes, _os.PathLike)) else list(src)
    args = [_os.fsdecode(_os.fspath(s)) for s in sources]
    if "-" in args:
        raise UsageError("convert reads files; use veldra.open(bytes) for data in memory")
    # A file whose name starts with "-" is not an option.
    inputs = [("./" + a) if a.startswith("-") else a for a in args]
    args = _arguments(options) + inputs
    if dst is not None:
        dst = _os.fsdecode(_os.fspath(dst))
        if dst == "-":
            raise UsageError("convert writes files; use Picture.encode() for the bytes")
        args += ["-o", dst]
    status, out, err = _veldra.run(args)
    # The progress bar (drawn only on a terminal) is not part of the message.
    lines = [line for line in err.decode("utf-8", "replace").split("\n") if not line.startswith("\r")]
    message = "\n".join(lines).rstrip("\n")
    if status == 2:
        raise UsageError(message)
    result = ConvertResult(status, message, out.decode("utf-8", "replace"))
    result.inputs = tuple(inputs)
    return result


def formats():
    """The formats VELDRA knows: png and pbm, then the format table's rows.

    Each a FormatInfo: name (the --from/--to name), description, extensions,
    aliases, read, write (veldra-convert writes it), multi_page, most_pages,
    signature (recognised from its first bytes), picture (the converter makes
    a picture of it; fonts it does not), draws (drawn onto a page: text,
    Lotus PIC, slides), variants (writer names of their own, such as macbin).
    """
    return [FormatInfo(**row) for row in _veldra.formats()]
