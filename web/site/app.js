// The page: decodes the dropped picture into pixels, hands them with the
// command line built from the controls to the converter in a worker, and
// shows and offers what the converter wrote.
'use strict';

const $ = (id) => document.getElementById(id);
const WIDTH = 320;
const HEIGHT = 200;

const page = {
  picture: null,   // { name, width, height, rgba, note }
  original: null,  // the picture as decoded, when it had to be cropped or scaled
  worker: null,
  job: 0,          // number of the running job, 0 when none runs
  jobs: 0,
  result: null,    // the last finished conversion
  urls: [],
};

// For tests: the command line of the conversion started last.
window.pageState = () => ({ running: page.running });

// Colour numbers for the two colour selects.
for (const [id, none] of [['block-sprite-col', true], ['bugcol', false]]) {
  const select = $(id);
  if (none) select.add(new Option('none', ''));
  for (let i = 0; i < 16; ++i) select.add(new Option(String(i), String(i)));
}

// The command line of the chosen options, as kolvane's own.
function commandLine() {
  const args = [page.picture ? page.picture.name : 'picture.png'];
  const otype = $('otype').value;
  if (otype !== 'nufli') args.push('--otype', otype);
  if ($('src-palette').value !== 'pepto') args.push('--src-palette', $('src-palette').value);
  if ($('dest-palette').value !== 'pepto') args.push('--dest-palette', $('dest-palette').value);
  if ($('dither').checked) args.push('--dither');
  if ($('solid').checked) args.push('--solid');
  if ($('prepare').checked) {
    args.push('-p');
    if (Number($('min').value) !== 0) args.push('--min', $('min').value);
    if (Number($('max').value) !== 1) args.push('--max', $('max').value);
  }
  if (otype === 'nufli') {
    if ($('flibug').checked) args.push('--flibug');
    if ($('multipass').checked) args.push('--multipass');
    if ($('block-sprite-col').value !== '') args.push('--block-sprite-col', $('block-sprite-col').value);
  }
  if (otype === 'muifli') {
    for (const [id, option] of [['two-ink', '--2ink'], ['two-paper', '--2paper'], ['two-sprite', '--2sprite'],
      ['bruteforce', '-b'], ['deflicker', '-d']]) if ($(id).checked) args.push(option);
    if ($('bugcol').value !== '0') args.push('--bugcol', $('bugcol').value);
  }
  return args;
}

// The value of an option in a command line built above (the last one wins).
function optionValue(args, option) {
  const at = args.lastIndexOf(option);
  return at > 0 ? args[at + 1] : null;
}

function quoted(a) { return /^[\w.,+\-\/]+$/.test(a) ? a : `'${a.replace(/'/g, "'\\''")}'`; }

function showOptions() {
  const otype = $('otype').value;
  $('nufli-options').disabled = otype !== 'nufli';
  $('muifli-options').disabled = otype !== 'muifli';
  $('min').disabled = $('max').disabled = !$('prepare').checked;
  $('command-line').textContent = 'kolvane ' + commandLine().map(quoted).join(' ');
}
document.querySelectorAll('#options input, #options select').forEach((e) => e.addEventListener('change', showOptions));
showOptions();

function say(text) { $('message').textContent = text; }
function fail(text) {
  $('error').textContent = text;
  $('error').hidden = !text;
}

// Zoom: one picture pixel is 1 or 2 device pixels, whatever the page's scale.
function zoom() { return Number(document.querySelector('input[name=zoom]:checked').value); }
function applyZoom() {
  for (const c of document.querySelectorAll('#views canvas')) {
    c.style.width = `${(c.width * zoom()) / devicePixelRatio}px`;
    c.style.height = `${(c.height * zoom()) / devicePixelRatio}px`;
  }
  const frame = document.querySelector('#c64-frame iframe');
  if (frame) frame.contentWindow.postMessage({ type: 'zoom', zoom: zoom() }, location.origin);
}
document.querySelectorAll('input[name=zoom]').forEach((e) => e.addEventListener('change', applyZoom));
matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', applyZoom);
applyZoom();

// ---- the picture ----------------------------------------------------------

async function decode(file) {
  // The file's own pixels: no colour management, alpha not premultiplied.
  const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  bitmap.close();
  return { width: canvas.width, height: canvas.height, rgba };
}

async function takeFile(file) {
  cancel(false);
  forgetResult();
  fail('');
  $('fit').hidden = true;
  page.original = null;
  let decoded;
  try {
    decoded = await decode(file);
  } catch (e) {
    page.picture = null;
    $('convert').disabled = true;
    $('picture-info').textContent = '';
    drawPixels($('source-view'), null);
    say('Nothing converted.');
    fail(`can't read picture file "${file.name}": it is no PNG, JPEG or BMP picture that the browser can decode.`);
    showOptions();
    return;
  }
  page.picture = { name: file.name, ...decoded, note: '' };
  $('convert').disabled = false;
  showOptions();
  convert();
}

function describePicture() {
  const p = page.picture;
  $('picture-info').textContent = p ? `${p.name}: ${p.width} × ${p.height} pixels${p.note}` : '';
}

// A picture larger than 320 x 200, made to fit on request only.
function fitPicture(how) {
  const source = page.original || page.picture;
  const from = new OffscreenCanvas(source.width, source.height);
  from.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(source.rgba), source.width, source.height), 0, 0);
  let width, height, draw;
  if (how === 'crop') {
    width = Math.min(WIDTH, source.width);
    height = Math.min(HEIGHT, source.height);
    const x = Math.floor((source.width - width) / 2), y = Math.floor((source.height - height) / 2);
    draw = (c) => c.drawImage(from, x, y, width, height, 0, 0, width, height);
  } else {
    const scale = Math.min(WIDTH / source.width, HEIGHT / source.height);
    width = Math.max(1, Math.min(WIDTH, Math.round(source.width * scale)));
    height = Math.max(1, Math.min(HEIGHT, Math.round(source.height * scale)));
    draw = (c) => { c.imageSmoothingQuality = 'high'; c.drawImage(from, 0, 0, width, height); };
  }
  const to = new OffscreenCanvas(width, height);
  const context = to.getContext('2d');
  draw(context);
  page.original = source;
  page.picture = { name: source.name, width, height, rgba: context.getImageData(0, 0, width, height).data,
    note: how === 'crop' ? `, cropped from ${source.width} × ${source.height} (the middle)`
      : `, scaled down from ${source.width} × ${source.height}` };
  $('fit').hidden = true;
  convert();
}
$('crop').addEventListener('click', () => fitPicture('crop'));
$('scale').addEventListener('click', () => fitPicture('scale'));

$('file').addEventListener('change', () => { if ($('file').files[0]) takeFile($('file').files[0]); });
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  if (e.dataTransfer.files[0]) takeFile(e.dataTransfer.files[0]);
});

// ---- pictures on the page -------------------------------------------------

// The converter's BMP files: 24 bits, bottom-up or top-down.
function bmpPixels(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offset = view.getUint32(10, true);
  const width = view.getInt32(18, true);
  const rawHeight = view.getInt32(22, true);
  const height = Math.abs(rawHeight);
  const stride = (width * 3 + 3) & ~3;
  const rgba = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const row = offset + (rawHeight > 0 ? height - 1 - y : y) * stride;
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      rgba[i] = bytes[row + 3 * x + 2];
      rgba[i + 1] = bytes[row + 3 * x + 1];
      rgba[i + 2] = bytes[row + 3 * x];
      rgba[i + 3] = 255;
    }
  }
  return new ImageData(rgba, width, height);
}

function drawPixels(canvas, image) {
  const context = canvas.getContext('2d');
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (image) context.putImageData(image, 0, 0);
}

// The source as the converter takes it: over black, in the top-left corner.
function drawSource() {
  const p = page.picture;
  if (!p) return drawPixels($('source-view'), null);
  const over = new Uint8ClampedArray(p.rgba.length);
  for (let i = 0; i < over.length; i += 4) {
    const a = p.rgba[i + 3];
    for (let k = 0; k < 3; ++k) over[i + k] = Math.floor((p.rgba[i + k] * a + 127) / 255);
    over[i + 3] = 255;
  }
  const image = new ImageData(over, p.width, p.height);
  drawPixels($('source-view'), null);
  if (p.width <= WIDTH && p.height <= HEIGHT) $('source-view').getContext('2d').putImageData(image, 0, 0);
  else $('source-view').getContext('2d').putImageData(image, 0, 0, 0, 0, WIDTH, HEIGHT);
}

function forgetResult() {
  page.result = null;
  for (const u of page.urls) URL.revokeObjectURL(u);
  page.urls = [];
  $('downloads').replaceChildren();
  $('statistics').textContent = '';
  $('log').textContent = '';
  $('show-c64').disabled = true;
  for (const id of ['result-view', 'errormap-view', 'flickermap-view']) drawPixels($(id), null);
  closeC64();
}

// "photo       .nuf" (the name padded for a C64 disk) is offered as photo.nuf.
function downloadName(name) { return name.replace(/ +\./, '.'); }

function offer(label, blob, name) {
  const url = URL.createObjectURL(blob);
  page.urls.push(url);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.textContent = label;
  $('downloads').append(a);
}

function canvasPng(canvas) { return new Promise((resolve) => canvas.toBlob(resolve, 'image/png')); }

async function showResult(result) {
  const byKind = {};
  for (const f of result.files) byKind[f.kind] = f;
  const otype = optionValue(result.args, '--otype') || 'nufli';
  const output = byKind.output;
  const shown = otype === 'bmp' ? output : byKind.result;
  $('result-caption').textContent = otype === 'bmp' ? 'Result: the picture in C64 colours' : 'Result: what the C64 shows';
  if (shown) drawPixels($('result-view'), bmpPixels(shown.bytes));
  $('errormap-figure').hidden = !byKind.errormap;
  if (byKind.errormap) drawPixels($('errormap-view'), bmpPixels(byKind.errormap.bytes));
  $('flickermap-figure').hidden = !byKind.flickermap;
  if (byKind.flickermap) drawPixels($('flickermap-view'), bmpPixels(byKind.flickermap.bytes));
  applyZoom();

  const statistic = (prefix) => (result.stdout.find((l) => l.startsWith(prefix)) || '').slice(prefix.length).trim();
  const error = statistic('Overall error:'), erroneous = statistic('Erroneous pixels (error>10)');
  const time = statistic('calc.time:');
  $('statistics').textContent = (error ? `Overall error ${error}, erroneous pixels (error > 10): ${erroneous}. ` : '') +
    `Converted in ${Math.round(result.milliseconds)} ms (the converter's own time: ${time}).`;

  const base = page.picture.name.replace(/\.[^.]*$/, '') || 'picture';
  offer(`Download ${downloadName(output.name)}`, new Blob([output.bytes]), downloadName(output.name));
  const pngs = otype === 'bmp' ? [['result-view', `${base}.png`]]
    : [['result-view', `${base}_result.png`], ['errormap-view', `${base}_errormap.png`]];
  if (byKind.flickermap) pngs.push(['flickermap-view', `${base}_flickermap.png`]);
  for (const [id, name] of pngs) offer(`Download ${name}`, await canvasPng($(id)), name);
  $('show-c64').disabled = otype === 'bmp';
  page.result = { ...result, otype, output };
  if (otype !== 'bmp') buildProgram(output);
}

// The self-starting program (what --prg writes) is packed after the
// conversion, which it would slow down: its link follows when it is ready.
function buildProgram(output) {
  const name = downloadName(output.name).replace(/\.[^.]*$/, '.prg');
  $('progress').textContent = `Packing ${name}, the self-starting program…`;
  const file = output.bytes.slice().buffer;
  runJob({ type: 'program', file, name }, [file], (m) => {
    $('progress').textContent = '';
    if (m.type === 'done') offer(`Download ${name} (LOAD and RUN)`, new Blob([m.files[0].bytes]), name);
    else fail(m.stderr.join('\n').trim());
  });
}

// ---- conversion -----------------------------------------------------------

// Jobs go to the worker one at a time; a message of a job that was
// cancelled meanwhile is dropped.
function startWorker() {
  page.worker = new Worker('worker.js');
  page.worker.onmessage = (event) => {
    const m = event.data;
    if (m.id !== page.job) return;
    if (m.type === 'progress') {
      $('progress').textContent = m.line;
      return;
    }
    page.job = 0;
    page.finish(m);
  };
}

function runJob(message, transfer, finish) {
  if (!page.worker) startWorker();
  page.job = ++page.jobs;
  page.jobType = message.type;
  page.finish = finish;
  page.worker.postMessage({ ...message, id: page.job }, transfer);
}

function conversionEnded(m) {
  $('cancel').disabled = true;
  $('progress').textContent = '';
  $('log').textContent = [...m.stdout, ...m.stderr].join('\n');
  if (m.type === 'done') {
    say(`Converted ${page.picture.name}.`);
    showResult({ ...m, args: page.running });
    return;
  }
  say('Nothing converted.');
  fail(m.stderr.join('\n').trim() || 'the converter stopped without a message');
  const p = page.picture;
  if (p && (p.width > WIDTH || p.height > HEIGHT)) {
    $('fit-text').textContent = `${p.name} has ${p.width} × ${p.height} pixels; kolvane takes at most ` +
      `${WIDTH} × ${HEIGHT}. It can convert a part of it or a smaller copy:`;
    $('fit').hidden = false;
  }
}

// A running conversion cannot be interrupted inside the converter: its
// worker is ended and a new one started.
// Returns whether it was a conversion (and not the packing after one).
function cancel(announce) {
  if (!page.job) return false;
  const conversion = page.jobType === 'convert';
  page.worker.terminate();
  page.worker = null;
  page.job = 0;
  $('cancel').disabled = true;
  $('progress').textContent = '';
  if (announce) say('Conversion cancelled.');
  return conversion;
}
$('cancel').addEventListener('click', () => cancel(true));

function convert() {
  if (!page.picture) return;
  const cancelled = cancel(false);
  forgetResult();
  fail('');
  $('fit').hidden = true;
  describePicture();
  drawSource();
  applyZoom();
  page.running = commandLine();
  $('cancel').disabled = false;
  say(`${cancelled ? 'The running conversion was cancelled. ' : ''}Converting: kolvane ${page.running.map(quoted).join(' ')}`);
  const rgba = page.picture.rgba.slice().buffer;
  runJob({ type: 'convert', args: page.running, rgba, width: page.picture.width, height: page.picture.height },
    [rgba], conversionEnded);
}
$('convert').addEventListener('click', convert);

// ---- Show on C64 ----------------------------------------------------------

function closeC64() {
  $('c64-frame').replaceChildren();
  $('c64').hidden = true;
}

// The emulator runs in a frame of its own, so that every start is a fresh
// C64 and closing it frees everything.
$('show-c64').addEventListener('click', () => {
  const r = page.result;
  if (!r) return;
  closeC64();
  const frame = document.createElement('iframe');
  frame.src = 'c64.html';
  frame.width = 384 * 2;
  frame.height = 272 * 2;
  frame.addEventListener('load', () => frame.contentWindow.postMessage(
    { type: 'run', file: r.output.bytes, name: downloadName(r.output.name), zoom: zoom(),
      palette: optionValue(r.args, '--dest-palette') === 'deekay' ? 'deekay' : 'pepto-pal' },
    location.origin));
  $('c64-frame').append(frame);
  $('c64').hidden = false;
  $('c64-status').textContent = `Starting a C64 with ${downloadName(r.output.name)} (SYS 12288)…`;
});

addEventListener('message', (event) => {
  if (event.origin !== location.origin || !event.data) return;
  const m = event.data;
  if (m.type === 'c64-status') $('c64-status').textContent = m.text;
  if (m.type === 'c64-size') {
    const frame = document.querySelector('#c64-frame iframe');
    if (frame) {
      frame.style.width = `${m.width}px`;
      frame.style.height = `${m.height}px`;
    }
  }
});
