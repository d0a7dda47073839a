// "Show on C64": a PAL C64 in the cycle-exact VICE x64sc core (RetroArch
// with the VICE libretro core in WebAssembly), in a frame of its own so that
// every start is a fresh machine. The page sends the converted file; it is
// put behind a BASIC line "10 SYS12288" (which the autostart's RUN starts)
// and the emulator draws its whole 384 x 272 frame, one C64 pixel to one
// picture pixel, at the speed of a PAL C64 (50.12 frames a second).
import { wrapWithSys } from './lib/prg.mjs';

const PAL_FPS = 985248 / (312 * 63);
const RETROARCH_CONFIG = '/home/web_user/.config/retroarch/retroarch.cfg';
const FRAME = { width: 384, height: 272 };

const configText = (settings) => Object.entries(settings).map(([k, v]) => `${k} = "${v}"`).join('\n') + '\n';
const canvas = document.getElementById('canvas');
const log = [];
let frameCount = () => 0;
let frameWaiters = [];

function tell(message) { parent.postMessage(message, location.origin); }

function setZoom(zoom) {
  // One C64 pixel is `zoom` device pixels; the emulator follows the size.
  canvas.style.width = `${(FRAME.width * zoom) / devicePixelRatio}px`;
  canvas.style.height = `${(FRAME.height * zoom) / devicePixelRatio}px`;
  tell({ type: 'c64-size', width: (FRAME.width * zoom) / devicePixelRatio, height: (FRAME.height * zoom) / devicePixelRatio });
}

async function run(file, name, palette, zoom) {
  setZoom(zoom);
  const program = wrapWithSys(new Uint8Array(file), 0x3000);
  let FS = null;
  const makeDirectories = (path) => {
    let at = '';
    for (const part of path.split('/').slice(1, -1)) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* there already */ }
    }
  };
  const coreOptions = {
    vice_c64_model: 'C64 PAL', vice_autostart: 'enabled', vice_reset: 'autostart',
    vice_autoloadwarp: 'disabled', vice_warp_boost: 'disabled', vice_read_vicerc: 'disabled',
    vice_drive_true_emulation: 'disabled', vice_drive_sound_emulation: 'disabled',
    vice_sid_engine: 'FastSID', vice_crop: 'disabled', vice_gfx_colors: '24bit',
    vice_vicii_filter: 'disabled', vice_external_palette: palette, vice_statusbar_startup: 'disabled',
    vice_jiffydos: 'disabled', vice_ram_expansion_unit: 'none', vice_cartridge: 'none',
  };
  // Real speed: the browser asks for a frame at every refresh of the
  // screen; an emulated frame runs only when one is due.
  let started = 0, ran = 0;
  const M = await window.EJS_Runtime({
    noInitialRun: true, arguments: [], preRun: [], postRun: [], totalDependencies: 0,
    canvas, parent: document.getElementById('parent'),
    locateFile: (f) => 'core/' + f,
    getSavExt: () => '.nvr',
    print: (m) => log.push(m),
    printErr: (m) => log.push(m),
    callbacks: {
      setupCoreSettingFile: (path) => { makeDirectories(path); FS.writeFile(path, configText(coreOptions)); },
    },
    preMainLoop: () => {
      const now = performance.now();
      if (!started) started = now;
      if (ran >= ((now - started) / 1000) * PAL_FPS + 1) return false;
      ++ran;
      return true;
    },
    postMainLoop: () => {
      const waiting = frameWaiters;
      frameWaiters = [];
      for (const w of waiting) w();
      if (ran % 25 === 0) {
        const seconds = frameCount() / PAL_FPS;
        tell({ type: 'c64-status', text: seconds < 3.2 ? `${name}: the C64 is starting…`
          : `${name} on a PAL C64 (VICE x64sc), ${seconds.toFixed(0)} s after power-on.` });
      }
    },
  });
  FS = M.FS;
  frameCount = M.cwrap('get_current_frame_count', 'number', []);
  makeDirectories(RETROARCH_CONFIG);
  FS.writeFile(RETROARCH_CONFIG, configText({
    // The whole frame, square pixels, nearest neighbours; no sound.
    aspect_ratio_index: '21', video_smooth: 'false', video_scale_integer: 'true', video_vsync: 'true',
    video_gpu_screenshot: 'false', audio_enable: 'false', audio_sync: 'false', autosave_interval: '0',
    savestate_auto_load: 'false', savestate_auto_save: 'false', rewind_enable: 'false',
    video_font_enable: 'false', menu_enable_widgets: 'false', notification_show_autoconfig: 'false',
  }));
  FS.writeFile('/program.prg', program);
  M.callMain(['-v', '/program.prg']);
}

function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// For tests: the pixels on the screen (R, G, B, A in base64) of `count`
// emulated frames in a row, each taken right after the emulator has drawn
// it, with the number of the first.
window.c64view = (count = 1) => new Promise((resolve) => {
  const frames = [];
  let first = 0;
  const take = () => {
    const copy = new OffscreenCanvas(canvas.width, canvas.height);
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    if (!frames.length) first = frameCount();
    frames.push(base64(context.getImageData(0, 0, canvas.width, canvas.height).data));
    if (frames.length < count) frameWaiters.push(take);
    else resolve({ frame: first, width: canvas.width, height: canvas.height, frames });
  };
  frameWaiters.push(take);
});
window.c64log = () => log.slice();
window.c64frame = () => frameCount();

addEventListener('message', (event) => {
  if (event.origin !== location.origin || !event.data) return;
  const m = event.data;
  if (m.type === 'run') {
    run(m.file, m.name, m.palette || 'pepto-pal', m.zoom || 1).catch((e) => tell({ type: 'c64-status', text: `The C64 did not start: ${e.message}` }));
  }
  if (m.type === 'zoom') setZoom(m.zoom);
});
