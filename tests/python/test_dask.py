#!/usr/bin/python3
"""veldra.dask.convert_many on a LocalCluster of two worker processes,
against the command line over the same collection."""

import os
import random
import shutil
import signal
import subprocess

import pytest

distributed = pytest.importorskip("distributed")

import veldra  # noqa: E402
from conftest import CONVERT  # noqa: E402
from veldra import dask as vdask  # noqa: E402

# The collection: pictures of each kind the converter writes, and GIF
# through netpbm, each group under a stem of its own so that no two inputs
# share an output name.
GROUPS = [
    ("mac", ["--to", "mac"]),
    ("macbin", ["--to", "macbin"]),
    ("pcx", ["--to", "pcx"]),
    ("gem", ["--to", "gem"]),
    ("msp", ["--to", "msp"]),
    ("tifg4", ["--to", "tiff", "--compression", "g4"]),
    ("tifpb", ["--to", "tiff", "--compression", "packbits"]),
    ("vlz", ["--to", "vlz"]),
    ("bsave", ["--to", "bsave"]),
    ("pbm", ["--to", "pbm"]),
    ("png", ["--to", "png"]),
    ("gif", None),
]
PER_GROUP = 86  # 12 x 86 = 1032 files


def random_pbm(rng, path):
    """A small picture of noise, runs and blank lines (so that each
    compressor has some of everything to do)."""
    width, height = rng.randint(8, 320), rng.randint(1, 240)
    row_bytes = (width + 7) // 8
    rows = []
    for _ in range(height):
        kind = rng.random()
        if kind < 0.3:
            rows.append(bytes(rng.getrandbits(8) for _ in range(row_bytes)))
        elif kind < 0.7:
            run = rng.choice([0x00, 0xFF, 0xAA, 0x0F])
            rows.append(bytes([run]) * row_bytes)
        else:
            rows.append(bytes(row_bytes))
    with open(path, "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height) + b"".join(rows))


def damage(rng, path, kind):
    data = open(path, "rb").read()
    if kind == "truncated":
        data = data[: max(1, len(data) * rng.randint(20, 60) // 100)]
    elif kind == "garbage":
        data = bytes(rng.getrandbits(8) for _ in range(max(64, len(data))))
    else:  # "empty"
        data = b""
    with open(path, "wb") as out:
        out.write(data)


def run_command_line(inputs, out_dir):
    """veldra-convert -j 1 INPUTS -o OUT_DIR/: {input: reason} of its failures."""
    done = subprocess.run([CONVERT, "-j", "1", *inputs, "-o", str(out_dir) + "/"], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    reasons = {}
    for line in done.stderr.splitlines():
        for path in inputs:
            prefix = "veldra-convert: %s: " % path
            if line.startswith(prefix):
                reasons[path] = line[len(prefix):]
    return reasons


@pytest.fixture(scope="module")
def collection(tmp_path_factory):
    """(inputs, damaged {input: kind}, reference folder, command line's
    reasons {input: reason})."""
    root = tmp_path_factory.mktemp("collection")
    rng = random.Random(24)
    inputs_dir = root / "in"
    inputs_dir.mkdir()
    for group, args in GROUPS:
        bases = root / ("base-" + group)
        bases.mkdir()
        for i in range(PER_GROUP):
            random_pbm(rng, bases / ("%s%03d.pbm" % (group, i)))
        names = sorted(str(p) for p in bases.iterdir())
        if args is None:
            for name in names:
                stem = os.path.splitext(os.path.basename(name))[0]
                with open(name, "rb") as source, open(inputs_dir / (stem + ".gif"), "wb") as out:
                    subprocess.run(["pamtogif"], stdin=source, stdout=out, stderr=subprocess.DEVNULL, check=True)
        else:
            subprocess.run([CONVERT, "-q", *names, *args, "-o", str(inputs_dir) + "/"], check=True)
    inputs = sorted(str(p) for p in inputs_dir.iterdir())
    assert len(inputs) == len(GROUPS) * PER_GROUP
    damaged = {}
    for path in rng.sample(inputs, 90):
        kind = rng.choice(["truncated", "truncated", "garbage", "empty"])
        damage(rng, path, kind)
        damaged[path] = kind
    reference = root / "reference"
    reasons = run_command_line(inputs, reference)
    return inputs, damaged, reference, reasons


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def listing(folder):
    return sorted(name for name in os.listdir(folder) if name != vdask.TABLE_NAME)


def assert_same_as_command_line(results, collection, out_dir):
    inputs, damaged, reference, reasons = collection
    assert [r.input for r in results] == inputs
    assert listing(out_dir) == listing(reference)
    for name in listing(reference):
        assert (out_dir / name).read_bytes() == (reference / name).read_bytes(), name
    failed = {r.input: r.reason for r in results if r.status == "failed"}
    assert failed == reasons
    for r in results:
        assert r.status in ("converted", "failed"), r
        expected = vdask.output_name(r.input, out_dir)
        assert r.output == (expected if os.path.exists(expected) else None), r


@pytest.fixture(scope="module")
def first_run(collection, client, tmp_path_factory):
    out_dir = tmp_path_factory.mktemp("first") / "out"
    return out_dir, vdask.convert_many(collection[0], out_dir, client)


def test_outputs_and_reasons_are_the_command_lines(collection, first_run):
    inputs, damaged, reference, reasons = collection
    out_dir, results = first_run
    assert_same_as_command_line(results, collection, out_dir)
    # The command line refuses every damaged file of this collection (and
    # only those), so each is reported here with the same reason.
    assert set(reasons) == set(damaged)
    assert all(r.seconds > 0 for r in results)
    # One record a file in the table, the refusals with their reasons.
    table = vdask._read_table(str(out_dir))
    assert len(table) == len(inputs)
    assert {k[0]: v["reason"] for k, v in table.items() if v["status"] == "failed"} == reasons


@pytest.mark.parametrize("forget_outputs, forget_refusals", [(0, 0), (7, 3)])
def test_second_run_redoes_only_what_is_missing(collection, first_run, client, tmp_path, forget_outputs,
                                                forget_refusals):
    inputs, damaged, reference, reasons = collection
    first_dir, first_results = first_run
    out_dir = tmp_path / "out"
    shutil.copytree(first_dir, out_dir)
    converted = [r.input for r in first_results if r.status == "converted"][:forget_outputs]
    for path in converted:
        os.unlink(vdask.output_name(path, out_dir))
    # Refusals without an output are done only by their record.
    refused = [r.input for r in first_results if r.status == "failed" and r.output is None][:forget_refusals]
    table_path = out_dir / vdask.TABLE_NAME
    lines = table_path.read_bytes().splitlines(keepends=True)
    table_path.write_bytes(b"".join(line for line in lines
                                    if not any(('"input": "%s"' % p).encode() in line for p in refused)))
    before = {name: os.stat(out_dir / name).st_mtime_ns for name in listing(out_dir)}
    table_before = table_path.read_bytes()

    results = vdask.convert_many(inputs, out_dir, client)

    redone = {r.input for r in results if r.status != "skipped"}
    assert redone == set(converted) | set(refused)
    for r in results:
        if r.status == "skipped":
            assert r.reason == reasons.get(r.input), r
            assert r.seconds == 0
    for name, mtime in before.items():
        assert os.stat(out_dir / name).st_mtime_ns == mtime, name
    assert listing(out_dir) == listing(reference)
    for path in converted:
        name = os.path.basename(vdask.output_name(path, out_dir))
        assert (out_dir / name).read_bytes() == (reference / name).read_bytes()
    appended = table_path.read_bytes()[len(table_before):].splitlines()
    assert table_path.read_bytes().startswith(table_before)
    assert len(appended) == len(redone)


def test_a_worker_killed_mid_batch_loses_nothing(collection, client, tmp_path):
    inputs = collection[0]
    out_dir = tmp_path / "out"
    pids = client.run(os.getpid)
    victim = sorted(pids.values())[0]
    seen = []

    def kill_after_some(result):
        seen.append(result)
        if len(seen) == 150:
            os.kill(victim, signal.SIGKILL)

    results = vdask.convert_many(inputs, out_dir, client, chunk_size=8, progress=kill_after_some)

    assert len(seen) == len(inputs)
    client.wait_for_workers(2)
    assert victim not in client.run(os.getpid).values()
    assert_same_as_command_line(results, collection, out_dir)
    assert not [name for name in os.listdir(out_dir) if ".part" in name]


def fail_on_poisoned_file(dask_worker=None):
    """Run on each worker: the converter raises for files named poison*."""
    original = vdask._convert

    def converting(sources, *args, **kwargs):
        if any(os.path.basename(s).startswith("poison") for s in sources):
            raise RuntimeError("poisoned")
        return original(sources, *args, **kwargs)

    vdask._convert = converting
    vdask._original_convert = original


def heal(dask_worker=None):
    vdask._convert = vdask._original_convert


def test_a_task_that_keeps_failing_loses_only_its_file(collection, client, tmp_path):
    inputs = collection[0][:20]
    poison = tmp_path / "poison.pbm"
    shutil.copy(collection[0][0], poison)
    batch = inputs[:10] + [str(poison)] + inputs[10:]
    client.run(fail_on_poisoned_file)
    try:
        results = vdask.convert_many(batch, tmp_path / "out", client, chunk_size=21, retries=1)
    finally:
        client.run(heal)
    lost = [r for r in results if r.status == "lost"]
    assert [r.input for r in lost] == [str(poison)]
    assert "RuntimeError: poisoned" in lost[0].reason
    assert all(r.status in ("converted", "failed") for r in results if r.input != str(poison))
    # A lost file is not recorded: the next run tries it again.
    again = vdask.convert_many(batch, tmp_path / "out", client)
    assert [r.input for r in again if r.status != "skipped"] == [str(poison)]


ODD_NAMES = ["a.b.c.pcx", "name.", ".hidden", "noext", "x.tar.gz", "sp ace.pcx"]


@pytest.mark.parametrize("options", [{}, {"to": "tiff"}, {"to": "macbin"}, {"to": "gem"}, {"all_pages": True}])
def test_output_names_are_the_command_lines(collection, tmp_path, options):
    source = next(p for p in collection[0] if p.endswith(".pcx") and p not in collection[1])
    inputs = []
    for name in ODD_NAMES:
        shutil.copy(source, tmp_path / name)
        inputs.append(str(tmp_path / name))
    out_dir = tmp_path / "out"
    result = veldra.convert(inputs, str(out_dir), from_="pcx", **options)
    assert result.status == 0, result.message
    to = options.get("to", "png")
    expected = sorted(os.path.basename(vdask.output_name(p, out_dir, to, options.get("all_pages", False)))
                      for p in inputs)
    assert sorted(os.listdir(out_dir)) == expected


@pytest.mark.parametrize("paths, options, message", [
    (["a/x.mac", "b/x.pcx"], {}, "would both be written to"),
    (["x.mac"], {"dither": "sideways"}, "unknown dither"),
    (["x.mac"], {"to": "jpeg"}, "no writer for the format 'jpeg'"),
    (["x.mac"], {"info": True}, "only reports"),
])
def test_usage_errors_raise_before_anything_runs(tmp_path, paths, options, message):
    with pytest.raises(veldra.UsageError, match=message):
        vdask.convert_many([str(tmp_path / p) for p in paths], tmp_path / "out", "tcp://127.0.0.1:1", **options)
    assert not (tmp_path / "out").exists()
