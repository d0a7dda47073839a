// The page's conversion worker. Every job (a conversion, or the building of
// a self-starting program from a converted file) runs in a fresh instance of
// the converter (compiled once), as every command-line run is a fresh process:
// its in-memory file system starts empty and a fatal error, which ends the
// run through exit, leaves nothing behind. The converter's standard output
// comes back line by line; its progress lines go to the page as they come.
'use strict';
importScripts('kolvane.js');

const compiled = WebAssembly.compileStreaming(fetch('kolvane.wasm'));

// The file kinds of a conversion, by the names the converter gives them.
function kindOf(name) {
  if (name.endsWith('_result.bmp')) return 'result';
  if (name.endsWith('_errormap.bmp')) return 'errormap';
  if (name.endsWith('_flickermap.bmp')) return 'flickermap';
  if (name.endsWith('.prg')) return 'prg';
  return 'output';
}

// argv as C strings in the instance's memory.
function putArguments(m, args) {
  const pointers = args.map((a) => {
    const size = m.lengthBytesUTF8(a) + 1;
    const p = m._malloc(size);
    m.stringToUTF8(a, p, size);
    return p;
  });
  const argv = m._malloc(4 * (pointers.length + 1));
  pointers.forEach((p, i) => m.HEAPU32[(argv >> 2) + i] = p);
  m.HEAPU32[(argv >> 2) + pointers.length] = 0;
  return argv;
}

// A fresh instance whose standard output goes to `print`.
async function instance(print, stderr) {
  const module = await compiled;
  return createKolvane({
    print, printErr: (text) => stderr.push(text),
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(module, imports).then((i) => done(i, module));
      return {};
    },
  });
}

// Runs one entry of the converter; a fatal error's exit becomes its status.
function exitStatus(run) {
  try {
    run();
    return 0;
  } catch (e) {
    if (!e || e.name !== 'ExitStatus') throw e;
    return e.status;
  }
}

async function convert(job) {
  const stdout = [];
  const stderr = [];
  let lastProgress = 0;
  const print = (text) => {
    const line = text.replace(/\x1b\[A/g, '');
    stdout.push(line);
    const now = performance.now();
    if (line.includes('Pr0ncessing') && now - lastProgress > 40) {
      lastProgress = now;
      postMessage({ type: 'progress', id: job.id, line });
    }
  };
  const m = await instance(print, stderr);
  m.FS.mkdir('/out');
  m.FS.chdir('/out');
  const argv = putArguments(m, ['kolvane', ...job.args]);
  const pixels = m._malloc(job.rgba.byteLength);
  m.HEAPU8.set(new Uint8Array(job.rgba), pixels);
  const start = performance.now();
  const status = exitStatus(() => m._kolvane_convert_pixels(job.args.length + 1, argv, pixels, job.width, job.height));
  const milliseconds = performance.now() - start;
  const files = [];
  if (status === 0) {
    for (const name of m.FS.readdir('/out')) {
      if (name === '.' || name === '..') continue;
      files.push({ name, kind: kindOf(name), bytes: m.FS.readFile('/out/' + name) });
    }
  }
  return { type: status === 0 ? 'done' : 'failed', id: job.id, status, stdout, stderr, files, milliseconds };
}

// The self-starting program of a converted .nuf or .mui file.
async function program(job) {
  const stderr = [];
  const m = await instance(() => {}, stderr);
  const file = m._malloc(job.file.byteLength);
  m.HEAPU8.set(new Uint8Array(job.file), file);
  const size = m._malloc(4);
  let bytes = 0;
  const status = exitStatus(() => { bytes = m._kolvane_picture_program(file, job.file.byteLength, size); });
  const files = status === 0 ? [{ name: job.name, kind: 'prg', bytes: m.HEAPU8.slice(bytes, bytes + m.HEAPU32[size >> 2]) }] : [];
  return { type: status === 0 ? 'done' : 'failed', id: job.id, status, stdout: [], stderr, files, milliseconds: 0 };
}

onmessage = (event) => {
  const job = event.data;
  (job.type === 'program' ? program(job) : convert(job)).then(
    (result) => postMessage(result, result.files.map((f) => f.bytes.buffer)),
    (error) => postMessage({ type: 'failed', id: job.id, status: -1, stdout: [], stderr: [String(error && error.stack || error)], files: [], milliseconds: 0 }));
};
