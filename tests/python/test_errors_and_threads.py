"""Errors are exceptions carrying the converter's message, damaged files are
incomplete pictures, and reading in threads gives what reading one after
another gives (the GIL is let go while a file is decoded)."""

import concurrent.futures
import faulthandler
import os
import threading

import numpy
import pytest

import veldra
from conftest import FIXTURES, run_cli

F = FIXTURES / "formats"


@pytest.mark.parametrize("source,expected", [
    (b"nothing VELDRA reads", "not a picture format VELDRA recognises"),
    (b"", "not a picture format VELDRA recognises"),
])
def test_what_is_no_picture_raises_read_error(source, expected):
    with pytest.raises(veldra.ReadError) as error:
        veldra.open(source)
    assert expected in str(error.value)
    assert isinstance(error.value, veldra.VeldraError)


@pytest.mark.parametrize("make", ["missing", "folder", "refused"])
def test_files_that_cannot_be_read_fail_as_on_the_command_line(make, tmp_path):
    path = {"missing": tmp_path / "missing.mac", "folder": tmp_path,
            "refused": FIXTURES / "malformed" / "pcx" / "zero_height.pcx"}[make]
    with pytest.raises(veldra.ReadError) as error:
        veldra.open(path)
    status, message, _ = run_cli(path, "-o", tmp_path / "out.png")
    assert status == 1 and message == "veldra-convert: " + str(error.value)
    assert error.value.reason and str(error.value).endswith(error.value.reason)


def damaged_files():
    return sorted(p for p in (FIXTURES / "malformed").rglob("*") if p.is_file() and p.suffix not in (".tsv", ".expected"))


def test_damaged_files_never_take_the_interpreter_down():
    incomplete = refused = 0
    for path in damaged_files():
        for colour in (False, True):
            try:
                picture = veldra.open(path, colour=colour)
            except veldra.ReadError:
                refused += 1
                continue
            pels = picture.to_numpy()
            assert pels.shape[:2] == (picture.height, picture.width)
            if not picture.complete:
                incomplete += 1
                assert picture.reason
    assert incomplete > 0 and refused > 0


def test_every_fixture_cut_short_is_incomplete_or_refused():
    cut_short = refused = 0
    for path in sorted(F.rglob("*")):
        if not path.is_file() or path.suffix in (".pbm", ".ppm", ".pgm", ".tsv", ".expected"):
            continue
        whole = path.read_bytes()
        for fraction in (3, 2):
            part = whole[: len(whole) * (fraction - 1) // fraction]
            try:
                picture = veldra.open(part, name=path.name)
            except veldra.ReadError as error:
                refused += 1
                assert error.reason
                continue
            assert picture.to_numpy().shape[:2] == (picture.height, picture.width)
            if not picture.complete:
                cut_short += 1
                assert picture.reason
    assert cut_short > 100 and refused > 0


def test_truncated_data_in_memory_is_an_incomplete_picture():
    whole = (F / "gem" / "pbmtogem.img").read_bytes()
    complete = veldra.open(whole)
    cut = veldra.open(whole[: len(whole) // 2])
    assert complete.complete and not cut.complete and cut.reason
    assert 0 < cut.height < complete.height
    assert numpy.array_equal(cut.to_numpy(), complete.to_numpy()[: cut.height])


def sample_paths():
    picked = [p for p in sorted(F.rglob("*")) if p.suffix in (".mac", ".img", ".tif", ".g3", ".pcx", ".iff", ".gif")]
    return picked * 3


def read_all(paths, workers):
    def one(path):
        try:
            picture = veldra.open(path)
            return picture.complete, picture.to_numpy()
        except veldra.ReadError as error:
            return str(error), None
    if workers == 1:
        return [one(p) for p in paths]
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(one, paths))


def test_reading_in_threads_gives_the_same_pictures():
    paths = sample_paths()
    alone = read_all(paths, 1)
    together = read_all(paths, 4)
    assert len(alone) == len(together) > 50
    for (state_a, pels_a), (state_b, pels_b) in zip(alone, together):
        assert state_a == state_b
        assert (pels_a is None and pels_b is None) or numpy.array_equal(pels_a, pels_b)


def test_converting_in_threads_gives_the_same_files(tmp_path):
    paths = [str(p) for p in sample_paths()[:40]]
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()

    def convert(folder, index_path):
        index, path = index_path
        return veldra.convert(path, str(tmp_path / folder / ("%03d.png" % index)))

    alone = [convert("a", item) for item in enumerate(paths)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda item: convert("b", item), enumerate(paths)))
    assert [r.status for r in alone] == [r.status for r in together]
    for name in sorted(p.name for p in (tmp_path / "a").iterdir()):
        assert (tmp_path / "a" / name).read_bytes() == (tmp_path / "b" / name).read_bytes()


@pytest.mark.parametrize("call", ["open", "convert"])
def test_the_lock_is_let_go_while_a_file_is_read(call, tmp_path):
    # The file is a named pipe: the reading thread waits in the converter
    # until this thread, running Python, writes the picture into it. Were
    # the lock held while the converter reads, this thread could not run and
    # the process would hang (ended by faulthandler).
    fifo = tmp_path / "picture.mac"
    os.mkfifo(fifo)
    data = (F / "macpaint" / "macbinary.mac").read_bytes()
    results = []

    def reader():
        if call == "open":
            results.append(veldra.open(fifo).to_numpy())
        else:
            results.append(veldra.convert(str(fifo), str(tmp_path / "out.png")))

    faulthandler.dump_traceback_later(60, exit=True)
    try:
        thread = threading.Thread(target=reader)
        thread.start()
        with open(fifo, "wb") as pipe:
            pipe.write(data)
        thread.join()
    finally:
        faulthandler.cancel_dump_traceback_later()
    if call == "open":
        assert numpy.array_equal(results[0], veldra.open(data).to_numpy())
    else:
        assert results[0].status == 0
        assert (tmp_path / "out.png").read_bytes() == veldra.open(data).encode("png")
