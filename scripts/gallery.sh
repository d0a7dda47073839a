#!/bin/sh
# The README's gallery: for three bundled photos, the source next to what an
# emulated C64 shows of the default conversion, of --dither, of --flibug
# --dither and of MUIFLI with --dither.
#
#   scripts/gallery.sh [BUILD_DIR]      (default: build)
#
# Every conversion is written with --prg and its program autostarted with
# RUN in the cycle-exact emulator (tools/c64shot, set up in BUILD_DIR like
# the emulator check); frames 400 and 401 are averaged, which is what the
# eye sees of MUIFLI's two alternating frames (a NUFLI picture shows the same
# in both), cut to the picture's 320 x 200 pixels and written to
# docs/gallery/ as small PNGs, beside the sources. GALLERY_VARIANTS picks
# the columns to make again.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
kolvane="$build/kolvane"
shot="$build/c64shot/c64shot"
work="$build/gallery"
out="$root/docs/gallery"
photos="cat_320x200 astronaut_320x200 mountain_meadow_320x200"
# The variants shot, a subset of: default dither flibug_dither muifli_dither.
variants="${GALLERY_VARIANTS:-default dither flibug_dither muifli_dither}"

[ -x "$kolvane" ] || { echo "gallery: $kolvane not built" >&2; exit 1; }
"$root/scripts/c64shot-setup.sh" "$build"

rm -rf "$work"
mkdir -p "$work" "$out"
set --
for photo in $photos; do
  in="$root/examples/pictures/$photo.bmp"
  for variant in $variants; do
    case "$variant" in
      default) options="" ;;
      dither) options="--dither" ;;
      flibug_dither) options="--flibug --dither" ;;
      muifli_dither) options="--otype muifli --dither" ;;
      *) echo "gallery: unknown variant $variant" >&2; exit 2 ;;
    esac
    # shellcheck disable=SC2086
    "$kolvane" "$in" -o "$work/${photo}_$variant.c64" $options --prg --no-truncate --shutup
    set -- "$@" "$work/${photo}_$variant.prg"
  done
done
for frame in 400 401; do
  args=""
  for prg in "$@"; do args="$args $prg ${prg%.prg}_$frame.png"; done
  # shellcheck disable=SC2086
  "$shot" $args --frames "$frame" --palette pepto-pal >"$work/shots_$frame.log" 2>&1 ||
    { cat "$work/shots_$frame.log" >&2; exit 1; }
done
node "$root/scripts/gallery.mjs" "$work" "$out" "$variants" $photos
