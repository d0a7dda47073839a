#!/usr/bin/env python3
"""Compares two kolvane builds on every picture and option set: standard
output (the calc.time line aside), standard error, the exit status and the
bytes of every file a conversion leaves behind must be the same.

    bench/compare_builds.py [-j JOBS] OLD_KOLVANE NEW_KOLVANE [PICTURE_DIR...]

Picture folders default to examples/pictures; JOBS cases run at once
(default 4). Besides the BMP pictures it
converts two IFLI files and a DRL file of fixed pseudo-random bytes, and a
few command lines that end in a fatal error or the usage text. Prints one
line per difference and a summary; exits 1 when anything differs.
"""
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

OPTION_SETS = [
    [],
    ["--flibug", "--multipass"],
    ["--flibug"],
    ["--dither"],
    ["-p"],
    ["-p", "--solid", "--min", "0.2", "--max", "0.9"],
    ["--otype", "bmp"],
    ["--otype", "bmp", "--dest-palette", "deekay", "--src-palette", "deekay"],
    ["--block-sprite-col", "0", "--no-truncate"],
    ["--shutup"],
    ["--otype", "muifli"],
    ["--otype", "muifli", "--anything-goes", "-d", "--bugcol", "3"],
]

# Imports: (file name, --itype, extra options).
# Slow option sets, for the smallest picture only.
SMALL_PICTURE = "orange_flower_101x77.bmp"
SMALL_SETS = [
    ["--otype", "muifli", "-b"],
]

IMPORT_SETS = [
    ("gun.ifli", "ifli", []),
    ("gun.ifli", "ifli", ["--imode", "blended", "-p"]),
    ("fun.ifli", "ifli", ["--imode", "rastered"]),
    ("pic.drl", "drl", []),
    ("pic.drl", "drl", ["--imode", "blended", "--otype", "bmp"]),
    ("short.drl", "drl", []),
]

# Command lines on their own (no picture): usage, option errors.
ERROR_SETS = [
    [],
    ["--shutup"],
    ["a.bmp", "b.bmp"],
    ["x.bmp", "--otype", "BMP"],
    ["x.bmp", "--bugcol", "16"],
    ["x.bmp", "--block-sprite-col"],
    ["x.bmp", "--dest-palette", "vice"],
    ["missing.bmp"],
    ["x.bmp", "-o"],
]


def make_imports(folder):
    rng = random.Random(14)
    with open(os.path.join(folder, "gun.ifli"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(33794)))
    # Funpaint: its signature in the header, unpacked.
    header = bytearray(rng.randrange(256) for _ in range(18))
    header[0:14] = bytes([0xF0, 0x3F]) + b"FUNPAINT (MT"
    header[16] = 0  # not packed
    with open(os.path.join(folder, "fun.ifli"), "wb") as f:
        f.write(bytes(header) + bytes(rng.randrange(256) for _ in range(33792)))
    with open(os.path.join(folder, "pic.drl"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(2 + 18240)))
    with open(os.path.join(folder, "short.drl"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(1000)))


def run(binary, folder, args, env):
    """Runs one conversion in a fresh copy of folder; returns what it left."""
    with tempfile.TemporaryDirectory() as work:
        for name in os.listdir(folder):
            shutil.copy(os.path.join(folder, name), work)
        before = set(os.listdir(work))
        p = subprocess.run([binary] + args, cwd=work, capture_output=True, env=env, timeout=600)
        out = re.sub(rb"calc\.time: [0-9.]+s\n", b"calc.time: Ts\n", p.stdout)
        files = {}
        for name in sorted(os.listdir(work)):
            with open(os.path.join(work, name), "rb") as f:
                data = f.read()
            if name in before:
                with open(os.path.join(folder, name), "rb") as f:
                    if f.read() == data:
                        continue
            files[name] = data
        return out, p.stderr, p.returncode, files


def main():
    args = sys.argv[1:]
    jobs = 4
    if len(args) >= 2 and args[0] == "-j":
        jobs = int(args[1])
        args = args[2:]
    if len(args) < 2:
        print(__doc__)
        return 2
    old, new = os.path.abspath(args[0]), os.path.abspath(args[1])
    here = os.path.dirname(os.path.abspath(__file__))
    folders = args[2:] or [os.path.join(here, "..", "examples", "pictures")]
    env = dict(os.environ)
    cases = []
    with tempfile.TemporaryDirectory() as scratch:
        for i, folder in enumerate(folders):
            for name in sorted(os.listdir(folder)):
                if not name.endswith(".bmp"):
                    continue
                one = os.path.join(scratch, "p%d_%s" % (i, name))
                os.mkdir(one)
                shutil.copy(os.path.join(folder, name), one)
                for options in OPTION_SETS + (SMALL_SETS if name == SMALL_PICTURE else []):
                    cases.append((one, [name] + options))
        imports = os.path.join(scratch, "imports")
        os.mkdir(imports)
        make_imports(imports)
        for name, itype, options in IMPORT_SETS:
            cases.append((imports, [name, "--itype", itype] + options))
        empty = os.path.join(scratch, "empty")
        os.mkdir(empty)
        for args in ERROR_SETS:
            cases.append((empty, args))

        def both(case):
            folder, args = case
            return args, run(old, folder, args, env), run(new, folder, args, env)

        differences = 0
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(both, cases))
        for args, a, b in results:
            what = " ".join(args) or "(no argument)"
            for label, x, y in (("stdout", a[0], b[0]), ("stderr", a[1], b[1]), ("status", a[2], b[2])):
                if x != y:
                    differences += 1
                    print("DIFFERENT %s: %s" % (label, what))
            if a[3].keys() != b[3].keys():
                differences += 1
                print("DIFFERENT files %s vs %s: %s" % (sorted(a[3]), sorted(b[3]), what))
            for name in sorted(a[3].keys() & b[3].keys()):
                if a[3][name] != b[3][name]:
                    differences += 1
                    print("DIFFERENT bytes of %r: %s" % (name, what))
        print("%d cases, %d differences" % (len(cases), differences))
        return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
