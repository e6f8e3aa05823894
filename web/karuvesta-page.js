// karuvesta-page.js: the page side of the browser build: canvas, keys, pacing, "gamedata.dat" in and "profile.txt" out.
'use strict';
(function () {
  const kWidth = 640;
  const kHeight = 480;
  const kHelpHeight = 24;

  // Query: ?hold=N,M,... stops after presenting those frames until
  // karuvesta.resume() (for tests); ?pace=free yields without waiting for the
  // next display refresh.
  const query = new URLSearchParams(location.search);
  const holdFrames = (query.get('hold') || '').split(',').map(Number).filter((n) => Number.isInteger(n) && n > 0);
  const freePace = query.get('pace') === 'free';

  const canvas = document.getElementById('screen');
  const help = document.getElementById('help');
  const notice = document.getElementById('notice');
  let context = null;
  let image = null;
  const inputs = [];       // [kind, a, b] for the backend's input polling
  const keysDown = new Set();

  // What the page knows, read by the browser test.
  const state = {
    frame: 0,          // last presented frame of the loop (1 = the first)
    holding: 0,        // the frame we are held after, 0 when running
    presents: [],      // performance.now() of recent presents, for the rate
    firstPresent: 0,   // performance.now() of frame 1
    workMs: 0,         // total time in the engine between browser turns (frames 2 on)
    turnMs: 0,         // total time given to the browser between frames
    turns: 0,
    rate: 0,           // presents in the last second
    archive: 'loading',
    ended: false,
    profile: null,     // text of "profile.txt" once the scene ended
    resume() { state.holding = 0; },
  };
  window.karuvesta = state;

  // Virtual-key codes by KeyboardEvent.code.
  const keyCodes = {
    ArrowLeft: 0x25, ArrowUp: 0x26, ArrowRight: 0x27, ArrowDown: 0x28, Escape: 0x1B, Enter: 0x0D,
    NumpadEnter: 0x0D, Space: 0x20, Backspace: 0x08, Tab: 0x09, ShiftLeft: 0x10, ShiftRight: 0x10,
    ControlLeft: 0x11, ControlRight: 0x11, AltLeft: 0x12, AltRight: 0x12, Semicolon: 0xBA, Equal: 0xBB,
    Comma: 0xBC, Minus: 0xBD, Period: 0xBE, Slash: 0xBF, Backquote: 0xC0, BracketLeft: 0xDB,
    Backslash: 0xDC, BracketRight: 0xDD, Quote: 0xDE,
  };
  for (let i = 0; i < 26; ++i) keyCodes['Key' + String.fromCharCode(65 + i)] = 65 + i;
  for (let i = 0; i < 10; ++i) keyCodes['Digit' + i] = 48 + i;
  for (let i = 1; i <= 12; ++i) keyCodes['F' + i] = 0x6F + i;
  // Keys the browser keeps for itself: reload, full screen, developer tools.
  const browserKeys = new Set(['F5', 'F11', 'F12']);

  const kInputKey = 1;
  const kInputMouse = 2;

  function onKey(event, down) {
    const vk = keyCodes[event.code];
    if (vk === undefined) return;
    if (down) keysDown.add(vk); else keysDown.delete(vk);
    inputs.push([kInputKey, vk, down ? 1 : 0]);
    // Arrow keys, space, F1 (help), Tab and the rest never reach the page;
    // shortcuts with Ctrl or Meta do.
    if (!browserKeys.has(event.code) && !event.ctrlKey && !event.metaKey) event.preventDefault();
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  // Keys released while the page had no focus would stay down for ever.
  function releaseAll() {
    for (const vk of keysDown) inputs.push([kInputKey, vk, 0]);
    keysDown.clear();
  }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => { if (document.hidden) releaseAll(); });

  function onMouse(event, message) {
    const r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    const x = Math.min(kWidth - 1, Math.max(0, Math.floor((event.clientX - r.left) * kWidth / r.width)));
    const y = Math.min(kHeight - 1, Math.max(0, Math.floor((event.clientY - r.top) * kHeight / r.height)));
    inputs.push([kInputMouse, message, x | (y << 16)]);
  }
  canvas.addEventListener('mousemove', (e) => onMouse(e, 0x200));
  canvas.addEventListener('mousedown', (e) => {
    canvas.focus();
    if (e.button === 0) onMouse(e, 0x201);
    if (e.button === 2) onMouse(e, 0x204);
  });
  canvas.addEventListener('mouseup', (e) => {
    if (e.button === 0) onMouse(e, 0x202);
    if (e.button === 2) onMouse(e, 0x205);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // The largest whole-number scale that fits above the help line, 4:3 kept,
  // centred on black; a page smaller than the frame shrinks it to fit.
  function layout() {
    const w = window.innerWidth;
    const h = Math.max(1, window.innerHeight - kHelpHeight);
    const scale = Math.floor(Math.min(w / kWidth, h / kHeight));
    let cw = kWidth * scale;
    let ch = kHeight * scale;
    if (scale < 1) {
      cw = Math.max(4, Math.floor(Math.min(w, h * 4 / 3) / 4) * 4);
      ch = cw / 4 * 3;
    }
    const left = Math.floor((w - cw) / 2);
    const top = Math.floor((h - ch) / 2);
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    help.style.top = (top + ch) + 'px';
  }
  window.addEventListener('resize', layout);
  layout();
  canvas.focus();

  function say(text, links) {
    notice.textContent = text;
    for (const link of links || []) {
      notice.appendChild(document.createElement('br'));
      notice.appendChild(link);
    }
  }

  function downloadLink(name, text) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    a.download = name;
    a.id = 'download-' + name.replace(/\W/g, '-');
    a.textContent = name;
    return a;
  }

  // A promise that settles when the browser has had its turn.
  const channel = new MessageChannel();
  let wake = null;
  channel.port1.onmessage = () => { const w = wake; wake = null; if (w) w(); };
  let turnStart = 0;
  let turnEnd = 0;
  function browserTurn() {
    turnStart = performance.now();
    if (turnEnd) {
      state.workMs += turnStart - turnEnd;
      ++state.turns;
    }
    return new Promise((resolve) => {
      if (freePace) {
        wake = resolve;
        channel.port2.postMessage(0);
      } else {
        requestAnimationFrame(() => resolve());
      }
    }).then(() => {
      turnEnd = performance.now();
      if (state.turns) state.turnMs += turnEnd - turnStart;
    });
  }

  const Module = {
    preRun: [function () {
      // "gamedata.dat" from beside the page into the in-memory files before
      // main runs; without it the scene still runs, on black.
      Module.addRunDependency('gamedata.dat');
      fetch('gamedata.dat', { cache: 'no-cache' })
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error('HTTP ' + r.status))))
        .then((bytes) => {
          Module.FS.writeFile('gamedata.dat', new Uint8Array(bytes));
          state.archive = 'loaded';
        })
        .catch((error) => {
          state.archive = 'missing';
          console.warn('gamedata.dat could not be fetched: ' + error.message);
        })
        .finally(() => {
          say('');
          Module.removeRunDependency('gamedata.dat');
        });
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => say('The game stopped: ' + what),

    kvOpenCanvas() {
      context = canvas.getContext('2d', { alpha: false });
      if (!context) return 0;
      image = context.createImageData(kWidth, kHeight);
      return 1;
    },
    kvPutFrame(bytes) {
      image.data.set(bytes);
      context.putImageData(image, 0, 0);
    },
    kvNextInput() { return inputs.length ? inputs.shift() : null; },
    kvFramePresented(frame) {
      const now = performance.now();
      state.frame = frame;
      if (frame === 1) state.firstPresent = now;
      state.presents.push(now);
      while (state.presents.length && now - state.presents[0] > 1000) state.presents.shift();
      state.rate = state.presents.length;
      if (holdFrames.includes(frame)) {
        state.holding = frame;
        return 1;
      }
      return 0;
    },
    kvHolding() { return state.holding ? 1 : 0; },
    kvYield: browserTurn,
    kvSceneEnded() {
      const links = [];
      try {
        state.profile = Module.FS.readFile('profile.txt', { encoding: 'utf8' });
        links.push(downloadLink('profile.txt', state.profile));
      } catch (e) {
        state.profile = null;
      }
      state.ended = true;
      say('The scene has ended (ESC). The profiler\'s totals:', links);
    },
  };
  window.Module = Module;
})();
