#!/usr/bin/python3
"""Files per second per core: veldra.dask.convert_many on a LocalCluster
against veldra-convert -j N over the same collection.

    PYTHONPATH=build/python nice bench/python/dask_throughput.py \
        --convert build/veldra-convert [--files 1000] [--workers 2]

The collection is a mix of what an archive holds: clip art and icons,
screen pages (MacPaint, DEGAS-sized, CGA/EGA screens) and fax pages, in
every format the converter writes and GIF through netpbm, one file in twenty
damaged. Each run writes PNG into a fresh folder. Besides the wall time it
gives the CPU seconds spent (the converter's children, the workers, the
scheduler, the client), which say more than the wall time on a machine
shared with other work.
"""

import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

FORMATS = [
    ("mac", ["--to", "mac"]), ("macbin", ["--to", "macbin"]), ("pcx", ["--to", "pcx"]), ("gem", ["--to", "gem"]),
    ("msp", ["--to", "msp"]), ("tifg4", ["--to", "tiff", "--compression", "g4"]),
    ("tifpb", ["--to", "tiff", "--compression", "packbits"]), ("vlz", ["--to", "vlz"]),
    ("bsave", ["--to", "bsave"]), ("pbm", ["--to", "pbm"]), ("png", ["--to", "png"]), ("gif", None),
]


def picture(rng):
    kind = rng.random()
    if kind < 0.5:  # clip art, icons
        width, height, noise = rng.randint(16, 320), rng.randint(16, 240), 0.3
    elif kind < 0.85:  # screen pages
        width, height = rng.choice([(576, 720), (640, 400), (640, 200), (720, 348)])
        noise = 0.2
    else:  # fax pages, mostly white with runs
        width, height, noise = 1728, rng.randint(1100, 2200), 0.03
    row_bytes = (width + 7) // 8
    rows = []
    for _ in range(height):
        roll = rng.random()
        if roll < noise:
            rows.append(rng.randbytes(row_bytes))
        elif roll < 0.6:
            rows.append(bytes(row_bytes))
        else:
            runs = bytearray(row_bytes)
            for _ in range(rng.randint(1, 6)):
                start = rng.randrange(row_bytes)
                runs[start:start + rng.randint(1, 40)] = b"\xff" * len(runs[start:start + 40])
            rows.append(bytes(runs[:row_bytes]))
    return b"P4\n%d %d\n" % (width, height) + b"".join(rows)


def make_collection(root, count, convert, seed=24):
    rng = random.Random(seed)
    inputs = os.path.join(root, "in")
    os.makedirs(inputs)
    per_format = {name: [] for name, _ in FORMATS}
    for i in range(count):
        name, _ = FORMATS[i % len(FORMATS)]
        folder = os.path.join(root, "base-" + name)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "%s%05d.pbm" % (name, i))
        with open(path, "wb") as out:
            out.write(picture(rng))
        per_format[name].append(path)
    for name, args in FORMATS:
        if args is None:
            for path in per_format[name]:
                stem = os.path.splitext(os.path.basename(path))[0]
                with open(path, "rb") as source, open(os.path.join(inputs, stem + ".gif"), "wb") as out:
                    subprocess.run(["pamtogif"], stdin=source, stdout=out, stderr=subprocess.DEVNULL, check=True)
        elif per_format[name]:
            # --crop: a fax page is cut to what a MacPaint or screen file holds.
            subprocess.run([convert, "-q", "--crop", *per_format[name], *args, "-o", inputs + "/"], check=True)
    files = sorted(os.path.join(inputs, f) for f in os.listdir(inputs))
    for path in rng.sample(files, len(files) // 20):
        with open(path, "r+b") as damaged:
            damaged.truncate(os.path.getsize(path) * rng.randint(20, 60) // 100)
    return files


def cpu(usage):
    return usage.ru_utime + usage.ru_stime


def line(label, files, wall, cpu_seconds, cores):
    print("%-40s %6.1f s wall %7.1f files/s %6.1f files/s/core   %6.1f CPU s %7.1f files/CPU s"
          % (label, wall, files / wall, files / wall / cores, cpu_seconds, files / cpu_seconds))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--convert", default="veldra-convert")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--keep", action="store_true", help="keep the collection and outputs")
    arguments = parser.parse_args()

    import distributed
    from veldra.dask import convert_many

    root = tempfile.mkdtemp(prefix="veldra-dask-bench-")
    try:
        files = make_collection(root, arguments.files, arguments.convert)
        size = sum(os.path.getsize(f) for f in files)
        print("%d files, %.1f MB, on %d cores, load average %.1f" % (len(files), size / 1e6, os.cpu_count(),
                                                                   os.getloadavg()[0]))
        for jobs in (1, arguments.workers):
            before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
            subprocess.run([arguments.convert, "-q", "-j", str(jobs), *files, "-o", os.path.join(root, "cli%d/" % jobs)],
                           stderr=subprocess.DEVNULL)
            wall = time.perf_counter() - start
            line("veldra-convert -j %d" % jobs, len(files), wall,
                 cpu(resource.getrusage(resource.RUSAGE_CHILDREN)) - cpu(before), jobs)
        outputs = [os.path.join(root, "cli1", n) for n in os.listdir(os.path.join(root, "cli1"))]
        print("mean input %.1f KB, mean output (PNG) %.1f KB" % (size / len(files) / 1e3,
              sum(os.path.getsize(f) for f in outputs) / len(outputs) / 1e3))

        start = time.perf_counter()
        cluster = distributed.LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        client = distributed.Client(cluster)
        print("LocalCluster of %d worker processes started in %.1f s" % (arguments.workers, time.perf_counter() - start))

        # A LocalCluster's scheduler runs in the client's process: its CPU
        # time is counted once.
        scheduler_apart = client.run_on_scheduler(os.getpid) != os.getpid()

        def usage():
            return (sum(client.run(lambda: cpu(resource.getrusage(resource.RUSAGE_SELF))).values()),
                    client.run_on_scheduler(lambda: cpu(resource.getrusage(resource.RUSAGE_SELF)))
                    if scheduler_apart else 0.0,
                    cpu(resource.getrusage(resource.RUSAGE_SELF)))

        for label, chunk in (("convert_many, chunks by default", None), ("convert_many, chunk_size=1", 1)):
            out = os.path.join(root, "dask-%s" % chunk)
            workers0, scheduler0, client0 = usage()
            start = time.perf_counter()
            results = convert_many(files, out, client, chunk_size=chunk)
            wall = time.perf_counter() - start
            workers1, scheduler1, client1 = usage()
            # convert_many's own choice: about four tasks a worker thread.
            files_a_task = chunk or max(1, min(1000, -(-len(files) // (4 * arguments.workers))))
            tasks = -(-len(files) // files_a_task)
            spent = (workers1 - workers0) + (scheduler1 - scheduler0) + (client1 - client0)
            line("%s (%d tasks)" % (label, tasks), len(files), wall, spent, arguments.workers)
            print("    CPU s: workers %.2f (%.2f ms a file), scheduler%s %.2f (%.2f ms a task)%s; %d failed"
                  % (workers1 - workers0, 1000 * (workers1 - workers0) / len(files),
                     "" if scheduler_apart else " and client", scheduler1 - scheduler0 + client1 - client0,
                     1000 * (scheduler1 - scheduler0 + client1 - client0) / tasks,
                     ", of which the client %.2f" % (client1 - client0) if scheduler_apart else "",
                     sum(r.status == "failed" for r in results)))
            same = all(open(os.path.join(out, n), "rb").read() == open(os.path.join(root, "cli1", n), "rb").read()
                       for n in os.listdir(os.path.join(root, "cli1")))
            print("    outputs identical to veldra-convert -j 1: %s" % same)
        client.close()
        cluster.close()
    finally:
        if arguments.keep:
            print("kept", root)
        else:
            shutil.rmtree(root)


if __name__ == "__main__":
    main()
