#!/bin/sh
# Shows every picture of examples/pictures on an emulated C64 and checks that
# the screen is the converter's result picture.
#
#   scripts/emulator-check.sh [BUILD_DIR]      (default: build)
#
# Each picture is converted to .nuf twice, as it is and with --flibug, into
# BUILD_DIR/emulator-check, each time with its self-starting .prg (a few
# photos twice more with --dither), and to .mui twice, with --otype muifli
# alone and with one of -d, -b and --bugcol in turn. Each .nuf runs in a
# cycle-exact emulation of a PAL C64 (VICE x64sc, through
# tools/c64shot: it loads the file and starts it with SYS 12288), and so does
# each .prg, started with a plain RUN (it unpacks the picture first);
# screenshots of frames 400 and 437 are taken. A file passes when frame 400
# shows the result BMP exactly (colour numbers through the pepto palette) in
# all of x 0..319, and frame 437 equals frame 400. A synthetic file of random data with every
# kind of switch (tests/tools/synthetic_nuf) is checked the same way against
# the display model's picture of it.
#
# Each .mui (and synthetic ones from tests/tools/synthetic_mui with 0 to 7
# re-arm slots per frame) is started with SYS 12288 too, and screenshots of
# the frames MUI_FRAME, + 1 and + 2 are taken: it passes when the first two,
# averaged per pixel and channel in the pepto palette, are its result BMP in
# all of x 0..319, and the third equals the first.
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
# picture's name and the first column checked; for a .mui also "mui" and
# the first of its three frames.
: >"$work/cases"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 4 ] && jobs=4

# The conversions run a few at a time.
running=0
convert() {
  "$kolvane" "$@" --no-truncate --shutup &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
}
mui_frame=250
mui_prg_frame=400
n=0
for picture in "$root"/examples/pictures/*.bmp; do
  name="$(basename "$picture" .bmp)"
  convert "$picture" -o "$work/$name" --prg
  convert "$picture" -o "$work/${name}_flibug" --flibug --prg
  echo "$name sys $name 0" >>"$work/cases"
  echo "${name}_flibug sys ${name}_flibug 0" >>"$work/cases"
  echo "$name.prg run $name 0" >>"$work/cases"
  echo "${name}_flibug.prg run ${name}_flibug 0" >>"$work/cases"
  case $((n % 3)) in
    0) variant=-d ;;
    1) variant=-b ;;
    *) variant="--bugcol $((n % 15 + 1))" ;;
  esac
  for variant in "" "$variant"; do
    mui="${name}_mui$(echo "$variant" | tr -d ' -' | sed 's/^./_&/')"
    # shellcheck disable=SC2086
    convert "$picture" -o "$work/$mui" --otype muifli $variant --prg
    echo "$mui sys $mui 0 mui $mui_frame" >>"$work/cases"
    # The program needs up to 3 s to unpack: shot later.
    [ -z "$variant" ] && echo "$mui.prg run $mui 0 mui $mui_prg_frame" >>"$work/cases"
  done
  n=$((n + 1))
done
wait
while read -r file how result rest; do
  if [ ! -f "$work/$file" ] || [ ! -f "$work/${result}_result.bmp" ]; then
    echo "emulator-check: the conversion to $file failed" >&2
    exit 1
  fi
done <"$work/cases"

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

# Random data for both frames of a .mui, with every number of re-arm slots
# somewhere (none in one frame and all seven in the other, and a few), over
# all 320 columns.
if [ -x "$build/tests/synthetic_mui" ]; then
  for slots in "7 0" "0 7" "3 5"; do
    mui="synthetic_mui_$(echo "$slots" | tr ' ' '_')"
    # shellcheck disable=SC2086
    "$build/tests/synthetic_mui" "$work/$mui" $slots
    echo "$mui sys $mui 0 mui $mui_frame" >>"$work/cases"
  done
fi

# Screenshots, in a few emulators side by side; each c64shot call starts one
# browser and a fresh C64 for every file it is given. A .nuf or .prg is shot
# in two runs (frames 400 and 437), a .mui in one (three consecutive frames:
# c64shot writes FILE_FRAME.png, FILE_FRAME+1.png, FILE_FRAME+2.png).
for pass in nuf:400 nuf:437 mui:$mui_frame mui:$mui_prg_frame; do
  kind="${pass%%:*}"
  frame="${pass#*:}"
  shots=1
  [ "$kind" = mui ] && shots=3
  pids=""
  i=0
  while [ "$i" -lt "$jobs" ]; do
    for start in sys run; do
      set --
      n=0
      while read -r file how result checked case_kind case_frame; do
        [ "${case_kind:-nuf}" = "$kind" ] || continue
        [ "$kind" = mui ] && [ "$case_frame" != "$frame" ] && continue
        out="$work/${file}_$frame.png"
        [ "$shots" -gt 1 ] && out="$work/$file.png"
        if [ "$how" = "$start" ] && [ $((n % jobs)) -eq "$i" ]; then
          set -- "$@" "$work/$file" "$out"
        fi
        n=$((n + 1))
      done <"$work/cases"
      [ "$start" = sys ] && set -- "$@" --sys 12288
      case "${1:-}" in --sys | "") continue ;; esac
      "$shot/c64shot" "$@" --frames "$frame" --shots "$shots" --palette pepto-pal \
        >"$work/shots_${kind}_${frame}_${i}_$start.log" 2>&1 &
      pids="$pids $!"
    done
    i=$((i + 1))
  done
  for pid in $pids; do
    if ! wait "$pid"; then
      cat "$work"/shots_"$kind"_"$frame"_*.log >&2
      echo "emulator-check: the emulator failed" >&2
      exit 1
    fi
  done
done

node "$root/scripts/emulator-compare.mjs" "$work"
