"""Shared helpers of the module's tests: the command-line converter they
compare with and the fixtures. CTest sets VELDRA_CONVERT, VELDRA_FIXTURES
and PYTHONPATH (build/python); run by hand from the work tree:
    PYTHONPATH=build/python /usr/bin/python3 -m pytest tests/python
"""

import io
import os
import subprocess
import sys
from pathlib import Path

import numpy
from PIL import Image

ROOT = Path(__file__).resolve().parents[2]
CONVERT = os.environ.get("VELDRA_CONVERT", str(ROOT / "build" / "veldra-convert"))
FIXTURES = Path(os.environ.get("VELDRA_FIXTURES", str(ROOT / "tests" / "fixtures")))

sys.path.insert(0, str(Path(__file__).resolve().parent))


def run_cli(*args):
    """veldra-convert ARGS: (status, standard error without its last newline,
    standard output)."""
    done = subprocess.run([CONVERT, *map(str, args)], capture_output=True)
    return done.returncode, done.stderr.decode().rstrip("\n"), done.stdout.decode()


def pels_of_png(data):
    """A PNG the converter wrote as (mode, array, palette): bool for one
    bit, colour indexes for a palette PNG, H x W x 3 for RGB."""
    image = Image.open(io.BytesIO(data))
    image.load()
    if image.mode == "P":
        palette = image.getpalette()[: 3 * (1 + int(numpy.array(image).max(initial=0)))]
        return "P", numpy.array(image), palette
    return image.mode, numpy.array(image), None
