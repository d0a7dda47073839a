#!/usr/bin/env python3
"""The error a viewer sees in NUFLI conversions of the bundled photos.

For every photo, kolvane converts it to NUFLI twice, with the plain quantiser
and with --dither, and bench/viewer_error (built with the project) compares
the result picture with the photo: mean CIE76 difference after a Gaussian blur
of sigma 0.8 pixels in linear light, over x >= 24 inside the photo. "quant" is
the dithered picture itself, before any C64 format limits it (--otype bmp
--dither), the target a NUFLI --dither result is held against ("d/q"). For a
comparison the npm package retropixels 0.8.1, installed locally in the scratch
folder on first use, converts the same photos to a hires bitmap and to hires
FLI with the pepto palette. "limit" is the palette's own limit: the mean
difference to the nearest colour any blend of the 16 pepto colours can show,
below which no conversion can go. A second table does the same for --flibug
over all 320 columns, and a third the MUIFLI conversions (default and
--dither) beside the NUFLI ones, over x >= 24 (MUIFLI's leftmost 24 pixels
are light grey and the bug colour only), with the same "quant" reference
(the dithered picture through all 81 mixes, which MUIFLI may show).

    bench/viewer_error.py [--build DIR] [--scratch DIR] [--no-retropixels]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHOTOS = [
    "astronaut_320x200.bmp",
    "cat_320x200.bmp",
    "coffee_320x200.bmp",
    "mountain_meadow_320x200.bmp",
    "paint_brushes_320x200.bmp",
    "fig_bowl_160x100.bmp",
    "orange_flower_101x77.bmp",
]
RETROPIXELS = "retropixels@0.8.1"


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def measure(tool, source, result, all_columns=False):
    return float(run([tool] + (["--all-columns"] if all_columns else []) + [source, result]).stdout)


def convert(kolvane, photo, folder, options):
    os.makedirs(folder, exist_ok=True)
    start = time.perf_counter()
    output = "pic.mui" if "muifli" in options else "pic.nuf"
    run([kolvane, photo, "-o", os.path.join(folder, output), "--shutup"] + options)
    return time.perf_counter() - start, os.path.join(folder, "pic_result.bmp")


def quantise(kolvane, photo, folder):
    """The --dither picture as BMP output, before NUFLI sees it."""
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, "quantised.bmp")
    run([kolvane, photo, "--otype", "bmp", "--dither", "-o", out, "--shutup"])
    return out


def install_retropixels(scratch):
    folder = os.path.join(scratch, "retropixels")
    program = os.path.join(folder, "node_modules", ".bin", "retropixels")
    if os.path.exists(program):
        return program
    if shutil.which("npm") is None:
        print("npm not found: no retropixels comparison", file=sys.stderr)
        return None
    os.makedirs(folder, exist_ok=True)
    try:
        run(["npm", "install", "--prefix", folder, "--no-audit", "--no-fund", "--no-save", RETROPIXELS])
    except subprocess.CalledProcessError as e:
        print("npm install failed: no retropixels comparison\n" + e.stderr, file=sys.stderr)
        return None
    return program if os.path.exists(program) else None


def retropixels_error(program, tool, photo, folder, mode):
    png = os.path.join(folder, "input.png")
    if not os.path.exists(png):
        run([tool, "--png", photo, png])
    out = os.path.join(folder, "retropixels_%s.png" % mode)
    try:
        run([program, "-m", mode, "-h", "-p", "pepto", "-f", "png", "--overwrite", "-o", out, png])
    except subprocess.CalledProcessError:
        return None
    return measure(tool, photo, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--scratch", default=None, help="work folder (default: BUILD/bench-scratch)")
    parser.add_argument("--no-retropixels", action="store_true")
    args = parser.parse_args()
    kolvane = os.path.join(args.build, "kolvane")
    tool = os.path.join(args.build, "bench", "viewer_error")
    for needed in (kolvane, tool):
        if not os.path.exists(needed):
            sys.exit("%s is missing: build the project first" % needed)
    scratch = args.scratch or os.path.join(args.build, "bench-scratch")
    os.makedirs(scratch, exist_ok=True)
    retro = None if args.no_retropixels else install_retropixels(scratch)

    def cell(v):
        return "%8.2f" % v if v is not None else "     n/a"

    header = "%-28s %8s %8s %8s %6s %8s %8s %8s %7s %7s" % (
        "photo", "default", "quant", "--dither", "d/q", "limit", "rp bmp", "rp fli", "t def", "t dith")
    print("viewer's error (mean CIE76 after blur sigma 0.8, x >= 24); lower is better")
    print(header)
    print("-" * len(header))
    quantised = {}
    nufli_errors = {}
    for name in PHOTOS:
        photo = os.path.join(ROOT, "examples", "pictures", name)
        folder = os.path.join(scratch, os.path.splitext(name)[0])
        t_plain, plain_result = convert(kolvane, photo, os.path.join(folder, "default"), [])
        t_dither, dither_result = convert(kolvane, photo, os.path.join(folder, "dither"), ["--dither"])
        quantised[name] = quantise(kolvane, photo, folder)
        plain = measure(tool, photo, plain_result)
        quant = measure(tool, photo, quantised[name])
        dither = measure(tool, photo, dither_result)
        limit = float(run([tool, "--limit", photo]).stdout)
        nufli_errors[name] = (plain, dither)
        rp_bmp = retropixels_error(retro, tool, photo, folder, "bitmap") if retro else None
        rp_fli = retropixels_error(retro, tool, photo, folder, "fli") if retro else None
        print("%-28s %s %s %s %6.2f %s %s %s %6.2fs %6.2fs" % (
            name, cell(plain), cell(quant), cell(dither), dither / quant, cell(limit), cell(rp_bmp), cell(rp_fli),
            t_plain, t_dither))

    print()
    print("with --flibug, over all 320 columns")
    header = "%-28s %8s %8s %8s %6s %7s %7s" % ("photo", "default", "quant", "--dither", "d/q", "t def", "t dith")
    print(header)
    print("-" * len(header))
    for name in PHOTOS:
        photo = os.path.join(ROOT, "examples", "pictures", name)
        folder = os.path.join(scratch, os.path.splitext(name)[0])
        t_plain, plain_result = convert(kolvane, photo, os.path.join(folder, "flibug"), ["--flibug"])
        t_dither, dither_result = convert(kolvane, photo, os.path.join(folder, "flibug_dither"),
                                          ["--flibug", "--dither"])
        plain = measure(tool, photo, plain_result, True)
        quant = measure(tool, photo, quantised[name], True)
        dither = measure(tool, photo, dither_result, True)
        print("%-28s %s %s %s %6.2f %6.2fs %6.2fs" % (
            name, cell(plain), cell(quant), cell(dither), dither / quant, t_plain, t_dither))

    print()
    print("MUIFLI (two frames, --otype muifli) beside NUFLI, x >= 24")
    header = "%-28s %8s %8s %8s %8s %8s %6s %7s %7s" % (
        "photo", "nufli", "n dith", "muifli", "quant", "m dith", "d/q", "t mui", "t m dit")
    print(header)
    print("-" * len(header))
    for name in PHOTOS:
        photo = os.path.join(ROOT, "examples", "pictures", name)
        folder = os.path.join(scratch, os.path.splitext(name)[0])
        t_plain, plain_result = convert(kolvane, photo, os.path.join(folder, "muifli"), ["--otype", "muifli"])
        t_dither, dither_result = convert(kolvane, photo, os.path.join(folder, "muifli_dither"),
                                          ["--otype", "muifli", "--dither"])
        quant = measure(tool, photo, quantised[name])
        dither = measure(tool, photo, dither_result)
        print("%-28s %s %s %s %s %s %6.2f %6.2fs %6.2fs" % (
            name, cell(nufli_errors[name][0]), cell(nufli_errors[name][1]), cell(measure(tool, photo, plain_result)),
            cell(quant), cell(dither), dither / quant, t_plain, t_dither))

    # The cost of the dither step alone: BMP output, where the quantiser is
    # nearly all of the work.
    photo = os.path.join(ROOT, "examples", "pictures", PHOTOS[0])
    out = os.path.join(scratch, "bmp_timing.bmp")
    for options in ([], ["--dither"], ["--dither", "--solid"]):
        start = time.perf_counter()
        for _ in range(5):
            run([kolvane, photo, "--otype", "bmp", "--shutup", "-o", out] + options)
        print("bmp output %-18s %.3fs per run" % (" ".join(options) or "(plain)", (time.perf_counter() - start) / 5))


if __name__ == "__main__":
    main()
