// The page around the reader: the magazine's files, the screen, input, sound and messages.
// The program (klt93.js / klt93.wasm) calls in through the functions of KltPage; it runs on
// this thread and lets the browser run only while it waits (KltPage.sleep).
'use strict';

var KltPage = (function() {
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const screenCtx = screen.getContext('2d', {alpha: false});
  // The frame at its own size, and the frame enlarged by a whole factor (nearest); the screen
  // takes the enlarged one with one linear step to its size, so pixels stay sharp and even.
  const frame = document.createElement('canvas');
  const frameCtx = frame.getContext('2d', {alpha: false});
  const enlarged = document.createElement('canvas');
  const enlargedCtx = enlarged.getContext('2d', {alpha: false});
  frame.width = 800;
  frame.height = 600;

  const params = new URLSearchParams(location.search);
  const safeName = (name) => /^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/.test(name || '');
  const scriptName = safeName(params.get('script')) ? params.get('script') : '';

  // For the page's tests: when frames went out (page time; presentTimes: virtual time).
  const stats = {start: performance.now(), firstFrame: 0, presents: 0, lastPresent: 0,
                 presentTimes: [], ended: null, shots: {}};
  let magazine = null;       // {lib: Uint8Array, cfg: Uint8Array|null, name}
  let magazineWaiter = null; // resolves the program's wait for a magazine
  let running = false;
  let quitRequested = false;
  let exitMessages = {};

  // --- Messages.
  // `actions`: offer to open a library; `again`: also to read this one again.
  function showMessage(title, text, output, actions, again) {
    $('message-title').textContent = title;
    $('message-text').textContent = text || '';
    $('message-output').textContent = output || '';
    $('message-output').hidden = !output;
    $('message-actions').hidden = !actions;
    $('again').hidden = !(actions && again && magazine);
    $('message').hidden = false;
    notice('');
  }
  function hideMessage() { $('message').hidden = true; }
  function notice(text) {
    $('notice').textContent = text || '';
    $('notice').hidden = !text;
  }

  // --- The magazine's files.
  async function fetchBytes(name) {
    try {
      const response = await fetch(name, {cache: 'no-cache'});
      if (!response.ok) return null;
      return new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  function give(lib, cfg, name) {
    magazine = {lib, cfg, name, fresh: running, pending: true};
    if (running) {
      quitRequested = true;  // the reader closes; the new magazine opens after it
      wake();
    } else {
      offerMagazine();
    }
  }

  function openFile(file) {
    if (!file) return;
    if (!/\.lib$/i.test(file.name)) {
      showMessage('Not a library', file.name + ' is not a KLT.LIB. Open or drop the magazine\'s KLT.LIB.', '', true);
      return;
    }
    file.arrayBuffer().then((buffer) => give(new Uint8Array(buffer), null, file.name));
  }

  // Gives the program the magazine when it waits for one and one is to be opened.
  function offerMagazine() {
    if (!magazine || !magazine.pending || !magazineWaiter || !Module.FS) return;
    magazine.pending = false;
    const FS = Module.FS;
    const folder = magazineWaiter.folder;
    for (const entry of FS.readdir(folder)) {
      if (entry !== '.' && entry !== '..') FS.unlink(folder + '/' + entry);
    }
    FS.writeFile(folder + '/KLT.LIB', magazine.lib);
    if (magazine.cfg) FS.writeFile(folder + '/KLT.CFG', magazine.cfg);
    const waiter = magazineWaiter;
    magazineWaiter = null;
    running = true;
    quitRequested = false;
    hideMessage();
    if (!audio) notice('Click the page to start the sound.');
    document.title = 'KLT93';
    waiter.resolve();
  }

  async function loadBesideThePage() {
    const [lib, cfg] = await Promise.all([fetchBytes('KLT.LIB'), fetchBytes('KLT.CFG')]);
    let script = '';
    if (scriptName) {
      const text = await fetchBytes(scriptName);
      if (text) {
        script = text;
      } else {
        showMessage('No script', scriptName + ' was not found beside the page.', '', false);
        return;
      }
    }
    if (!lib) {
      showMessage('Open a magazine',
                  'No KLT.LIB was found beside this page. Open the magazine\'s KLT.LIB, or drop it here.',
                  '', true);
      return;
    }
    magazine = {lib, cfg, name: 'KLT.LIB', scriptText: script, pending: true};
    offerMagazine();
  }

  // --- The screen.
  let drawPending = false;
  let shownWidth = 800, shownHeight = 600;
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(screen.clientWidth * ratio));
    const height = Math.max(1, Math.round(screen.clientHeight * ratio));
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    draw();
  }
  // Where the 4:3 picture lies on the screen canvas, in canvas pixels.
  function pictureRect() {
    const scale = Math.min(screen.width / 4, screen.height / 3);
    const w = Math.round(scale * 4), h = Math.round(scale * 3);
    return {x: Math.floor((screen.width - w) / 2), y: Math.floor((screen.height - h) / 2), w, h};
  }
  function draw() {
    drawPending = false;
    const r = pictureRect();
    screenCtx.fillStyle = '#000';
    screenCtx.fillRect(0, 0, screen.width, screen.height);
    const factor = Math.max(1, Math.ceil(Math.min(r.w / shownWidth, r.h / shownHeight) - 1e-9));
    let source = frame;
    if (factor > 1) {
      if (enlarged.width !== shownWidth * factor || enlarged.height !== shownHeight * factor) {
        enlarged.width = shownWidth * factor;
        enlarged.height = shownHeight * factor;
      }
      enlargedCtx.imageSmoothingEnabled = false;
      enlargedCtx.drawImage(frame, 0, 0, shownWidth, shownHeight, 0, 0, enlarged.width, enlarged.height);
      source = enlarged;
    }
    const exact = source.width === r.w && source.height === r.h;
    screenCtx.imageSmoothingEnabled = !exact;
    screenCtx.imageSmoothingQuality = 'low';
    screenCtx.drawImage(source, 0, 0, source.width, source.height, r.x, r.y, r.w, r.h);
  }
  function present(rgba, width, height, virtualMs) {
    if (frame.width !== width || frame.height !== height) {
      frame.width = width;
      frame.height = height;
    }
    shownWidth = width;
    shownHeight = height;
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    frameCtx.putImageData(new ImageData(pixels, width, height), 0, 0);
    const now = performance.now();
    if (!stats.firstFrame) stats.firstFrame = now - stats.start;
    stats.presents++;
    stats.lastPresent = now - stats.start;
    if (stats.presentTimes.length < 400) stats.presentTimes.push(virtualMs);
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  }
  function screenshot(name) {
    const image = frameCtx.getImageData(0, 0, frame.width, frame.height);
    stats.shots[name] = {width: image.width, height: image.height, data: image.data};
  }
  // The frame the page shows now (for the page's tests).
  function grab() { return frameCtx.getImageData(0, 0, frame.width, frame.height); }
  function saveScreenshot() {
    frame.toBlob((blob) => {
      if (!blob) return;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'klt93-' + new Date().toISOString().replace(/[:.]/g, '-') + '.png';
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }, 'image/png');
  }

  // --- Input: a queue the program takes from at its wait points, each event with the time it
  // was made (the program keeps their spacing in its virtual time).
  const input = [];
  const when = (event) => (event.timeStamp > 0 ? event.timeStamp : performance.now());
  function toScreen(event) {
    const rect = screen.getBoundingClientRect();
    const ratio = screen.width / Math.max(1, rect.width);
    const r = pictureRect();
    const px = ((event.clientX - rect.left) * ratio - r.x) / r.w;
    const py = ((event.clientY - rect.top) * ratio - r.y) / r.h;
    return {x: Math.floor(Math.min(Math.max(px, 0), 0.99999) * 800),
            y: Math.floor(Math.min(Math.max(py, 0), 0.99999) * 600)};
  }
  function queueMove(event) {
    const p = toScreen(event);
    const last = input[input.length - 1];
    if (last && last.kind === 1) {
      last.a = p.x;
      last.b = p.y;
    } else {
      input.push({kind: 1, a: p.x, b: p.y, t: when(event)});
    }
  }
  const buttonOf = {0: 0, 2: 1, 1: 2};  // DOM left, middle, right -> driver left, right, middle
  // A program that does not poll (a long fade) gets at most this many presses and keys queued,
  // as a keyboard buffer holds only so many: the rest are dropped, a press with its release.
  const kMaxQueued = 64;
  const queueFull = () => input.length >= kMaxQueued;
  const pressDropped = {};
  function queueButton(event, down) {
    if (!(event.button in buttonOf)) return;
    const button = buttonOf[event.button];
    if (down ? queueFull() : pressDropped[button]) {
      pressDropped[button] = down;
      return;
    }
    queueMove(event);
    input.push({kind: 2, a: button, b: down ? 1 : 0, t: when(event)});
    wake();
  }
  function nextInput(movesOnly, untilMs) {
    if (!input.length) return null;
    if (movesOnly && input[0].kind !== 1) return null;
    if (input[0].t > untilMs) return null;
    return input.shift();
  }
  screen.addEventListener('pointermove', (event) => { if (running) queueMove(event); wake(); });
  screen.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    startSound();
    screen.setPointerCapture(event.pointerId);
    if (running) queueButton(event, true);
  });
  screen.addEventListener('pointerup', (event) => { if (running) queueButton(event, false); });
  screen.addEventListener('contextmenu', (event) => event.preventDefault());

  // Keys by their script names, as the window host takes them.
  const named = {Enter: 'Enter', Escape: 'Esc', Backspace: 'Backspace', Tab: 'Tab', ' ': 'Space',
                 ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
                 Home: 'Home', End: 'End', PageUp: 'PgUp', PageDown: 'PgDn', Insert: 'Ins',
                 Delete: 'Del'};
  function keyName(event) {
    let name = named[event.key];
    if (!name && /^F([1-9]|10)$/.test(event.key)) name = event.key;
    if (!name && event.key.length === 1 && event.key >= ' ' && event.key <= '~') {
      if (event.ctrlKey || event.altKey) name = event.key.toUpperCase();
      else return event.key;
    }
    if (!name) return '';
    if (event.altKey) return 'Alt+' + name;
    if (event.ctrlKey) return 'Ctrl+' + name;
    if (event.shiftKey && (name === 'Tab' || /^F/.test(name))) return 'Shift+' + name;
    return name;
  }
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (event.key === 'F12') {
      event.preventDefault();
      if (!event.repeat) saveScreenshot();
      return;
    }
    if ((event.key === 'm' || event.key === 'M') && !event.ctrlKey && !event.altKey) {
      if (!event.repeat) toggleMute();
      startSound();
      return;
    }
    startSound();
    const name = running ? keyName(event) : '';
    if (name) {
      event.preventDefault();
      if (!queueFull()) input.push({kind: 3, name, t: when(event)});
      wake();
    }
  });

  // --- Waiting: the program's stack is put aside until the time has come or something
  // happened that it waits for.
  let sleeper = null, sleepTimer = 0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => wake();
  function sleep(ms, wakeUp) {
    flushAudio();
    sleeper = wakeUp;
    if (ms <= 0) channel.port2.postMessage(0);
    else sleepTimer = setTimeout(wake, ms);
  }
  function wake() {
    if (!sleeper) return;
    const wakeUp = sleeper;
    sleeper = null;
    clearTimeout(sleepTimer);
    wakeUp();
  }

  // --- Sound: started by the first click or key (browsers allow it only then).
  let audio = null;  // {context, rate, node, gain, analyser, played, push}
  let muted = false;
  let starting = false;
  let pending = [], pendingLength = 0;
  async function startSound() {
    if (audio || starting) {
      if (audio && audio.context.state !== 'running') audio.context.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      notice('This browser has no sound for the page.');
      return;
    }
    starting = true;
    const context = new Context({latencyHint: 'interactive'});
    const gain = context.createGain();
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    gain.gain.value = muted ? 0 : 1;
    gain.connect(analyser);
    analyser.connect(context.destination);
    const a = {context, rate: context.sampleRate, gain, analyser, played: 0, node: null, kind: ''};
    try {
      if (!context.audioWorklet || params.get('audio') === 'scriptprocessor') throw new Error('no AudioWorklet');
      await context.audioWorklet.addModule('klt93-audio.js');
      a.node = new AudioWorkletNode(context, 'klt-player', {numberOfInputs: 0, outputChannelCount: [1]});
      a.node.port.onmessage = (event) => {
        a.played = event.data;
        wake();
      };
      a.push = (block) => a.node.port.postMessage(block, [block.buffer]);
      a.clear = () => a.node.port.postMessage('clear');
      a.kind = 'AudioWorklet';
    } catch (e) {
      // Pages served over plain http from another machine have no AudioWorklet.
      const blocks = [];
      let at = 0;
      a.node = context.createScriptProcessor(1024, 0, 1);
      a.node.onaudioprocess = (event) => {
        const out = event.outputBuffer.getChannelData(0);
        let i = 0;
        while (i < out.length && blocks.length) {
          const block = blocks[0];
          const n = Math.min(out.length - i, block.length - at);
          out.set(block.subarray(at, at + n), i);
          i += n;
          at += n;
          a.played += n;
          if (at >= block.length) {
            blocks.shift();
            at = 0;
          }
        }
        if (i < out.length) out.fill(0, i);
        wake();
      };
      a.push = (block) => blocks.push(block);
      a.clear = () => {
        blocks.length = 0;
        at = 0;
      };
      a.kind = 'ScriptProcessor';
    }
    a.node.connect(gain);
    await context.resume();
    audio = a;
    starting = false;
    notice('');
    wake();
  }
  function audioRate() {
    return audio && audio.context.state === 'running' ? audio.rate : 0;
  }
  function audioPush(samples) {
    if (!audio) return;
    pending.push(samples.slice());
    pendingLength += samples.length;
    if (pendingLength >= 2048) flushAudio();
  }
  function flushAudio() {
    if (!audio || !pendingLength) return;
    const block = new Float32Array(pendingLength);
    let at = 0;
    for (const p of pending) {
      block.set(p, at);
      at += p.length;
    }
    pending = [];
    pendingLength = 0;
    audio.push(block);
  }
  function audioPlayed() { return audio ? audio.played : 0; }
  // The loudness of what is playing now (root mean square, 0..1), for the page's tests.
  function audioLevel() {
    if (!audio) return 0;
    const data = new Float32Array(audio.analyser.fftSize);
    audio.analyser.getFloatTimeDomainData(data);
    let sum = 0;
    for (const v of data) sum += v * v;
    return Math.sqrt(sum / data.length);
  }

  // --- Buttons.
  function toggleMute() {
    muted = !muted;
    if (audio) audio.gain.gain.value = muted ? 0 : 1;
    $('mute').textContent = muted ? 'Sound' : 'Mute';
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  $('mute').addEventListener('click', () => { toggleMute(); startSound(); });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', (event) => {
    openFile(event.target.files[0]);
    event.target.value = '';
  });
  $('again').addEventListener('click', () => {
    startSound();
    if (magazine) magazine.pending = true;
    offerMagazine();
  });
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (files && files.length) openFile(files[0]);
  });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // --- The program's start and end.
  function waitMagazine(folder) {
    return new Promise((resolve) => {
      magazineWaiter = {folder, resolve: () => {
        if (magazine && magazine.scriptText) {
          Module.FS.mkdirTree('/script');
          Module.FS.writeFile('/script/' + scriptName, magazine.scriptText);
          resolve('/script/' + scriptName);
        } else {
          resolve('');
        }
      }};
      offerMagazine();
    });
  }
  function takeQuitRequest() {
    const q = quitRequested;
    quitRequested = false;
    return q;
  }
  function programEnded(code, report, output) {
    running = false;
    stats.ended = {code, report, output};
    pending = [];  // what the program left unplayed goes with it
    pendingLength = 0;
    if (audio) audio.clear();
    if (magazine && magazine.fresh) {  // a magazine given while the reader ran opens now
      magazine.fresh = false;
      offerMagazine();
      return;
    }
    const title = code === 0 ? 'The magazine has closed'
                : code < 0 ? 'The page has failed' : 'The reader stopped (exit code ' + code + ')';
    const text = code === 0 ? 'Read it again, or open another issue.' : report;
    // A failed page cannot run again; a library the reader refused would only fail again.
    showMessage(title, text, output.trim(), code >= 0, code === 0);
  }
  layout();
  if (typeof WebAssembly !== 'object') {
    showMessage('No WebAssembly', 'This browser cannot run the reader: it has no WebAssembly.', '', false);
  } else {
    loadBesideThePage();
  }

  return {sleep, nextInput, present, screenshot, audioRate, audioPush, audioPlayed, audioLevel,
          waitMagazine, takeQuitRequest, programEnded, stats,
          get audioState() { return audio ? audio.context.state : 'none'; },
          get audioKind() { return audio ? audio.kind : ''; },
          grab, give, openFile};
})();

var Module = {
  noExitRuntime: true,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => KltPage.programEnded(-1, 'The program stopped: ' + what + '. Reload the page to start again.', ''),
};
