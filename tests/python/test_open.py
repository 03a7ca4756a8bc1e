"""veldra.open reads every fixture as the command line does: the same
pels as its PNG (and its --colour PNG), the same refusals and the same
incomplete pictures."""

import numpy
import pytest

import veldra
from conftest import FIXTURES, pels_of_png, run_cli

REFERENCE_SUFFIXES = {".pbm", ".ppm", ".pgm", ".expected", ".tsv"}


def malformed_formats():
    """The format each damaged fixture is read as (tools/fixtures/malformed.py
    records it)."""
    rows = {}
    for line in (FIXTURES / "malformed" / "expected.tsv").read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        name, row = line.split("\t")[:2]
        rows[name] = row
    return rows


def picture_fixtures():
    """(path, format or None): every picture file among the fixtures, those
    other programs wrote (netpbm, ImageMagick, libtiff's tools, Pillow) and
    ours, and the damaged ones under the format they are written for."""
    cases = []
    for path in sorted((FIXTURES / "formats").rglob("*")):
        if path.is_file() and path.suffix.lower() not in REFERENCE_SUFFIXES:
            cases.append((path, None))
    for name, row in sorted(malformed_formats().items()):
        cases.append((FIXTURES / "malformed" / name, row))
    return cases


CASES = picture_fixtures()


def test_the_table_holds_the_fixtures_of_other_programs():
    names = {path.name for path, _ in CASES}
    # One of each tool's: netpbm, ImageMagick, libtiff, Pillow.
    for made_by_a_tool in ("pbmtogem.img", "ppmtopi1.pi1", "bare.mac", "im_group4.tif", "tiffcp_g4.tif",
                           "pil_6.gif", "netpbm_16.pcx", "magick_two.dcx", "pbmtolj.prn", "netpbm_x11.xbm"):
        assert made_by_a_tool in names
    assert len(CASES) > 150


def converter_output(path, row, tmp_path, colour):
    out = tmp_path / ("colour.png" if colour else "plain.png")
    args = [path, "-o", out] + (["--from", row] if row else []) + (["--colour"] if colour else [])
    status, message, _ = run_cli(*args)
    return status, message, (out.read_bytes() if out.exists() else None)


@pytest.mark.parametrize("colour", [False, True], ids=["plain", "colour"])
@pytest.mark.parametrize("path,row", CASES, ids=[str(p.relative_to(FIXTURES)) for p, _ in CASES])
def test_open_gives_the_pels_of_the_converters_png(path, row, colour, tmp_path):
    status, message, png = converter_output(path, row, tmp_path, colour)
    try:
        picture = veldra.open(path, format=row, colour=colour)
    except veldra.ReadError as error:
        # Refused alike, with the converter's words.
        assert status == 1 and png is None
        assert message == "veldra-convert: " + str(error)
        return
    if png is None:
        # Nothing the converter could write: a picture that ends before its
        # first line, or an empty one.
        assert status == 1 and picture.height * picture.width == 0
        if picture.complete:
            with pytest.raises(veldra.WriteError) as error:
                picture.encode("png")
            assert message.endswith(str(error.value))
        else:
            assert picture.reason in message
        return
    assert (status == 0) == picture.complete
    if not picture.complete:
        assert message.endswith("incomplete (%s); written as far as it goes" % picture.reason)
    mode, pels, palette = pels_of_png(png)
    ours = picture.to_numpy()
    assert (picture.height, picture.width) == ours.shape[:2]
    if picture.mode == "1":
        assert mode == "1" and ours.dtype == numpy.bool_
    else:
        assert mode == picture.mode
    assert ours.shape == pels.shape
    assert numpy.array_equal(ours, pels)
    if picture.mode == "P":
        flat = [c for colour_ in picture.palette for c in colour_]
        assert palette == flat[: len(palette)]


def test_bytes_and_paths_read_alike():
    path = FIXTURES / "formats" / "gem" / "pbmtogem.img"
    from_path = veldra.open(path)
    from_bytes = veldra.open(path.read_bytes())
    assert (from_bytes.format, from_bytes.width, from_bytes.height) == ("gem", 64, 48)
    assert numpy.array_equal(from_path.to_numpy(), from_bytes.to_numpy())


def test_a_format_without_a_signature_needs_its_name_or_extension():
    path = FIXTURES / "formats" / "libraries" / "nine.dat"
    data = path.read_bytes()
    by_path = veldra.open(path)
    assert by_path.format == "shop"
    assert numpy.array_equal(veldra.open(data, format="shop").to_numpy(), by_path.to_numpy())
    assert numpy.array_equal(veldra.open(data, name="nine.dat").to_numpy(), by_path.to_numpy())


def test_the_attributes_say_what_the_file_holds():
    two = veldra.open(FIXTURES / "formats" / "pcx" / "magick_two.dcx")
    assert (two.format, two.pages, two.complete, two.reason) == ("dcx", 2, True, None)
    second = veldra.open(FIXTURES / "formats" / "pcx" / "magick_two.dcx", page=2)
    status, _, identify = run_cli("--identify", "--page", "2", FIXTURES / "formats" / "pcx" / "magick_two.dcx")
    assert status == 0
    assert "%d x %d" % (second.width, second.height) in identify
    colours = veldra.open(FIXTURES / "formats" / "degas" / "ppmtopi1.pi1", colour=True)
    assert colours.mode == "P" and colours.planes == 4 and len(colours.palette) == 16
    assert colours.to_numpy().max() < 16


@pytest.mark.parametrize("options", [dict(page=0), dict(page=70000), dict(format="nosuch"), dict(planes=3),
                                     dict(dither="sideways"), dict(layout="mda")])
def test_options_the_converter_does_not_take_are_usage_errors(options):
    with pytest.raises(veldra.UsageError):
        veldra.open(FIXTURES / "formats" / "macpaint" / "bare.mac", **options)


def test_save_writes_the_bytes_of_the_command_line(tmp_path):
    source = FIXTURES / "formats" / "degas" / "ppmtopi1.pi1"
    for colour, flags in ((False, []), (True, ["--colour"])):
        for name, extra in (("a.png", []), ("a.tif", ["--compression", "g4"]), ("a.mac", ["--crop"]),
                            ("a.img", []), ("a.pcx", [])):
            ours = tmp_path / ("ours-%s-%s" % (colour, name))
            theirs = tmp_path / ("cli-%s-%s" % (colour, name))
            options = dict(compression="g4") if "--compression" in extra else {}
            if "--crop" in extra:
                options["crop"] = True
            veldra.open(source, colour=colour).save(ours, format=name.split(".")[1], **options)
            assert run_cli(source, "-o", theirs, "--to", name.split(".")[1], *flags, *extra)[0] == 0
            assert ours.read_bytes() == theirs.read_bytes(), name
    assert not list(tmp_path.glob("*.part*"))


def test_save_refuses_what_the_format_cannot_hold(tmp_path):
    source = FIXTURES / "formats" / "degas" / "pbmtopi3.pi3"
    wide = veldra.open(source)
    assert wide.width > 576
    with pytest.raises(veldra.WriteError) as error:
        wide.save(tmp_path / "wide.mac")
    status, message, _ = run_cli(source, "-o", tmp_path / "cli.mac")
    assert status == 1 and message.endswith(str(error.value))
    assert not (tmp_path / "wide.mac").exists() and not list(tmp_path.glob("*.part*"))
    with pytest.raises(veldra.UsageError):
        wide.save(tmp_path / "x.nosuch")
