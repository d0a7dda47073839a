#!/usr/bin/env python3
"""Sizes and unpack times of the self-starting .prg files.

Converts every bundled picture (examples/pictures) with --prg in each
variant and prints a table: the picture, the variant, gzip -9 of the
.nuf/.mui file, the .prg's size, their ratio (below 1: the .prg is the
smaller), and the time the .prg takes to unpack, counted in the tests'
6502 interpreter (bench/prg_unpack) in PAL C64 seconds.

  bench/prg_size.py [--build build] [--variants default,dither,...]
                    [--pictures cat_320x200,...] [--jobs 4]

Exit status 1 if a .prg is not smaller than gzip -9 or takes over 3 s.
"""
import argparse
import concurrent.futures
import gzip
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VARIANTS = {
    "default": [],
    "dither": ["--dither"],
    "flibug_dither": ["--flibug", "--dither"],
    "muifli": ["--otype", "muifli"],
    "muifli_dither": ["--otype", "muifli", "--dither"],
}
PAL_CYCLES_PER_SECOND = 985248


def convert(binary, unpack, picture, variant, workdir):
    out = os.path.join(workdir, picture + "-" + variant)
    os.makedirs(out)
    suffix = ".mui" if "muifli" in variant else ".nuf"
    target = os.path.join(out, "p" + suffix)
    source = os.path.join(ROOT, "examples", "pictures", picture + ".bmp")
    subprocess.run([binary, source, "-o", target, "--prg", "--shutup"] + VARIANTS[variant],
                   check=True, stdout=subprocess.DEVNULL)
    with open(target, "rb") as f:
        image = f.read()
    prg = os.path.join(out, "p.prg")
    cycles = int(subprocess.run([unpack, prg], check=True, capture_output=True, text=True).stdout.split()[-1])
    # mtime=0 and no name: the bare gzip -9 stream of the file's bytes
    return len(gzip.compress(image, compresslevel=9, mtime=0)), os.path.getsize(prg), cycles


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--variants", default=",".join(VARIANTS))
    parser.add_argument("--pictures", default="")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    binary = os.path.join(args.build, "kolvane")
    unpack = os.path.join(args.build, "bench", "prg_unpack")
    pictures = [p for p in args.pictures.split(",") if p] or sorted(
        f[:-4] for f in os.listdir(os.path.join(ROOT, "examples", "pictures")) if f.endswith(".bmp"))
    cases = [(p, v) for p in pictures for v in args.variants.split(",")]
    with tempfile.TemporaryDirectory() as workdir, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda c: convert(binary, unpack, c[0], c[1], workdir), cases))
    print("| picture | variant | gzip -9 | .prg | ratio | unpack |")
    print("|---|---|---|---|---|---|")
    failed = 0
    for (picture, variant), (gz, prg, cycles) in zip(cases, results):
        seconds = cycles / PAL_CYCLES_PER_SECOND
        mark = "" if prg < gz and seconds <= 3 else " **"
        failed += bool(mark)
        print(f"| {picture} | {variant} | {gz} | {prg} | {prg / gz:.3f}{mark} | {seconds:.2f} s |")
    print(f"\n{len(cases) - failed} of {len(cases)} smaller than gzip -9 and unpacked within 3 s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
