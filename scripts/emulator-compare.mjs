// node scripts/emulator-compare.mjs WORK_DIR
//
// Compares the emulator's screenshots of converted pictures with the
// converter's result pictures, both mapped to C64 colour numbers through the
// pepto palette (the emulator runs with its pepto-pal palette, whose colours
// are exactly those of pepto). WORK_DIR/cases lists one case per line:
//   FILE HOW RESULT CHECKED_FROM_X
//   FILE HOW RESULT CHECKED_FROM_X mui FRAME
// with HOW the way FILE was started (sys or run, not used here) and the
// result picture RESULT_result.bmp beside the screenshots.
// A .nuf (or .prg) case has the screenshots FILE_400.png and FILE_437.png
// (two frames some way apart); it passes when frame 400 shows the result
// picture in columns CHECKED_FROM_X..319 and frame 437 is the same as frame
// 400 (a still image).
// A .mui case has the screenshots of three consecutive frames, FILE_FRAME,
// FILE_FRAME+1 and FILE_FRAME+2 (.png); it passes when every pixel of
// columns CHECKED_FROM_X..319, averaged over the first two frames per
// channel in the pepto palette (integer halves), is the result picture's
// pixel, and the third frame is the same as the first (the two frames
// alternate, without drift or tearing).
// Exit status 0 when every case passes, 1 otherwise.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodeBmp } from './bmp.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { decodePng } = await import(path.join(here, '../tools/c64shot/lib/png.mjs'));
const { colourIndex, PALETTES } = await import(path.join(here, '../tools/c64shot/lib/palette.mjs'));
const pepto = PALETTES['pepto-pal'].map((h) => [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)));

// The displayer shows picture line y on raster line 48 + y and keeps the
// upper and lower border open, so the picture starts three lines above the
// usual display window: in the full 384 x 272 frame (raster line = frame
// line + 16) it covers x 32..351, y 32..231.
const left = 32;
const top = 32;

function screenColours(file) {
  const img = decodePng(fs.readFileSync(file));
  const out = new Int32Array(320 * 200);
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const i = ((top + y) * img.width + left + x) * 3;  // RGB, 3 bytes a pixel
      out[y * 320 + x] = colourIndex([img.data[i], img.data[i + 1], img.data[i + 2]], 'pepto-pal');
    }
  }
  return out;
}

// kolvane's result BMP: 320 x 200, as RGB triples from the top row down.
function resultPixels(file) {
  const { width, height, rgb } = decodeBmp(fs.readFileSync(file));
  if (width !== 320 || height !== 200) throw new Error(`${file}: not 320 x 200`);
  const out = [];
  for (let i = 0; i < rgb.length; i += 3) out.push([rgb[i], rgb[i + 1], rgb[i + 2]]);
  return out;
}

const resultColours = (file) => Int32Array.from(resultPixels(file), (rgb) => colourIndex(rgb, 'pepto-pal'));

// The colour the eye sees for two frame colours: the per-channel average.
const mix = (a, b) => [0, 1, 2].map((i) => (pepto[a][i] + pepto[b][i]) >> 1).join(',');

const work = process.argv[2];
if (!work) {
  console.error('usage: node scripts/emulator-compare.mjs WORK_DIR');
  process.exit(2);
}
const cases = fs.readFileSync(path.join(work, 'cases'), 'utf8').trim().split('\n').map((l) => l.split(' '));

// Checks one case; returns [passed, report].
function check(name, result, checkedFrom, kind, frame) {
  const base = path.join(work, name);
  const resultFile = path.join(work, `${result}_result.bmp`);
  let shows, alternate, later;
  if (kind === 'mui') {
    const want = resultPixels(resultFile).map((rgb) => rgb.join(','));
    const f = Number(frame);
    const [one, two, three] = [f, f + 1, f + 2].map((n) => screenColours(`${base}_${n}.png`));
    shows = (i) => one[i] >= 0 && two[i] >= 0 && mix(one[i], two[i]) === want[i];
    alternate = (i) => `frames ${one[i]} ${two[i]}, result ${want[i]}`;
    later = (i) => one[i] === three[i];
  } else {
    const want = resultColours(resultFile);
    const first = screenColours(`${base}_400.png`);
    const after = screenColours(`${base}_437.png`);
    shows = (i) => first[i] === want[i];
    alternate = (i) => `screen ${first[i]}, result ${want[i]}`;
    later = (i) => first[i] === after[i];
  }
  let checked = 0;
  let left24 = 0;
  let unstable = 0;
  let firstBad = '';
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const i = y * 320 + x;
      if (!later(i)) ++unstable;
      if (shows(i)) continue;
      if (x >= checkedFrom) {
        if (!checked++) firstBad = ` (first at x ${x} y ${y}: ${alternate(i)})`;
      } else if (x < 24) {
        ++left24;
      }
    }
  }
  const extra = checkedFrom > 0 ? `, x 0..${checkedFrom - 1} not checked: ${left24} differ` : '';
  const between = kind === 'mui' ? `frames ${frame} and ${Number(frame) + 2}` : 'frames 400 and 437';
  return [checked === 0 && unstable === 0,
    `${name}: x ${checkedFrom}..319 ${checked} pixels differ${firstBad}, ${unstable} pixels change between ${between}${extra}`];
}

let failed = 0;
for (const [name, , result, fromX, kind, frame] of cases) {
  const [ok, report] = check(name, result, Number(fromX), kind, frame);
  if (!ok) ++failed;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${report}`);
}
console.log(`${cases.length - failed} of ${cases.length} pictures shown as their result pictures`);
process.exit(failed ? 1 : 0);
