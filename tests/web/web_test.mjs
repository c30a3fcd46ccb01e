// The reader's web page in headless Chromium: it loads, fades in to the menu, opens an
// article and turns a page on real clicks, shows pixel for pixel what the headless host
// shows for the same script, plays sound, opens a library from the file picker (with the
// Sound Blaster when KLT.CFG is missing), and says clearly why it stopped on a corrupt one.
//
// usage: node web_test.mjs --site DIR --klt93 NATIVE_KLT93 --modules NODE_MODULES
//                          [--chromium PATH] [--figures]
// Serves DIR on 127.0.0.1 itself; NODE_MODULES holds playwright-core (scripts/web installs
// it from package-lock.json). Says "skipped" and exits 0 when Chromium is not installed.
import {execFileSync} from 'node:child_process';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = {chromium: '/usr/bin/chromium', figures: false};
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--figures') args.figures = true;
  else args[a.replace(/^--/, '')] = process.argv[++i];
}
if (!args.site || !args.klt93 || !args.modules) {
  console.error('usage: node web_test.mjs --site DIR --klt93 NATIVE_KLT93 --modules NODE_MODULES [--chromium PATH]');
  process.exit(64);
}
if (!fs.existsSync(args.chromium)) {
  console.log(`web: skipped: no Chromium at ${args.chromium} (apt-get install chromium)`);
  process.exit(0);
}
const {chromium} = createRequire(path.resolve(args.modules) + '/')('playwright-core');

// --- An 8-bit PNG (indexed or RGB) as RGBA bytes.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, type = 0, palette = null;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const kind = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8) throw new Error(`${file}: not 8 bits a sample`);
      type = data[9];
    } else if (kind === 'PLTE') {
      palette = data;
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const channels = {2: 3, 3: 1, 6: 4}[type];
  if (!channels) throw new Error(`${file}: colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += left;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        v += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) palette.copy(rgba, i * 4, rows[i] * 3, rows[i] * 3 + 3);
    else rows.copy(rgba, i * 4, i * channels, i * channels + 3);
    rgba[i * 4 + 3] = 255;
  }
  return {width, height, rgba};
}

// --- The pages, served here: the site at /, the site with a corrupt KLT.LIB at /corrupt/,
// and the site without its magazine at /empty/.
const site = path.resolve(args.site);
const corruptLib = Buffer.from('This is not a library at all, only some text of no use.\r\n'.repeat(40));
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  let name = decodeURIComponent(url.pathname);
  let variant = '';
  const m = name.match(/^\/(corrupt|empty)(\/.*)$/);
  if (m) {
    variant = m[1];
    name = m[2];
  }
  if (name === '/') name = '/index.html';
  const base = path.basename(name);
  let body = null;
  if (variant === 'corrupt' && base === 'KLT.LIB') body = corruptLib;
  else if (variant === 'empty' && (base === 'KLT.LIB' || base === 'KLT.CFG')) body = null;
  else if (base === 'web.script') body = fs.readFileSync(path.join(here, 'web.script'));
  else if (path.dirname(name) === '/' && fs.existsSync(path.join(site, base))) body = fs.readFileSync(path.join(site, base));
  if (!body) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, {'Content-Type': types[path.extname(base)] || 'application/octet-stream'});
  response.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// --- The headless host's screenshots of the same script.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'klt93-web-'));
for (const f of ['KLT.LIB', 'KLT.CFG']) fs.copyFileSync(path.join(site, f), path.join(work, f));
try {
  execFileSync(path.resolve(args.klt93), ['--headless', '--script', path.join(here, 'web.script')],
               {cwd: work, stdio: 'pipe'});
} catch (e) {
  if (e.status !== 125) throw new Error(`the headless run ended with ${e.status}: ${e.stderr}`);
}
const reference = (name) => readPng(path.join(work, name));

// --- The browser.
const browser = await chromium.launch({
  executablePath: args.chromium,
  args: ['--no-sandbox', '--autoplay-policy=user-gesture-required', '--mute-audio'],
});
let passed = 0, failed = 0;
const figures = {};
async function check(name, body) {
  try {
    await body();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
function assert(condition, message) {
  if (!condition) throw new Error(message);
}
async function until(page, predicate, arg, timeoutMs, what) {
  try {
    await page.waitForFunction(predicate, arg, {timeout: timeoutMs, polling: 50});
  } catch (e) {
    const state = await page.evaluate(() => ({ended: KltPage.stats.ended, presents: KltPage.stats.presents,
                                               message: document.getElementById('message').innerText}));
    throw new Error(`${what} (after ${timeoutMs} ms: ${JSON.stringify(state)})`);
  }
}
// The frame the page shows now, or a script's shot, as RGBA bytes.
async function grab(page, shot) {
  const encoded = await page.evaluate((shot) => {
    let image;
    if (shot) {
      image = KltPage.stats.shots[shot];
    } else {
      image = KltPage.grab();
    }
    if (!image) return null;
    let text = '';
    const data = image.data;
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return {width: image.width, height: image.height, data: btoa(text)};
  }, shot || '');
  if (!encoded) return null;
  return {width: encoded.width, height: encoded.height, rgba: Buffer.from(encoded.data, 'base64')};
}
// Waits until the page has presented nothing new for `quietMs`.
async function settle(page, quietMs = 400) {
  await page.waitForTimeout(100);
  await until(page, (quiet) => performance.now() - KltPage.stats.start - KltPage.stats.lastPresent > quiet,
              quietMs, 10000, 'the screen keeps changing');
}
function differences(a, b) {
  if (!a || !b) return 'missing';
  if (a.width !== b.width || a.height !== b.height) return `${a.width}x${a.height} against ${b.width}x${b.height}`;
  let count = 0, first = -1;
  for (let i = 0; i < a.rgba.length; i += 4) {
    if (a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] || a.rgba[i + 2] !== b.rgba[i + 2]) {
      if (first < 0) first = i / 4;
      count++;
    }
  }
  return count ? `${count} pixels differ, the first at (${first % a.width}, ${Math.floor(first / a.width)})` : '';
}

try {
  // The page on its own, clicked as a reader would, in a window that scales it by 1.25.
  const context = await browser.newContext({viewport: {width: 1000, height: 750}});
  const page = await context.newPage();
  const scale = 1000 / 800;
  const at = (x, y) => [(x + 0.5) * scale, (y + 0.5) * scale];
  // A click, then the pointer out of the way as the script does it: the reader reads the
  // position again after the press, so the pointer stays put a moment, as a hand keeps it.
  const clickAt = async (x, y) => {
    await page.mouse.click(...at(x, y));
    await page.waitForTimeout(100);
    await page.mouse.move(...at(600, 450));
  };
  const loaded = Date.now();
  await page.goto(origin + '/');
  await check('the page loads and shows its first frame; it asks for a click to start the sound', async () => {
    await until(page, () => KltPage.stats.firstFrame > 0, null, 20000, 'no frame');
    figures.firstFrameMs = await page.evaluate(() => KltPage.stats.firstFrame);
    const noticeText = await page.locator('#notice').innerText();
    assert(/click/i.test(noticeText), `the notice says "${noticeText}"`);
  });
  await check('the fade ends on the menu, as the headless host shows it', async () => {
    await until(page, () => KltPage.stats.presents > 60 && performance.now() - KltPage.stats.start - KltPage.stats.lastPresent > 500,
                null, 20000, 'the fade does not end');
    figures.menuMs = await page.evaluate(() => KltPage.stats.lastPresent);
    figures.loadToMenuWallMs = Date.now() - loaded;
    await page.mouse.move(...at(600, 450));
    await settle(page);
    const diff = differences(await grab(page), reference('web-02-menu.png'));
    assert(!diff, diff);
    // Frames go out only when the screen changed, at most one a retrace (70 a second).
    const fade = await page.evaluate(() => KltPage.stats.presentTimes);
    const retrace = (ms) => Math.floor(ms * 70 / 1000);
    for (let i = 1; i < fade.length; ++i)
      assert(retrace(fade[i]) > retrace(fade[i - 1]), `two frames in the retrace at ${fade[i]} ms`);
    const before = await page.evaluate(() => KltPage.stats.presents);
    await page.waitForTimeout(1000);
    assert(await page.evaluate(() => KltPage.stats.presents) === before, 'frames while nothing changes');
  });
  await check('a click on a menu entry opens the article, and starts the sound', async () => {
    await clickAt(90, 116);
    await settle(page);
    const diff = differences(await grab(page), reference('web-03-article.png'));
    assert(!diff, diff);
    assert(await page.locator('#notice').isHidden(), 'the notice about the sound is still shown');
  });
  await check('a second click turns the page', async () => {
    await clickAt(156, 566);
    await settle(page);
    const diff = differences(await grab(page), reference('web-04-page-2.png'));
    assert(!diff, diff);
  });
  await check('the sound runs: the context plays and the music is not silent', async () => {
    await until(page, () => KltPage.audioState === 'running', null, 5000, 'the sound does not start');
    let loudest = 0;
    for (let i = 0; i < 40 && loudest < 0.01; ++i) {
      await page.waitForTimeout(50);
      loudest = Math.max(loudest, await page.evaluate(() => KltPage.audioLevel()));
    }
    figures.audioKind = await page.evaluate(() => KltPage.audioKind);
    assert(loudest >= 0.01, `the loudest level heard is ${loudest}`);
    const played = await page.evaluate(() => KltPage.audioPlayed());
    assert(played > 0, 'no sample has been played');
  });
  await check('the mute button and M silence the music and bring it back; Alt+Enter goes fullscreen', async () => {
    const level = async () => {
      let loudest = 0;
      for (let i = 0; i < 10; ++i) {
        await page.waitForTimeout(50);
        loudest = Math.max(loudest, await page.evaluate(() => KltPage.audioLevel()));
      }
      return loudest;
    };
    await page.locator('#mute').click();
    assert(await level() < 0.001, 'the mute button leaves the music on');
    await page.keyboard.press('m');
    assert(await level() >= 0.01, 'M does not bring the music back');
    await page.keyboard.press('Alt+Enter');
    await until(page, () => !!document.fullscreenElement, null, 3000, 'no fullscreen');
    await page.locator('#fullscreen').click();
    await until(page, () => !document.fullscreenElement, null, 3000, 'fullscreen stays');
  });
  if (args.figures) {
    // CPU of the browser's processes (by type) while the page idles on the menu with music.
    await clickAt(254, 566);  // back to the menu (KI)
    await page.waitForTimeout(2000);
    const cpu = () => {
      const total = {};
      for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
        try {
          const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
          if (!cmd.includes('chromium')) continue;
          const type = (cmd.match(/--type=([a-z-]+)/) || [, 'browser'])[1] +
                       (/--utility-sub-type=audio/.test(cmd) ? '-audio' : '');
          const stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
          total[type] = (total[type] || 0) + (Number(stat[11]) + Number(stat[12])) / 100;
        } catch (e) { /* gone */ }
      }
      return total;
    };
    const c0 = cpu(), t0 = Date.now();
    await page.waitForTimeout(20000);
    const c1 = cpu(), seconds = (Date.now() - t0) / 1000;
    figures.idleCpuPercent = {};
    for (const type of Object.keys(c1))
      figures.idleCpuPercent[type] = Math.round((c1[type] - (c0[type] || 0)) / seconds * 1000) / 10;
  }
  await context.close();

  // The fallback sound path (no AudioWorklet, as on pages served over plain http from
  // another machine); the exit button, and reading the magazine again.
  const fallback = await browser.newPage({viewport: {width: 800, height: 600}});
  await fallback.goto(origin + '/?audio=scriptprocessor');
  await check('the ScriptProcessor sound path plays the music too', async () => {
    await until(fallback, () => KltPage.stats.presents > 60 && performance.now() - KltPage.stats.start - KltPage.stats.lastPresent > 500,
                null, 20000, 'the menu does not come');
    await fallback.mouse.click(600.5, 450.5);  // nothing there: only starts the sound
    await until(fallback, () => KltPage.audioState === 'running', null, 5000, 'the sound does not start');
    let loudest = 0;
    for (let i = 0; i < 40 && loudest < 0.01; ++i) {
      await fallback.waitForTimeout(50);
      loudest = Math.max(loudest, await fallback.evaluate(() => KltPage.audioLevel()));
    }
    assert(await fallback.evaluate(() => KltPage.audioKind) === 'ScriptProcessor', 'not the fallback');
    assert(loudest >= 0.01, `the loudest level heard is ${loudest}`);
  });
  await check('the exit button closes the magazine; it can be read again', async () => {
    // KI ends the reader on the press. A button is hit by the colour under the pointer's tip
    // as it was last drawn, so the pointer rests on it first.
    await fallback.mouse.move(254.5, 566.5);
    await fallback.waitForTimeout(300);
    await fallback.mouse.click(254.5, 566.5);
    await until(fallback, () => KltPage.stats.ended, null, 10000, 'the reader does not end');
    const ended = await fallback.evaluate(() => KltPage.stats.ended);
    assert(ended.code === 0, `exit code ${ended.code}`);
    assert(/has closed/.test(await fallback.locator('#message').innerText()), 'no message');
    const before = await fallback.evaluate(() => KltPage.stats.presents);
    await fallback.locator('#again').click();
    await until(fallback, (n) => KltPage.stats.presents > n + 60, before, 20000, 'the magazine does not open again');
    assert(await fallback.locator('#message').isHidden(), 'the message stays');
    const played = await fallback.evaluate(() => KltPage.audioPlayed());
    await fallback.waitForTimeout(500);
    const later = await fallback.evaluate(() => KltPage.audioPlayed());
    assert(later > played, 'the sound does not go on');
  });
  await fallback.close();

  // The script's timeline: the same clicks at the same virtual times as headless.
  const scripted = await browser.newPage({viewport: {width: 800, height: 600}});
  await scripted.goto(origin + '/?script=web.script');
  await check('a scripted run shows what the headless host shows, shot for shot', async () => {
    await until(scripted, () => KltPage.stats.ended, null, 30000, 'the script does not end');
    const ended = await scripted.evaluate(() => KltPage.stats.ended);
    assert(ended.code === 125 && /script ended/.test(ended.report), `it ended with ${JSON.stringify(ended)}`);
    for (const shot of ['web-01-fade.png', 'web-02-menu.png', 'web-03-article.png', 'web-04-page-2.png']) {
      const diff = differences(await grab(scripted, shot), reference(shot));
      assert(!diff, `${shot}: ${diff}`);
    }
  });
  await scripted.close();

  // A corrupt library: the reader's exit code and what it means, not a blank screen.
  const corrupt = await browser.newPage();
  await corrupt.goto(origin + '/corrupt/');
  await check('a corrupt KLT.LIB ends with a clear message', async () => {
    await until(corrupt, () => KltPage.stats.ended, null, 20000, 'the reader does not end');
    const ended = await corrupt.evaluate(() => KltPage.stats.ended);
    assert(ended.code === 3, `exit code ${ended.code}`);
    const text = await corrupt.locator('#message').innerText();
    assert(/exit code 3/.test(text) && /KLT\.LIB cannot be opened/.test(text), `the message says "${text}"`);
    assert(await corrupt.locator('#message').isVisible(), 'the message is not shown');
  });
  await corrupt.close();

  // No magazine beside the page: the file picker opens one, with the Sound Blaster.
  const empty = await browser.newPage();
  await empty.goto(origin + '/empty/');
  await check('without a magazine the page offers to open one; the picked KLT.LIB runs without KLT.CFG', async () => {
    await until(empty, () => /Open a magazine/.test(document.getElementById('message').innerText), null, 20000,
                'no offer to open a magazine');
    await empty.setInputFiles('#file', path.join(site, 'KLT.LIB'));
    await until(empty, () => KltPage.stats.presents > 60, null, 20000, 'the picked magazine does not show');
    await empty.waitForTimeout(300);
    const ended = await empty.evaluate(() => KltPage.stats.ended);
    assert(!ended, `it ended: ${JSON.stringify(ended)}`);
    assert(await empty.locator('#message').isHidden(), 'a message covers the screen');
  });
  await check('a corrupt KLT.LIB dropped on the page replaces the magazine and says why it stops', async () => {
    await empty.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new TextEncoder().encode(bytes)], 'KLT.LIB'));
      window.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, corruptLib.toString('latin1'));
    await until(empty, () => KltPage.stats.ended && KltPage.stats.ended.code === 3, null, 20000, 'the dropped library does not run');
    const text = await empty.locator('#message').innerText();
    assert(/exit code 3/.test(text), `the message says "${text}"`);
  });
  await empty.close();
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, {recursive: true, force: true});
}
if (Object.keys(figures).length) console.log('web figures: ' + JSON.stringify(figures));
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
