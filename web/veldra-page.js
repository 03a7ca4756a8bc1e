// The page around VELDRA's program (veldra.js/veldra.wasm): the canvas, the
// speaker, drive C: in the browser's storage, the file list, and the hooks
// a test drives the page by (window.veldraTest).
'use strict';

(function () {
  const DRIVE = '/C';
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const status = document.getElementById('status');
  const consoleBox = document.getElementById('console');
  const fileList = document.getElementById('files');
  const muteButton = document.getElementById('mute');
  const soundLog = [];
  let running = false;
  let ended = null;
  let benchFigures = null;
  let firstFrameAt = null;  // milliseconds from the start of the page's load

  // The options of the address as the program's arguments: ?adapter=ega
  // is --adapter ega, ?mute is --mute, ?tail=QY the command tail.
  function argumentsOfAddress() {
    const args = [];
    let tail = null;
    for (const [name, value] of new URLSearchParams(window.location.search)) {
      if (name === 'tail') {
        tail = value;
        continue;
      }
      args.push('--' + name);
      if (value !== '') args.push(value);
    }
    if (tail !== null) args.push('--', tail);
    return args;
  }

  function say(text) {
    consoleBox.textContent += text + '\n';
  }

  // ----- the screen ---------------------------------------------------
  // Pels on the monitors of the day were not square. As in the window of
  // the Linux program, 200-line modes get their lines doubled (and 320-pel
  // modes their pels too) and 348/350-line modes are drawn taller, towards
  // 4:3; here only by whole factors on each axis, so every pel is sharp.
  function pelShape(width, height) {
    if (height <= 200) return {x: width <= 320 ? 2 : 1, y: 2};
    if (height === 348 || height === 350) return {x: 1, y: (width * 3 / 4) / height};
    return {x: 1, y: 1};
  }

  // The factors count screen pixels, not CSS pixels, so that a pel is a
  // whole number of the screen's pixels at any zoom or pixel density.
  function layout() {
    const monitor = document.getElementById('monitor');
    const density = window.devicePixelRatio || 1;
    const room = {w: monitor.clientWidth * density, h: monitor.clientHeight * density};
    const shape = pelShape(canvas.width, canvas.height);
    let best = {x: 1, y: 1};
    // ?scale=N asks for N screen pixels a pel (before the shape), as --scale
    // sizes the window.
    const asked = parseInt(new URLSearchParams(window.location.search).get('scale'), 10);
    for (let k = 1; k <= 16; ++k) {
      if (asked > 0 && k !== asked) continue;
      const fx = Math.round(k * shape.x);
      const fy = Math.max(1, Math.round(k * shape.y));
      if (!(asked > 0) && (canvas.width * fx > room.w || canvas.height * fy > room.h)) break;
      best = {x: fx, y: fy};
    }
    canvas.style.width = canvas.width * best.x / density + 'px';
    canvas.style.height = canvas.height * best.y / density + 'px';
  }
  window.addEventListener('resize', layout);

  function show(rgba, width, height) {
    if (firstFrameAt === null) firstFrameAt = performance.now();
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      layout();
    }
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
  }

  // ----- the speaker --------------------------------------------------
  // Browsers let a page make sound only after a key or a click.
  let audio = null;
  let muted = false;
  function startAudio() {
    if (audio || muted) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audio = new Context();
    audio.resume();
  }
  window.addEventListener('keydown', startAudio, true);
  window.addEventListener('mousedown', startAudio, true);
  muteButton.addEventListener('click', () => {
    muted = !muted;
    muteButton.setAttribute('aria-pressed', String(muted));
    muteButton.textContent = muted ? 'Sound off' : 'Mute';
    canvas.focus();
  });

  function audioRate() {
    return audio && !muted && audio.state === 'running' ? audio.sampleRate : 0;
  }

  // Plays the samples; returns how long they last, in milliseconds.
  function play(samples, rate) {
    if (!audioRate() || samples.length === 0) return 0;
    const buffer = audio.createBuffer(1, samples.length, rate);
    buffer.copyToChannel(new Float32Array(samples), 0);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start();
    return samples.length * 1000 / rate;
  }

  // ----- drive C: in the browser's storage ----------------------------
  let syncing = false;
  let syncAgain = false;
  function syncFiles() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    Module.FS.syncfs(false, (error) => {
      syncing = false;
      if (error) say('cannot keep the files of C: in this browser: ' + error);
      listFiles();
      if (syncAgain) {
        syncAgain = false;
        syncFiles();
      }
    });
  }

  function driveFiles() {
    const FS = Module.FS;
    const names = [];
    for (const name of FS.readdir(DRIVE)) {
      if (name === '.' || name === '..') continue;
      try {
        if (FS.isFile(FS.stat(DRIVE + '/' + name).mode)) names.push(name);
      } catch (e) { /* went away meanwhile */ }
    }
    return names.sort();
  }

  let listed = null;
  function listFiles() {
    const names = driveFiles();
    if (listed !== null && names.join('/') === listed) return;
    listed = names.join('/');
    veldraFiles.showLinks(fileList, names, (name) => Module.FS.readFile(DRIVE + '/' + name));
  }


  // Files from the user's computer go into C: under their own names (the
  // program shows long names by their short aliases).
  async function putFiles(files) {
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      Module.FS.writeFile(DRIVE + '/' + file.name.replace(/[\/\\]/g, '_'), bytes);
    }
    if (running) Module._veldra_files_changed();
    syncFiles();
  }
  document.getElementById('upload').addEventListener('change', (event) => {
    putFiles(Array.from(event.target.files)).then(() => canvas.focus());
    event.target.value = '';
  });
  veldraFiles.acceptDrops(putFiles);

  // ----- the mouse and the focus --------------------------------------
  // The left button is Enter to the program, so the click that only brings
  // the page (or the screen, after the buttons beside it) to the front must
  // not reach it, as in the window of the Linux program.
  let windowFocused = document.hasFocus();
  let focusedAt = 0;
  window.addEventListener('focus', () => {
    windowFocused = true;
    focusedAt = performance.now();
  });
  window.addEventListener('blur', () => {
    windowFocused = false;
  });
  function focusingClick() {
    return !windowFocused || document.activeElement !== canvas || performance.now() - focusedAt < 100;
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('click', () => {
    // Motion is counted as the mouse moves; locking the pointer keeps it
    // counting at the canvas's edges. Esc gives the pointer back.
    canvas.focus();
  });
  window.addEventListener('blur', () => {
    if (running) Module._veldra_focus_lost();
  });
  window.addEventListener('beforeunload', () => {
    if (Module.FS) Module.FS.syncfs(false, () => {});
  });

  // ----- the program --------------------------------------------------
  window.Module = {
    arguments: argumentsOfAddress(),
    canvas: canvas,
    print: say,
    printErr: say,
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir(DRIVE);
      FS.mount(FS.filesystems.IDBFS, {}, DRIVE);
      Module.addRunDependency('drive-c');
      FS.syncfs(true, (error) => {
        if (error) say('cannot read the files of C: from this browser: ' + error);
        Module.removeRunDependency('drive-c');
      });
    }],
    onRuntimeInitialized: function () {
      running = true;
      status.textContent = 'Running. Click the screen or press a key to start the sound.';
      listFiles();
      canvas.focus();
    },
    veldraShow: show,
    veldraFocusingClick: focusingClick,
    veldraAudioRate: audioRate,
    veldraPlay: play,
    veldraSyncFiles: syncFiles,
    veldraSoundLogged: (name) => soundLog.push(name),
    veldraBenchDone: (figures) => {
      benchFigures = figures;
    },
    veldraEnded: (code) => {
      running = false;
      ended = code;
      status.textContent = 'VELDRA has ended (status ' + code + '). Reload the page to start it again.';
      syncFiles();
    },
  };

  // What a test sees of the page.
  window.veldraTest = {
    // True while the program waits for a key and nothing is queued.
    idle: () => running && Module._veldra_test_idle() === 1,
    // The screen in the mode's own pels before scaling (what the Linux
    // program's --screenshot writes): {width, height, rgba: Uint8Array}.
    frame: () => {
      if (!running) return null;
      const dims = Module._malloc(8);
      const at = Module._veldra_test_frame(dims);
      const width = Module.HEAP32[dims >> 2];
      const height = Module.HEAP32[(dims >> 2) + 1];
      Module._free(dims);
      return {width: width, height: height, rgba: Module.HEAPU8.slice(at, at + width * height * 4)};
    },
    // The frame as base64 of its RGBA bytes (quicker through WebDriver).
    frameBase64: () => {
      const frame = window.veldraTest.frame();
      if (!frame) return null;
      let text = '';
      for (let i = 0; i < frame.rgba.length; i += 0x8000)
        text += String.fromCharCode.apply(null, frame.rgba.subarray(i, i + 0x8000));
      return {width: frame.width, height: frame.height, rgba: btoa(text)};
    },
    // One line per sound, as --sound-log writes them: blip, blop, say X.
    soundLog: () => soundLog.slice(),
    running: () => running,
    ended: () => ended,
    files: () => (Module.FS ? driveFiles() : []),
    readFile: (name) => Module.FS.readFile(DRIVE + '/' + name),
    putFile: (name, bytes) => {
      Module.FS.writeFile(DRIVE + '/' + name, bytes);
      if (running) Module._veldra_files_changed();
      syncFiles();
    },
    syncing: () => syncing,
    // Milliseconds from the start of loading the page to its first frame.
    firstFrameMs: () => firstFrameAt,
    // The speed figures of ?bench, once measured (text, a line each).
    benchFigures: () => benchFigures,
  };
})();
