#!/usr/bin/env python3
"""Times whole kolvane conversions against a baseline build.

For every picture and option set, both binaries convert the picture
--runs times; the table shows the median wall time of each, the ratio
baseline / candidate, and whether every output byte (the .nuf, the result
and error-map BMPs, the flicker map of a .mui, the .prg of the --prg
cases, standard output without the calc.time line) is the same. Each run
writes new output files; with --replace it writes over the last run's,
which adds the file system's cost of freeing their blocks.

  bench/bench.py --baseline REV_OR_BINARY [--candidate build/kolvane]
                 [--runs 5] [--cases default,flibug,multipass,dither,flibug-dither,
                            muifli,muifli-b,muifli-ag,muifli-dither,prg,dither-prg,
                            flibug-dither-prg,muifli-dither-prg]
                 [--pictures cat_320x200,coffee_320x200] [--threads N]
                 [--baseline-threads N] [--replace]

A git revision as baseline is built in a temporary worktree first. What a
second core brings: --baseline build/kolvane --baseline-threads 1 --threads 2.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASES = {
    "default": [],
    "flibug": ["--flibug"],
    "multipass": ["--flibug", "--multipass"],
    "dither": ["--dither"],
    "flibug-dither": ["--flibug", "--dither"],
    "muifli": ["--otype", "muifli"],
    "muifli-d": ["--otype", "muifli", "-d"],
    "muifli-dither": ["--otype", "muifli", "--dither"],
    "muifli-dither-d": ["--otype", "muifli", "--dither", "-d"],
    "muifli-b": ["--otype", "muifli", "-b"],
    "muifli-ag": ["--otype", "muifli", "--anything-goes"],
    "muifli-b-ag": ["--otype", "muifli", "-b", "--anything-goes"],
    "muifli-b-2sprite": ["--otype", "muifli", "-b", "--2sprite"],
    "prg": ["--prg"],
    "dither-prg": ["--dither", "--prg"],
    "flibug-dither-prg": ["--flibug", "--dither", "--prg"],
    "muifli-dither-prg": ["--otype", "muifli", "--dither", "--prg"],
}
PHOTOS = ["astronaut_320x200", "cat_320x200", "coffee_320x200",
          "mountain_meadow_320x200", "paint_brushes_320x200"]


def build_revision(rev, workdir):
    tree = os.path.join(workdir, "baseline-src")
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "--detach", "-f", tree, rev],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    build = os.path.join(workdir, "baseline-build")
    subprocess.run(["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2), "--target", "kolvane"],
                   check=True, stdout=subprocess.DEVNULL)
    return tree, os.path.join(build, "kolvane")


def convert(binary, picture, options, outdir, env, replace=False):
    os.makedirs(outdir, exist_ok=True)
    mui = "muifli" in options
    out = os.path.join(outdir, "pic.mui" if mui else "pic.nuf")
    names = ("pic.mui", "pic_result.bmp", "pic_errormap.bmp", "pic_flickermap.bmp") if mui else \
        ("pic.nuf", "pic_result.bmp", "pic_errormap.bmp")
    if "--prg" in options:
        names += ("pic.prg",)
    if not replace:
        # Every run writes new files: replacing the last run's files adds
        # what the file system takes to free their blocks (on some, half a
        # millisecond a file), the same for both builds but for their first
        # runs, which then would not count like the others.
        for name in names:
            if os.path.exists(os.path.join(outdir, name)):
                os.unlink(os.path.join(outdir, name))
    start = time.perf_counter()
    run = subprocess.run([binary, picture, "-o", out] + options,
                         capture_output=True, env=env)
    elapsed = time.perf_counter() - start
    if run.returncode != 0:
        sys.exit("%s failed on %s: %s" % (binary, picture, run.stderr.decode(errors="replace")))
    stdout = b"".join(l for l in run.stdout.splitlines(True) if not l.startswith(b"calc.time"))
    stdout = stdout.replace(outdir.encode(), b"")
    outputs = [stdout]
    for name in names:
        with open(os.path.join(outdir, name), "rb") as f:
            outputs.append(f.read())
    return elapsed, outputs


# The displayer's code and tables in a .nuf; they do not depend on the
# picture, so a baseline from before a displayer change still shows whether
# the conversion itself is the same.
DISPLAYER_REGIONS = [(0x3000, 0x31F5), (0x3300, 0x33D6), (0x3FC0, 0x3FF0)]


# The two displayer parts of a .mui file.
MUI_DISPLAYER_REGIONS = [(0x3000, 0x3300), (0xB000, 0xB300)]


def without_displayer(c64_file):
    data = bytearray(c64_file)
    # .mui files load at $2100, .nuf files at $2000.
    base, regions = (0x2100, MUI_DISPLAYER_REGIONS) if data[1] == 0x21 else (0x2000, DISPLAYER_REGIONS)
    for start, end in regions:
        data[start - base + 2:end - base + 2] = bytes(end - start)
    return bytes(data)


def compare(base_out, cand_out):
    if base_out == cand_out:
        return "identical"
    if base_out[0] == cand_out[0] and base_out[2:] == cand_out[2:] and \
            without_displayer(base_out[1]) == without_displayer(cand_out[1]):
        return "identical but the displayer"
    return "DIFFERENT"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--baseline", required=True)
    ap.add_argument("--candidate", default=os.path.join(ROOT, "build", "kolvane"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--baseline-runs", type=int, default=0,
                    help="runs of the baseline (default: --runs)")
    ap.add_argument("--cases", default="default,flibug,multipass")
    ap.add_argument("--pictures", default=",".join(PHOTOS))
    ap.add_argument("--threads", default=None, help="KOLVANE_THREADS for the candidate")
    ap.add_argument("--baseline-threads", default=None, help="KOLVANE_THREADS for the baseline")
    ap.add_argument("--replace", action="store_true",
                    help="each run writes over the last run's files instead of new ones")
    args = ap.parse_args()

    workdir = tempfile.mkdtemp(prefix="kolvane-bench-")
    tree = None
    try:
        baseline = args.baseline
        if not os.path.isfile(baseline):
            tree, baseline = build_revision(baseline, workdir)
        env = dict(os.environ)
        cand_env = dict(env)
        if args.baseline_threads:
            env["KOLVANE_THREADS"] = args.baseline_threads
        if args.threads:
            cand_env["KOLVANE_THREADS"] = args.threads
        base_runs = args.baseline_runs or args.runs
        print("%-26s %-10s %12s %12s %9s  %s" % ("picture", "case", "baseline s", "candidate s", "ratio", "output"))
        ratios = {}
        for case in args.cases.split(","):
            for name in args.pictures.split(","):
                picture = os.path.join(ROOT, "examples", "pictures", name + ".bmp")
                opts = CASES[case]
                base_times, cand_times = [], []
                # Interleaved, so that a slower spell of a shared machine
                # falls on both alike.
                for run in range(max(base_runs, args.runs)):
                    if run < base_runs:
                        t, base_out = convert(baseline, picture, opts, os.path.join(workdir, "b"), env, args.replace)
                        base_times.append(t)
                    if run < args.runs:
                        t, cand_out = convert(args.candidate, picture, opts, os.path.join(workdir, "c"), cand_env, args.replace)
                        cand_times.append(t)
                b, c = statistics.median(base_times), statistics.median(cand_times)
                ratios.setdefault(case, []).append(b / c)
                print("%-26s %-10s %12.4f %12.4f %8.1fx  %s" % (
                    name, case, b, c, b / c, compare(base_out, cand_out)))
                sys.stdout.flush()
        for case, r in ratios.items():
            print("median ratio %-10s %.1fx" % (case, statistics.median(r)))
    finally:
        if tree:
            subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", tree],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
