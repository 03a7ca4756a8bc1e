"""Batch conversion on a Dask cluster.

    from veldra.dask import convert_many
    results = convert_many(paths, "out")                       # a LocalCluster
    results = convert_many(paths, "out", "tcp://host:8786")     # a scheduler
    results = convert_many(paths, "out", client, to="tiff", compression="g4")

Every input is converted by the converter's own code on some worker, with
the bytes and the messages of `veldra-convert -o out_dir`: the output of
`old.mac` is `out_dir/old.png` (or the extension of `to=`). Each output is
written under a temporary name in out_dir and renamed when complete.

The run is idempotent: out_dir keeps a result table, `veldra-results.jsonl`,
one JSON record a line, appended by the client (never by the workers). An
input is done when its output exists under its final name or its refusal is
recorded there; a second run converts only the inputs with neither. A
record names the input and its output, not the other options: after
changing crop or dither, say, convert into a fresh folder.

A worker that dies mid-batch loses nothing: the scheduler runs its tasks
again elsewhere, a task that raises is retried (`retries`), and a chunk
that still fails is split so that each of its files is tried on its own.
Every input ends converted, refused with the converter's reason, or, when
even its own task cannot be run, reported "lost" (and tried again by the
next run).

The workers must see the inputs and out_dir at the same paths as the
client (one machine, or shared storage mounted at one place on all), and
must import this package (`cmake --install`, or PYTHONPATH).
"""

import json as _json
import math as _math
import os as _os
import re as _re
import time as _time
from collections import namedtuple as _namedtuple

from . import UsageError, _veldra
from . import convert as _convert

__all__ = ["Result", "convert_many", "output_name", "TABLE_NAME"]

TABLE_NAME = "veldra-results.jsonl"

Result = _namedtuple("Result", "input status reason output seconds")
Result.__doc__ = """One input's outcome in convert_many.

input    the path as given
status   "converted"; "failed" (the converter refused it, or read it only in
         part: reason says why, as the command line does); "skipped" (done
         by an earlier run: its output exists or its refusal is recorded);
         "lost" (its task could not be run: the worker died each time)
reason   the converter's reason (None when converted)
output   the output file when it exists (an incomplete picture is written as
         far as it goes), else None
seconds  the time its conversion took on the worker (0 when skipped)
"""

# Options that make the command line report instead of convert, and those
# that mean nothing here (each worker converts one file at a time; the
# cluster is the parallelism).
_REPORT_OPTIONS = ("info", "identify", "check")
_DROPPED_OPTIONS = ("jobs", "j", "quiet", "q")
_CHUNK_MOST = 1000
_TEMPORARY_SUFFIX = _re.compile(r"[0-9]+-[0-9]+")


def output_name(path, out_dir, to="png", all_pages=False):
    """The file `veldra-convert ... -o out_dir` writes for the input path
    (with all_pages, the name of its first page)."""
    extension = _veldra.output_extension(str(to))
    if extension is None:
        raise UsageError("no writer for the format '%s'; to takes: %s"
                         % (to, ", ".join(_veldra.output_format_names())))
    # The command line's own naming rules, not a copy of them.
    output = _veldra.output_in_folder(_os.fsdecode(_os.fspath(path)), _os.fsdecode(_os.fspath(out_dir)), extension)
    return _veldra.page_output(output, 1) if all_pages else output


def _checked_options(options):
    """The converter's options for each file; a usage error raises here, on
    the client, before anything is sent to a worker."""
    for key in _REPORT_OPTIONS:
        if options.get(key):
            raise UsageError("convert_many converts; %s=True only reports (use veldra.convert)" % key)
    options = {k: v for k, v in options.items() if k not in _DROPPED_OPTIONS}
    # The command line checks its options before it looks for inputs: with
    # none, a good set of options ends at "no input files".
    try:
        _convert([], None, **options)
    except UsageError as error:
        if "no input files" not in error.message:
            raise
    output_name("x", ".", options.get("to") or "png")
    return options


def _convert_chunk(items, out_dir, options):
    """Runs on a worker: converts (index, path, output) items one by one and
    gives (index, status, reason, output, seconds) for each."""
    done = []
    for index, path, output in items:
        start = _time.perf_counter()
        result = _convert([path], out_dir + _os.sep, **options)
        seconds = _time.perf_counter() - start
        if result.status == 0:
            done.append((index, "converted", None, output, seconds))
        else:
            written = output if _os.path.exists(output) else None
            # The reason as the command line gives it; its whole message
            # should it name no input.
            reason = result.failures().get(path, result.message)
            done.append((index, "failed", reason, written, seconds))
    return done


def _read_table(out_dir):
    """The last record of each (input, target) in out_dir's result table:
    input the absolute path, target the output's name in out_dir. A line cut
    short (a client killed while appending) is ignored."""
    records = {}
    try:
        with open(_os.path.join(out_dir, TABLE_NAME), "rb") as table:
            for line in table:
                try:
                    record = _json.loads(line)
                    records[(record["input"], record["target"])] = record
                except (ValueError, KeyError, TypeError):
                    continue
    except FileNotFoundError:
        pass
    return records


class _Table:
    """The client's end of the result table: each batch of records is one
    write() to a file opened for appending, so lines from one run never
    interleave and a reader sees whole lines."""

    def __init__(self, out_dir):
        self.m_fd = _os.open(_os.path.join(out_dir, TABLE_NAME), _os.O_WRONLY | _os.O_APPEND | _os.O_CREAT, 0o644)

    def append(self, records):
        data = b"".join(_json.dumps(r, ensure_ascii=False).encode("utf-8") + b"\n" for r in records)
        while data:
            written = _os.write(self.m_fd, data)
            data = data[written:]

    def close(self):
        _os.close(self.m_fd)


def _client_for(client):
    """(client, what to close afterwards): a Client as given, a Client on a
    scheduler address, or a LocalCluster of one single-threaded worker
    process per core."""
    import distributed

    if client is None:
        cluster = distributed.LocalCluster(n_workers=_os.cpu_count() or 1, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        own = distributed.Client(cluster)
        return own, [own, cluster]
    if isinstance(client, str):
        own = distributed.Client(client)
        return own, [own]
    return client, []


def convert_many(paths, out_dir, client=None, *, chunk_size=None, retries=2, progress=None, **options):
    """Converts every file of paths into out_dir on a Dask cluster.

    paths       the input files (any iterable of paths)
    out_dir     the output folder (made when missing); it keeps the result
                table veldra-results.jsonl
    client      a distributed.Client, a scheduler address ("tcp://host:8786"),
                or None: a LocalCluster on this machine for this call
    chunk_size  files a task (None: about four tasks a worker thread, at
                most 1000 files each)
    retries     how often a task that raises is run again
    progress    called with each Result as it arrives (on the client)
    options     the converter's options, as veldra.convert takes them:
                to="tiff", compression="g4", crop=True, colour=True, ...

    Returns a list of Result(input, status, reason, output, seconds), one an
    input, in the order of paths. Two inputs that would be written under one
    name raise UsageError before anything is converted, as on the command
    line.
    """
    options = _checked_options(options)
    to = options.get("to") or "png"
    all_pages = bool(options.get("all_pages"))
    out_dir = _os.path.abspath(_os.fsdecode(_os.fspath(out_dir)))
    inputs = [_os.fsdecode(_os.fspath(p)) for p in paths]
    absolute = [_os.path.abspath(p) for p in inputs]
    targets = [output_name(p, out_dir, to, all_pages) for p in absolute]
    written_by = {}
    for path, target in zip(inputs, targets):
        if target in written_by:
            raise UsageError("%s and %s would both be written to %s; convert them separately or rename one"
                             % (written_by[target], path, target))
        written_by[target] = path
    _os.makedirs(out_dir, exist_ok=True)

    results = [None] * len(inputs)

    def finish(index, status, reason, output, seconds):
        results[index] = Result(inputs[index], status, reason, output, seconds)
        if progress is not None:
            progress(results[index])

    # What an earlier run did. With all_pages a first page alone does not
    # say the last was written, so only the table does.
    # One listing of out_dir rather than a stat a file: on shared storage
    # each stat is a round trip to the server.
    recorded = _read_table(out_dir)
    present = set(_os.listdir(out_dir))
    todo = []
    for index, (path, target) in enumerate(zip(absolute, targets)):
        record = recorded.get((path, _os.path.basename(target)))
        exists = _os.path.basename(target) in present
        if record is not None and (record["status"] == "failed" or (all_pages and record["status"] == "converted")):
            finish(index, "skipped", record.get("reason"), target if exists else None, 0.0)
        elif exists and not all_pages:
            finish(index, "skipped", None, target, 0.0)
        else:
            todo.append((index, path, target))
    if not todo:
        return results

    client, to_close = _client_for(client)
    table = _Table(out_dir)
    try:
        import distributed

        threads = sum(client.nthreads().values()) or 1
        if chunk_size is None:
            # About four tasks a worker thread balance the load; past 1000
            # files (a second or two of work) a bigger task saves the
            # scheduler nothing that counts, and a chunk is what is redone
            # when its worker dies or what a killed client has not recorded.
            chunk_size = max(1, min(_CHUNK_MOST, _math.ceil(len(todo) / (4 * threads))))
        chunks = [todo[i:i + chunk_size] for i in range(0, len(todo), chunk_size)]

        def submit(chunk):
            future = client.submit(_convert_chunk, chunk, out_dir, options, retries=retries, pure=False)
            sent[future.key] = chunk
            return future

        sent = {}
        pending = distributed.as_completed([submit(c) for c in chunks], with_results=True, raise_errors=False)
        for future, value in pending:
            chunk = sent.pop(future.key)
            if future.status != "finished":
                if len(chunk) > 1:
                    # One file may be what kills its worker; the others
                    # should not share its fate.
                    for item in chunk:
                        pending.add(submit([item]))
                    continue
                index, path, target = chunk[0]
                try:
                    exception = future.exception()
                except Exception as cancelled:  # a cancelled task has no exception of its own
                    exception = cancelled
                reason = "its task could not be run: %s: %s" % (type(exception).__name__, exception)
                finish(index, "lost", reason, target if _os.path.exists(target) else None, 0.0)
                continue
            # Output names in the table are relative to out_dir, so the
            # folder keeps its record when it is moved or mounted elsewhere.
            table.append([{"input": absolute[index], "target": _os.path.basename(targets[index]), "status": status,
                           "reason": reason, "output": output and _os.path.basename(output),
                           "seconds": round(seconds, 6)}
                          for index, status, reason, output, seconds in value])
            for item in value:
                finish(*item)
    finally:
        table.close()
        for closing in to_close:
            closing.close()
    # A worker killed while writing leaves its temporary (OUTPUT.partPID-N)
    # beside the output; the file itself was written again by the task's
    # next run. One listing of out_dir finds them all.
    names = {_os.path.basename(target) for _, _, target in todo}
    for name in _os.listdir(out_dir):
        output, part, suffix = name.rpartition(".part")
        if part and output in names and _TEMPORARY_SUFFIX.fullmatch(suffix):
            try:
                _os.unlink(_os.path.join(out_dir, name))
            except OSError:
                pass
    return results
