"""The Pillow plugin: Image.open gives the converter's picture (mode "1",
or "P" with its palette), signature formats from any file, the others by
their extension; Pillow keeps its own formats unless VELDRA takes them."""

import io

import numpy
import pytest
from PIL import Image, UnidentifiedImageError

import veldra
import veldra.pillow
from conftest import FIXTURES, pels_of_png, run_cli

F = FIXTURES / "formats"

# (fixture, Pillow format, mode)
CASES = [
    ("macpaint/bare.mac", "MAC", "1"),
    ("macpaint/macbinary.mac", "MAC", "1"),
    ("gem/pbmtogem.img", "GEM", "1"),
    ("degas/pbmtopi3.pi3", "DEGAS", "1"),
    ("degas/ppmtopi1.pi1", "DEGAS", "P"),
    ("iff/one_plane.iff", "IFF", "1"),
    ("iff/three_planes.iff", "IFF", "P"),
    ("libraries/nine.dat", "SHOP", "1"),
    ("libraries/three.shp", "SHP", "1"),
    ("rle/medium.rle", "RLE", "1"),
    ("cut/halo.cut", "CUT", "1"),
    ("macpaint/truncated.mac", "MAC", "1"),
]


@pytest.fixture(autouse=True)
def pillow_formats_as_imported():
    yield
    veldra.pillow.register()


@pytest.mark.parametrize("name,plugin,mode", CASES, ids=[c[0] for c in CASES])
def test_image_open_gives_the_converters_picture(name, plugin, mode, tmp_path):
    path = F / name
    image = Image.open(path)
    assert (image.format, image.mode) == (plugin, mode)
    flags = ["--colour"] if mode == "P" else []
    status, _, _ = run_cli(path, "-o", tmp_path / "cli.png", *flags)
    png_mode, pels, palette = pels_of_png((tmp_path / "cli.png").read_bytes())
    assert png_mode == mode
    assert image.size == (pels.shape[1], pels.shape[0])
    assert numpy.array_equal(numpy.array(image), pels)
    if mode == "P":
        assert image.getpalette()[: len(palette)] == palette
    assert image.info["veldra_complete"] == (status == 0)
    # Loaded, the file Pillow opened is closed.
    assert image.fp is None


def test_signatures_need_no_name_but_extensions_do():
    data = (F / "macpaint" / "macbinary.mac").read_bytes()
    assert Image.open(io.BytesIO(data)).format == "MAC"
    library = F / "libraries" / "nine.dat"
    assert Image.open(library).format == "SHOP"
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(library.read_bytes()))


def test_pillow_keeps_its_formats_unless_they_are_taken():
    gif, dcx = F / "gif" / "pil_6.gif", F / "pcx" / "magick_two.dcx"
    assert not isinstance(Image.open(gif), veldra.pillow.VeldraImageFile)
    assert not isinstance(Image.open(dcx), veldra.pillow.VeldraImageFile)
    veldra.pillow.register(take_over=("gif", "dcx"))
    assert set(veldra.pillow.registered_formats()) >= {"gif", "dcx", "mac", "shop"}
    taken = Image.open(gif)
    assert isinstance(taken, veldra.pillow.VeldraImageFile) and taken.format == "GIF"
    assert numpy.array_equal(numpy.array(taken), veldra.open(gif, colour=True).to_numpy())
    veldra.pillow.register()
    assert not isinstance(Image.open(gif), veldra.pillow.VeldraImageFile)
    with pytest.raises(veldra.UsageError):
        veldra.pillow.register(take_over=("mac",))


@pytest.mark.parametrize("taken,name,frames", [("dcx", "pcx/magick_two.dcx", 2),
                                                 ("tiff", "tiff/tiffcp_three_pages.tif", 3)])
def test_pages_are_frames(taken, name, frames, tmp_path):
    veldra.pillow.register(take_over=(taken,))
    path = F / name
    image = Image.open(path)
    assert isinstance(image, veldra.pillow.VeldraImageFile)
    assert (image.n_frames, image.is_animated) == (frames, True)
    for frame in reversed(range(frames)):
        image.seek(frame)
        assert image.tell() == frame
        assert run_cli(path, "--page", frame + 1, "--colour", "-o", tmp_path / "page.png")[0] == 0
        _, pels, _ = pels_of_png((tmp_path / "page.png").read_bytes())
        assert numpy.array_equal(numpy.array(image), pels)
    with pytest.raises(EOFError):
        image.seek(frames)


def test_every_picture_format_is_registered_but_text_and_fonts():
    names = set(veldra.pillow.registered_formats())
    readable = {f.name for f in veldra.formats() if f.read and f.picture} - {"png", "pbm", "text"}
    assert names == readable - set(veldra.pillow.PILLOW_FORMATS)
    assert not names & {"text", "vlzfont", "sfp"}


def test_pillows_own_formats_still_open(tmp_path):
    png = io.BytesIO()
    Image.new("L", (3, 2), 7).save(png, "PNG")
    png.seek(0)
    assert Image.open(png).format == "PNG"
    # A JPEG under a name VELDRA's extension table gives to MacPaint stays
    # Pillow's.
    Image.new("RGB", (4, 4)).save(tmp_path / "photo.mac", "JPEG")
    assert Image.open(tmp_path / "photo.mac").format == "JPEG"
