// node scripts/gallery.mjs WORK_DIR OUT_DIR "VARIANT..." PHOTO...
//
// For each photo: OUT_DIR/PHOTO_source.png from examples/pictures/PHOTO.bmp,
// and OUT_DIR/PHOTO_VARIANT.png from the screenshots WORK_DIR/PHOTO_VARIANT_400.png
// and _401.png, averaged pixel by pixel and cut to the picture (the
// displayers show picture line 0 on raster line 48, so the picture covers
// x 32..351, y 32..231 of the 384 x 272 frame). Pictures with at most 256
// colours are written with a palette, which keeps them small.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { decodeBmp } from './bmp.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { decodePng, crop } = await import(path.join(here, '../tools/c64shot/lib/png.mjs'));


const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function crc32(buf) {
  let c = ~0;
  for (const b of buf) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

// RGB with the Paeth filter on every row, which suits photos.
function encodePhoto(img) {
  const stride = img.width * 3;
  const raw = Buffer.alloc((stride + 1) * img.height);
  const at = (x, y) => (x < 0 || y < 0 ? 0 : img.data[y * stride + x]);
  for (let y = 0; y < img.height; ++y) {
    raw[y * (stride + 1)] = 4;
    for (let x = 0; x < stride; ++x) {
      const a = at(x - 3, y), b = at(x, y - 1), c = at(x - 3, y - 1);
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      raw[y * (stride + 1) + 1 + x] = (at(x, y) - predicted) & 255;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;  // RGB
  return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
                        chunk('IEND', Buffer.alloc(0))]);
}

// An 8-bit palette PNG, or RGB when the picture has more than 256 colours.
function encodeSmall(img) {
  const index = new Map();
  const pixels = img.width * img.height;
  const indices = Buffer.alloc(pixels);
  for (let i = 0; i < pixels; ++i) {
    const key = img.data.readUIntBE(3 * i, 3);
    if (!index.has(key)) {
      if (index.size === 256) return encodePhoto(img);
      index.set(key, index.size);
    }
    indices[i] = index.get(key);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 3;  // palette
  const palette = Buffer.alloc(3 * index.size);
  for (const [key, i] of index) palette.writeUIntBE(key, 3 * i, 3);
  const raw = Buffer.alloc((img.width + 1) * img.height);
  for (let y = 0; y < img.height; ++y) indices.copy(raw, y * (img.width + 1) + 1, y * img.width, (y + 1) * img.width);
  return Buffer.concat([signature, chunk('IHDR', ihdr), chunk('PLTE', palette),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

function readBmp(file) {
  const { width, height, rgb } = decodeBmp(fs.readFileSync(file));
  return { width, height, data: rgb };
}

const [work, out, variantList, ...photos] = process.argv.slice(2);
const variants = variantList.split(' ').filter((v) => v);
for (const photo of photos) {
  const source = readBmp(path.join(here, '../examples/pictures', `${photo}.bmp`));
  fs.writeFileSync(path.join(out, `${photo}_source.png`), encodePhoto(source));
  for (const variant of variants) {
    const [a, b] = [400, 401].map((f) => crop(decodePng(fs.readFileSync(path.join(work, `${photo}_${variant}_${f}.png`))), 32, 32, 320, 200));
    const mean = Buffer.alloc(a.data.length);
    for (let i = 0; i < mean.length; ++i) mean[i] = (a.data[i] + b.data[i] + 1) >> 1;
    fs.writeFileSync(path.join(out, `${photo}_${variant}.png`), encodeSmall({ width: 320, height: 200, data: mean }));
  }
}
console.log(`gallery: ${photos.length * (variants.length + 1)} pictures in ${out}`);
