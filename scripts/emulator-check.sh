#!/bin/sh
# Shows every picture of examples/pictures on an emulated C64 and checks that
# the screen is the converter's result picture.
#
#   scripts/emulator-check.sh [BUILD_DIR]      (default: build)
#
# Each picture is converted twice, as it is and with --flibug, into
# BUILD_DIR/emulator-check, each time with its self-starting .prg; a few
# photos twice more with --dither. Each .nuf runs in a cycle-exact emulation of a PAL C64 (VICE x64sc, through
# tools/c64shot: it loads the file and starts it with SYS 12288), and so does
# each .prg, started with a plain RUN (it unpacks the picture first);
# screenshots of frames 400 and 437 are taken. A file passes when frame 400
# shows the result BMP exactly (colour numbers through the pepto palette) in
# all of x 0..319, and frame 437 equals frame 400. A synthetic file of random data with every
# kind of switch (tests/tools/synthetic_nuf) is checked the same way against
# the display model's picture of it.
#
# The emulator tool is copied to BUILD_DIR/c64shot and set up there once
# (Debian: chromium and p7zip-full by apt-get, which needs root, and the
# pinned npm packages by npm ci). Exit status: 0 all pass, 1 a picture
# failed, 77 the emulator could not be set up (the check is skipped).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
kolvane="$build/kolvane"
shot="$build/c64shot"
work="$build/emulator-check"

if [ ! -x "$kolvane" ]; then
  echo "emulator-check: $kolvane not built" >&2
  exit 1
fi

if ! "$root/scripts/c64shot-setup.sh" "$build"; then
  echo "emulator-check: skipped" >&2
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
# One case a line: the file shown, how it is started (sys: loaded and
# started with SYS 12288; run: a program started with RUN), the result
# picture's name and the first column checked.
: >"$work/cases"
for picture in "$root"/examples/pictures/*.bmp; do
  name="$(basename "$picture" .bmp)"
  "$kolvane" "$picture" -o "$work/$name" --prg --no-truncate --shutup
  "$kolvane" "$picture" -o "$work/${name}_flibug" --flibug --prg --no-truncate --shutup
  echo "$name sys $name 0" >>"$work/cases"
  echo "${name}_flibug sys ${name}_flibug 0" >>"$work/cases"
  echo "$name.prg run $name 0" >>"$work/cases"
  echo "${name}_flibug.prg run ${name}_flibug 0" >>"$work/cases"
done

# With --dither the pixels come from another rendering: a few photos, as
# they are and with --flibug.
for name in cat_320x200 mountain_meadow_320x200 fig_bowl_160x100; do
  picture="$root/examples/pictures/$name.bmp"
  "$kolvane" "$picture" -o "$work/${name}_dither" --dither --no-truncate --shutup
  "$kolvane" "$picture" -o "$work/${name}_dither_flibug" --dither --flibug --no-truncate --shutup
  echo "${name}_dither sys ${name}_dither 0" >>"$work/cases"
  echo "${name}_dither_flibug sys ${name}_dither_flibug 0" >>"$work/cases"
done

# A file of random picture data that uses every kind of switch, against the
# picture the display model expects, over all 320 columns.
if [ -x "$build/tests/synthetic_nuf" ]; then
  "$build/tests/synthetic_nuf" "$work/synthetic"
  echo "synthetic sys synthetic 0" >>"$work/cases"
fi

# Screenshots, in a few emulators side by side; each c64shot call starts one
# browser and a fresh C64 for every file it is given.
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 4 ] && jobs=4
for frame in 400 437; do
  pids=""
  i=0
  while [ "$i" -lt "$jobs" ]; do
    for start in sys run; do
      set --
      n=0
      while read -r file how result checked; do
        if [ "$how" = "$start" ] && [ $((n % jobs)) -eq "$i" ]; then
          set -- "$@" "$work/$file" "$work/${file}_$frame.png"
        fi
        n=$((n + 1))
      done <"$work/cases"
      [ "$start" = sys ] && set -- "$@" --sys 12288
      case "${1:-}" in --sys | "") continue ;; esac
      "$shot/c64shot" "$@" --frames "$frame" --palette pepto-pal >"$work/shots_${frame}_${i}_$start.log" 2>&1 &
      pids="$pids $!"
    done
    i=$((i + 1))
  done
  for pid in $pids; do
    if ! wait "$pid"; then
      cat "$work"/shots_"$frame"_*.log >&2
      echo "emulator-check: the emulator failed" >&2
      exit 1
    fi
  done
done

node "$root/scripts/emulator-compare.mjs" "$work"
