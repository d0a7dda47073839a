// node scripts/emulator-compare.mjs WORK_DIR
//
// Compares the emulator's screenshots of converted pictures with the
// converter's result pictures, both mapped to C64 colour numbers through the
// pepto palette (the emulator runs with its pepto-pal palette, whose colours
// are exactly those of pepto). WORK_DIR/cases lists one case per line:
//   FILE HOW RESULT CHECKED_FROM_X
// with FILE's screenshots FILE_400.png and FILE_437.png (two frames some way
// apart), HOW the way it was started (sys or run, not used here) and the
// result picture RESULT_result.bmp beside it. A case passes when the
// screenshot of frame 400 shows the result picture in columns
// CHECKED_FROM_X..319 and frame 437 is the same as frame 400 (a still
// image). Exit status 0 when every case passes, 1 otherwise.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { decodePng } = await import(path.join(here, '../tools/c64shot/lib/png.mjs'));
const { colourIndex } = await import(path.join(here, '../tools/c64shot/lib/palette.mjs'));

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

// kolvane's result BMP: 320 x 200, 24 bits, bottom-up.
function resultColours(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10);
  const width = b.readInt32LE(18);
  const height = b.readInt32LE(22);
  if (width !== 320 || Math.abs(height) !== 200) throw new Error(`${file}: not 320 x 200`);
  const stride = (width * 3 + 3) & ~3;
  const out = new Int32Array(320 * 200);
  for (let y = 0; y < 200; ++y) {
    const row = offset + (height > 0 ? 199 - y : y) * stride;
    for (let x = 0; x < 320; ++x) {
      const p = row + 3 * x;
      out[y * 320 + x] = colourIndex([b[p + 2], b[p + 1], b[p]], 'pepto-pal');
    }
  }
  return out;
}

const work = process.argv[2];
if (!work) {
  console.error('usage: node scripts/emulator-compare.mjs WORK_DIR');
  process.exit(2);
}
const cases = fs.readFileSync(path.join(work, 'cases'), 'utf8').trim().split('\n').map((l) => l.split(' '));
let failed = 0;
for (const [name, , result, fromX] of cases) {
  const base = path.join(work, name);
  const checkedFrom = Number(fromX);
  const want = resultColours(path.join(work, `${result}_result.bmp`));
  const first = screenColours(`${base}_400.png`);
  const later = screenColours(`${base}_437.png`);
  let checked = 0;
  let left24 = 0;
  let unstable = 0;
  let firstBad = '';
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const i = y * 320 + x;
      if (first[i] !== later[i]) ++unstable;
      if (first[i] === want[i]) continue;
      if (x >= checkedFrom) {
        if (!checked++) firstBad = ` (first at x ${x} y ${y}: screen ${first[i]}, result ${want[i]})`;
      } else if (x < 24) {
        ++left24;
      }
    }
  }
  const ok = checked === 0 && unstable === 0;
  if (!ok) ++failed;
  const extra = checkedFrom > 0 ? `, x 0..${checkedFrom - 1} not checked: ${left24} differ` : '';
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: x ${checkedFrom}..319 ${checked} pixels differ${firstBad}, ` +
              `${unstable} pixels change between frames 400 and 437${extra}`);
}
console.log(`${cases.length - failed} of ${cases.length} pictures shown as their result pictures`);
process.exit(failed ? 1 : 0);
