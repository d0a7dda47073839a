// Serves the web page on 127.0.0.1: the page's own files from web/, the
// converter (kolvane.js, kolvane.wasm) from its WebAssembly build, the C64
// emulator core from the unpacked npm package and the program-file helper
// of tools/c64shot. Nothing else is served, and the page fetches nothing
// from anywhere else.
//
//   node web/serve.mjs CONVERTER_DIR C64SHOT_DIR [PORT]     (PORT 0: any free one)
//
// C64SHOT_DIR is a copy of tools/c64shot that its setup.sh has set up; the
// emulator core is the one it unpacked.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm' };

export function routes(converterDir, coreDir) {
  const r = {
    '/kolvane.js': path.join(converterDir, 'kolvane.js'),
    '/kolvane.wasm': path.join(converterDir, 'kolvane.wasm'),
    '/core/vice_x64sc_libretro.js': path.join(coreDir, 'vice_x64sc_libretro.js'),
    '/core/vice_x64sc_libretro.wasm': path.join(coreDir, 'vice_x64sc_libretro.wasm'),
    '/lib/prg.mjs': path.join(here, '..', 'tools', 'c64shot', 'lib', 'prg.mjs'),
  };
  for (const f of fs.readdirSync(path.join(here, 'site'))) r['/' + f] = path.join(here, 'site', f);
  r['/'] = r['/index.html'];
  return r;
}

// The directory of the unpacked emulator core of a set-up c64shot.
export async function coreDirectory(c64shotDir) {
  const { ensureCore } = await import(pathToFileURL(path.join(path.resolve(c64shotDir), 'c64shot.mjs')).href);
  return ensureCore();
}

export async function serve(converterDir, c64shotDir, port = 0) {
  const table = routes(converterDir, await coreDirectory(c64shotDir));
  const server = http.createServer((req, res) => {
    const file = table[new URL(req.url, 'http://127.0.0.1').pathname];
    if (!file || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found\n');
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        res.writeHead(500, { 'content-type': 'text/plain' });
        res.end(`${error.message}\n`);
        return;
      }
      res.writeHead(200, {
        'content-type': types[path.extname(file)] || 'application/octet-stream',
        'cache-control': 'no-store',
        // Cross-origin isolation: the page may use shared memory, and
        // nothing from another origin can be embedded in it.
        'cross-origin-opener-policy': 'same-origin',
        'cross-origin-embedder-policy': 'require-corp',
        'content-security-policy': "default-src 'self' blob: data:; script-src 'self' 'wasm-unsafe-eval' blob:; style-src 'self' 'unsafe-inline'",
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [converterDir, c64shotDir, port = '8064'] = process.argv.slice(2);
  if (!converterDir || !c64shotDir) {
    console.error('usage: node web/serve.mjs CONVERTER_DIR C64SHOT_DIR [PORT]');
    process.exit(2);
  }
  const server = await serve(converterDir, c64shotDir, Number(port));
  console.log(`kolvane in the browser: http://127.0.0.1:${server.address().port}/  (Ctrl-C ends it)`);
}
