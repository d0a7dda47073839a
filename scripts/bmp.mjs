// The pixels of a 24-bit BMP as kolvane writes and bundles them: bottom-up
// or top-down, rows padded to four bytes. Returns R, G, B triples from the
// top row down.
export function decodeBmp(bytes) {
  const b = Buffer.from(bytes);
  const offset = b.readUInt32LE(10), width = b.readInt32LE(18), rawHeight = b.readInt32LE(22);
  const height = Math.abs(rawHeight), stride = (width * 3 + 3) & ~3;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const row = offset + (rawHeight > 0 ? height - 1 - y : y) * stride;
    for (let x = 0; x < width; ++x) {
      const p = row + 3 * x, q = 3 * (y * width + x);
      rgb[q] = b[p + 2];
      rgb[q + 1] = b[p + 1];
      rgb[q + 2] = b[p];
    }
  }
  return { width, height, rgb };
}
