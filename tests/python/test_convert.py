"""veldra.convert is the command line: the same status, the same message
and the same bytes over a table of inputs and options."""

import shutil

import pytest

import veldra
from conftest import FIXTURES, run_cli

F = FIXTURES / "formats"

# (inputs, output name, options as keywords); the command line gets the
# same options spelt as it spells them.
CASES = [
    (["macpaint/bare.mac"], "out.png", {}),
    (["macpaint/macbinary.mac"], "out.pcx", {}),
    (["gem/pbmtogem.img"], "out.tif", {"compression": "g4"}),
    (["gem/planes4.img"], "out.tif", {"to": "tiff", "compression": "packbits"}),
    (["degas/ppmtopi1.pi1"], "out.png", {"colour": True}),
    (["degas/ppmtopi1.pi1"], "out.png", {"planes": 4}),
    (["degas/pbmtopi3.pi3"], "out.mac", {"crop": True}),
    (["degas/pbmtopi3.pi3"], "out.mac", {}),                        # too large: refused
    (["iff/three_planes.iff"], "out.img", {}),
    (["libraries/nine.dat"], "out.pbm", {}),
    (["libraries/three.shp"], "out.vlz", {}),
    (["pcx/magick_two.dcx"], "out.png", {"page": 2}),
    (["pcx/magick_two.dcx"], "out.png", {"all_pages": True}),
    (["tiff/pil_rgb.tif"], "out.png", {"dither": "atkinson"}),
    (["tiff/pil_rgb.tif"], "out.png", {"colour": True}),
    (["bsave/cga.bas"], "out.bas", {"layout": "ega"}),
    (["rasters/text.ras"], "out.msp", {"from_": "ras"}),
    (["macpaint/truncated.mac"], "out.png", {}),                   # written as far as it goes
    (["macpaint/resource_fork.mac"], "out.png", {}),               # refused
    (["gif/pil_6.gif", "xbm/netpbm_x11.xbm", "macpaint/truncated.mac"], "folder/", {"jobs": 2}),
    (["fax/a4.g3", "rle/medium.rle"], "folder/", {"to": "macbin", "crop": True, "quiet": True}),
]


def command_line(options):
    args = []
    for key, value in options.items():
        if key == "jobs":
            args += ["-j", str(value)]
        elif key == "quiet":
            args.append("-q")
        elif value is True:
            args.append("--" + key.rstrip("_").replace("_", "-"))
        else:
            args += ["--" + key.rstrip("_").replace("_", "-"), str(value)]
    return args


def files_under(folder):
    return {p.relative_to(folder): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


@pytest.mark.parametrize("inputs,output,options", CASES,
                         ids=["%s>%s%s" % ("+".join(i), o, "".join("-" + k for k in opts)) for i, o, opts in CASES])
def test_convert_is_the_command_line(inputs, output, options, tmp_path):
    # Both write to the same place in turn: some formats record the output's
    # name inside the file.
    paths = [str(F / name) for name in inputs]
    place = tmp_path / "out"
    place.mkdir()
    status, message, report = run_cli(*paths, *command_line(options), "-o", place / output)
    theirs = files_under(place)
    shutil.rmtree(place)
    place.mkdir()
    result = veldra.convert(paths if len(paths) > 1 else paths[0], str(place / output), **options)
    assert (result.status, result.message, result.report) == (status, message, report)
    assert files_under(place) == theirs
    # The table holds successes and failures alike.
    assert status == 0 or result.message


def test_failures_name_each_input_with_its_reason(tmp_path):
    inputs = [str(F / "macpaint" / "truncated.mac"), str(F / "gem" / "pbmtogem.img"),
              str(FIXTURES / "malformed" / "pcx" / "zero_height.pcx")]
    result = veldra.convert(inputs, str(tmp_path / "out") + "/")
    assert result.status == 1
    assert result.failures() == {
        inputs[0]: "incomplete (the rows end early); written as far as it goes",
        inputs[2]: "pcx: the picture has no size",
    }
    assert veldra.convert(inputs[1], str(tmp_path / "one.png")).failures() == {}


def test_reports_come_back_as_text():
    path = str(F / "pcx" / "magick_two.dcx")
    result = veldra.convert(path, identify=True, all_pages=True)
    status, _, report = run_cli("--identify", "--all-pages", path)
    assert (result.status, result.report) == (status, report)
    assert result.report.count("\n") == 2
    info = veldra.convert([path, str(F / "macpaint" / "bare.mac")], info=True)
    assert info.report == run_cli("--info", path, F / "macpaint" / "bare.mac")[2]


@pytest.mark.parametrize("options", [dict(bogus=True), dict(page=0), dict(to="nosuch"), dict(jobs=0),
                                     dict(dither="sideways"), dict(planes=3)])
def test_usage_errors_raise_with_the_command_lines_message(options, tmp_path):
    path = str(F / "macpaint" / "bare.mac")
    with pytest.raises(veldra.UsageError) as error:
        veldra.convert(path, str(tmp_path / "out.png"), **options)
    status, message, _ = run_cli(path, *command_line(options), "-o", tmp_path / "cli.png")
    assert status == 2 and str(error.value) == message
    assert not list(tmp_path.iterdir())


def test_an_input_named_like_an_option_is_a_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "-pic.mac").write_bytes((F / "macpaint" / "bare.mac").read_bytes())
    assert veldra.convert("-pic.mac", "out.png").status == 0
    assert (tmp_path / "out.png").read_bytes() == veldra.open(F / "macpaint" / "bare.mac").encode("png")


def help_list(text, heading):
    """The names listed under a heading of --help."""
    names, inside = [], False
    for line in text.splitlines():
        if line.startswith(heading):
            inside = True
        elif inside and line.startswith("  "):
            names += [n.strip() for n in line.split(",") if n.strip()]
        elif inside:
            break
    return names


def test_formats_are_the_command_lines():
    status, _, text = run_cli("--help")
    assert status == 0
    table = veldra.formats()
    readable = [f.name for f in table if f.read]
    writable = [f.name for f in table if f.write]
    variants = [v for f in table for v in f.variants]
    # GUESS is a row of the table but no format: formats() leaves it out.
    inputs = help_list(text, "Input formats")
    assert "guess" in inputs
    assert [n for n in inputs if n != "guess"] == readable[:2] + ["pgm", "ppm", "pnm"] + readable[2:]
    assert sorted(help_list(text, "Output formats")) == sorted(writable + variants)
    by_name = {f.name: f for f in table}
    assert by_name["mac"].extensions == ["mac", "pntg"] and by_name["mac"].signature
    assert by_name["shop"].signature is False and by_name["dcx"].multi_page
    assert not by_name["sfp"].picture and by_name["degas"].picture
