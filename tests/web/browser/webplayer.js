// Plays an album's index.html in Debian's Chromium (headless, through its
// DevTools protocol) the way a person would, and writes down what the page
// showed and when: result.json and screenshots in OUT_FOLDER. tst_webplayer
// checks them.
//   node webplayer.js SCENARIO URL OUT_FOLDER [OPTIONS_JSON]
// SCENARIO: landscape ("brief": only up to the second photo), phone, bad,
// empty, sizes (the page at one viewport size: every element's box), held
// (an arrow key held down over big photos: what was loaded and aborted),
// music (music the browser cannot play), kinds (every photo of the album in
// turn), cases (short cases, each on a page of its own in one browser),
// bench (for bench/webplayer.sh).
// Needs ORV_CHROMIUM (the browser) and puppeteer-core on NODE_PATH.
'use strict';

const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [scenario, url, out, optionsJson] = process.argv.slice(2);
const options = optionsJson ? JSON.parse(optionsJson) : {};
const result = { scenario, url, steps: [] };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the page shows now, as a person sees it.
function pageState() {
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  };
  const img = document.querySelector('#photo-layer canvas');
  const play = document.getElementById('play-album');
  const title = document.getElementById('title');
  // Whether a click at the middle of an element reaches it.
  const hit = (el) => {
    const r = el.getBoundingClientRect();
    return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === el;
  };
  const panel = document.getElementById('panel');
  const music = document.getElementById('music');
  const start = document.getElementById('start');
  return {
    now: performance.now(),
    viewport: [innerWidth, innerHeight],
    start: !start.hidden && getComputedStyle(start).display !== 'none',
    stage: !document.getElementById('stage').hidden,
    title: document.getElementById('title').textContent,
    documentTitle: document.title,
    button: play.textContent,
    play: { rect: box(play), shown: !play.hidden && getComputedStyle(play).display !== 'none', hit: hit(play) },
    titleBox: { rect: box(title), cut: title.scrollHeight > title.clientHeight + 1 },
    startNote: document.getElementById('start-note').textContent,
    active: document.activeElement ? document.activeElement.id : '',
    fullscreen: !!document.fullscreenElement,
    wakeLocks: window.orvellaTest.wakeLocks,
    photo: img ? { src: img.dataset.src, rect: box(img), natural: img.dataset.natural.split(' ').map(Number),
                   keyed: getComputedStyle(img).filter.includes('colour-key') } : null,
    panel: panel.hidden ? null : panel.textContent,
    buttons: [...document.querySelectorAll('#toolbar button')].map((b) => ({
      rect: box(b), picture: box(b.firstChild), natural: [b.firstChild.naturalWidth, b.firstChild.naturalHeight],
      label: b.getAttribute('aria-label'), description: document.getElementById(b.getAttribute('aria-describedby'))
        .textContent })),
    escapeLabel: document.getElementById('escape-label').hidden ? null
      : { rect: box(document.getElementById('escape-label')), text: document.getElementById('escape-label').textContent },
    webLabel: document.getElementById('web-label').hidden ? null
      : { rect: box(document.getElementById('web-label')), text: document.getElementById('web-label').textContent,
          href: document.getElementById('web-label').href },
    panelRect: panel.hidden ? null : box(panel),
    icon: (document.querySelector('link[rel~="icon"]') || { href: '' }).href.slice(0, 22),
    loader: window.orvellaPlayer ? window.orvellaPlayer.stats : null,
    hint: document.getElementById('hint').hidden ? null
      : { rect: box(document.getElementById('hint')), text: document.getElementById('hint').textContent },
    music: { src: music.currentSrc, paused: music.paused, ended: music.ended, time: music.currentTime,
             error: music.error ? music.error.code : 0 },
    background: getComputedStyle(document.getElementById('background')).backgroundImage,
    timeline: window.orvellaTest,
  };
}

// Notes when photos and messages reach the page, from the click on, and
// whether the screen is kept on. refuse: the browser refuses sound and
// has no full screen, as some phones do.
function instrument(refuse) {
  window.orvellaTest = { clickAt: -1, photos: [], messages: [], keys: [], wakeLocks: 0, fetches: [], decodes: [] };
  const t = window.orvellaTest;
  // Every load and decode the page starts, and how it ended.
  const fetch = window.fetch.bind(window);
  window.fetch = (what, init) => {
    const f = { url: String(what), at: performance.now(), end: -1, aborted: false };
    t.fetches.push(f);
    return fetch(what, init).then((r) => r.blob().then((b) => {
      f.end = performance.now();
      return new Response(b, { status: r.status, statusText: r.statusText, headers: r.headers });
    })).catch((e) => { f.end = performance.now(); f.aborted = e && e.name === 'AbortError'; throw e; });
  };
  const decode = window.createImageBitmap.bind(window);
  window.createImageBitmap = (...args) => {
    const d = { at: performance.now(), end: -1, from: args[0] && args[0].constructor.name };
    t.decodes.push(d);
    return decode(...args).finally(() => { d.end = performance.now(); });
  };
  if (navigator.wakeLock) {
    const request = navigator.wakeLock.request.bind(navigator.wakeLock);
    navigator.wakeLock.request = (type) => request(type).then((lock) => {
      t.wakeLocks++;
      lock.addEventListener('release', () => t.wakeLocks--);
      return lock;
    });
  }
  if (refuse) {
    HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
    delete Element.prototype.requestFullscreen;
    delete Element.prototype.webkitRequestFullscreen;
  }
  document.addEventListener('click', (e) => {
    if (e.target && e.target.id === 'play-album') t.clickAt = performance.now();
  }, true);
  document.addEventListener('keydown', (e) => t.keys.push({ key: e.key, at: performance.now() }), true);
  document.addEventListener('DOMContentLoaded', () => {
    const layer = document.getElementById('photo-layer');
    const panel = document.getElementById('panel');
    new MutationObserver(() => {
      const img = layer.querySelector('canvas');
      if (!img) return;
      const entry = { src: img.dataset.src, at: performance.now(), painted: -1 };
      t.photos.push(entry);
      requestAnimationFrame(() => requestAnimationFrame(() => { entry.painted = performance.now(); }));
    }).observe(layer, { childList: true });
    new MutationObserver(() => {
      t.messages.push({ text: panel.hidden ? null : panel.textContent, at: performance.now() });
    }).observe(panel, { childList: true, characterData: true, subtree: true, attributes: true });
  });
}

let userData = '';
let browserPid = 0;
async function launch(viewport) {
  // A fresh profile for every run, gone afterwards.
  userData = fs.mkdtempSync(path.join(out, 'profile-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.ORV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--user-data-dir=' + userData,
           '--autoplay-policy=user-gesture-required'],
  });
  browserPid = browser.process().pid;
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(instrument, !!options.refuse);
  page.on('pageerror', (e) => result.steps.push({ step: 'page error', error: String(e) }));
  page.on('console', (m) => {
    if (m.type() === 'error') result.steps.push({ step: 'console error', error: m.text() });
  });
  result.httpErrors = [];
  result.aborted = [];
  page.on('response', (r) => { if (r.status() >= 400) result.httpErrors.push(r.status() + ' ' + r.url()); });
  page.on('requestfailed', (r) => result.aborted.push(r.url().replace(/^.*\//, '') + ' ' + r.failure().errorText));
  return { browser, page };
}

async function step(page, name, shot) {
  const state = await page.evaluate(pageState);
  state.step = name;
  if (shot) {
    state.screenshot = name + '.png';
    await page.screenshot({ path: path.join(out, state.screenshot) });
  }
  result.steps.push(state);
  return state;
}

async function photoCount(page) {
  return page.evaluate(() => window.orvellaTest.photos.length);
}

async function waitForPhotos(page, n, timeoutMs) {
  await page.waitForFunction((k) => window.orvellaTest.photos.length >= k, { timeout: timeoutMs, polling: 20 }, n);
  // Drawn, not only put in the page.
  await page.waitForFunction((k) => window.orvellaTest.photos[k - 1].painted > 0, { polling: 20 }, n);
}

async function landscape(page) {
  const delay = options.delay;
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await step(page, 'start', true);
  await page.click('#play-album');
  await sleep(1000);
  await step(page, 'loading', true);
  await sleep(1000);
  await step(page, 'music');
  await waitForPhotos(page, 1, delay + 10000);
  await step(page, 'first', true);
  await page.hover('#web-label');
  await step(page, 'hover address', true);
  await page.hover('#toolbar button:nth-child(2)');
  await step(page, 'hover play');
  await page.mouse.move(5, 5);
  await waitForPhotos(page, 2, delay + 10000);
  await step(page, 'second', true);
  if (options.brief) return;
  await page.keyboard.press('ArrowRight');
  await waitForPhotos(page, 3, 10000);
  await step(page, 'right', true);
  await page.keyboard.press('ArrowLeft');
  await waitForPhotos(page, 4, 10000);
  await step(page, 'left');
  // The show stands after a step: Space plays on, then pauses.
  await page.keyboard.press('Space');
  await waitForPhotos(page, 5, 10000);
  await step(page, 'played');
  await page.keyboard.press('Space');
  await sleep(300);
  await step(page, 'paused');
  await sleep(delay + 700);
  await step(page, 'still paused');
  await page.keyboard.press('Space');
  await waitForPhotos(page, 6, 10000);
  await step(page, 'played again');
  await sleep(700);
  await step(page, 'playing');
  await page.keyboard.press('Escape');
  await sleep(300);
  await step(page, 'escape', true);
  // Played again: the show starts afresh.
  const before = await photoCount(page);
  await page.click('#play-album');
  await waitForPhotos(page, before + 1, delay + 10000);
  await step(page, 'again', true);
}

async function swipe(page, fromX, toX, y) {
  await page.touchscreen.touchStart(fromX, y);
  for (let i = 1; i <= 5; i++) await page.touchscreen.touchMove(fromX + ((toX - fromX) * i) / 5, y);
  await page.touchscreen.touchEnd();
}

async function phone(page) {
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await step(page, 'start', true);
  await page.tap('#play-album');
  await waitForPhotos(page, 1, options.delay + 10000);
  await step(page, 'first', true);
  await swipe(page, 900, 200, 960); // to the left: the next photo
  await waitForPhotos(page, 2, 10000);
  await step(page, 'swiped left', true);
  await swipe(page, 540, 560, 1500); // up and down is no step
  await page.touchscreen.touchStart(540, 1400);
  await page.touchscreen.touchMove(560, 600);
  await page.touchscreen.touchEnd();
  await sleep(500);
  await step(page, 'swiped up');
  await swipe(page, 200, 900, 960); // to the right: back
  await waitForPhotos(page, 3, 10000);
  await step(page, 'swiped right', true);
}

async function bad(page) {
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await step(page, 'start', true);
  await page.click('#play-album');
  await waitForPhotos(page, 1, options.delay + 10000);
  await step(page, 'first', true);
  await page.waitForFunction(() => /cannot be shown/.test(document.getElementById('panel').textContent) &&
                             !document.getElementById('panel').hidden, { timeout: options.delay + 10000, polling: 20 });
  await step(page, 'note', true);
  await waitForPhotos(page, 2, options.delay + 10000);
  await step(page, 'after', true);
}

async function empty(page) {
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await page.click('#play-album');
  await sleep(options.delay + 700);
  await step(page, 'tick', true);
}

// Every photo of the album in turn: a screenshot of each once it is
// painted, then Right for the next (options.count photos).
async function kinds(page) {
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await page.click('#play-album');
  await waitForPhotos(page, 1, options.delay + 10000);
  for (let k = 1; k <= options.count; k++) {
    await sleep(200);
    await step(page, 'photo ' + k, true);
    if (k === options.count) break;
    await page.keyboard.press('ArrowRight');
    await waitForPhotos(page, k + 1, 10000);
  }
}

// The start screen (looked at once the page has had a while), the
// loading text just after the click, and the first photo.
async function startToFirstPhoto(page, whileMs) {
  await page.goto(url, { waitUntil: 'load' });
  await sleep(whileMs);
  await step(page, 'start', true);
  await page.click('#play-album');
  await sleep(500);
  await step(page, 'loading', true);
  await waitForPhotos(page, 1, options.delay + 10000);
  await step(page, 'first', true);
}

// The page at one size (options.width x options.height): up to the first
// photo, then the hint of the Exit button.
async function sizes(page) {
  await startToFirstPhoto(page, 300);
  await page.hover('#toolbar button:nth-child(5)');
  await sleep(200);
  await step(page, 'hint', true);
}

// Presses of Right, gap ms apart, as a key held down: the browser's own
// input, or (exact) key events made in the page on its own clock.
async function holdRight(page, presses, gap, exact) {
  if (exact) {
    await page.evaluate((n, ms) => new Promise((done) => {
      let i = 0;
      const press = () => {
        const target = document.activeElement || document.body;
        target.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
        target.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowRight', bubbles: true }));
        if (++i < n) setTimeout(press, ms); else done();
      };
      press();
    }), presses, gap);
    return;
  }
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press('ArrowRight');
    await sleep(gap);
  }
}

// The photo a press asked for painted after the last press, and when.
async function lastPressPainted(page, want, timeoutMs) {
  await page.waitForFunction((src) => {
    const t = window.orvellaTest;
    const last = t.keys[t.keys.length - 1].at;
    return t.photos.some((p) => p.src === src && p.at >= last && p.painted > 0);
  }, { timeout: timeoutMs, polling: 10 }, want);
  return page.evaluate((src) => {
    const t = window.orvellaTest;
    const last = t.keys[t.keys.length - 1].at;
    const p = t.photos.find((q) => q.src === src && q.at >= last);
    return { lag: p.painted - last, after: t.photos.filter((q) => q.at >= last).map((q) => q.src) };
  }, want);
}

// An arrow key held down over big photos: what the page loaded, aborted
// and decoded, and which photos came on the screen after the last press.
async function held(page) {
  const presses = options.presses || 12;
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await page.click('#play-album');
  await waitForPhotos(page, 1, options.delay + 20000);
  await sleep(options.settle || 3000); // the next photo decoded ahead
  const before = await step(page, 'before');
  await holdRight(page, presses, options.gap || 20);
  result.last = await lastPressPainted(page, 'Images/img' + presses + '.jpg', 30000);
  await sleep(options.settle || 3000);
  const after = await step(page, 'after', true);
  result.keys = after.timeline.keys.length - before.timeline.keys.length;
}

// Music the browser cannot play: a note on the start screen, and one on
// the screen once the show runs, which goes on.
async function musicNote(page) {
  await startToFirstPhoto(page, 1500);
}

// Several short cases in one browser, each on a page of its own
// (options.cases: name, url, width, height, kind): "start" the start
// screen, then a click where Play is; "delay" Play, then up to waitMs for
// the first photo; "link" the web address label taken by the keyboard and
// Enter pressed on it.
async function cases(page) {
  const browser = page.browser();
  await page.close();
  result.cases = {};
  for (const c of options.cases) {
    const p = await browser.newPage();
    await p.setViewport({ width: c.width || 1920, height: c.height || 1080 });
    await p.evaluateOnNewDocument(instrument, false);
    const errors = [];
    p.on('pageerror', (e) => errors.push(String(e)));
    const steps = [];
    const note = async (name, shot) => {
      const state = await p.evaluate(pageState);
      state.step = name;
      if (shot) await p.screenshot({ path: path.join(out, c.name + '-' + name + '.png') });
      steps.push(state);
      return state;
    };
    await p.goto(c.url, { waitUntil: 'load' });
    await sleep(300);
    const start = await note('start', true);
    if (c.kind === 'start' && start.play.shown) {
      // Where a finger would press it.
      const r = start.play.rect;
      await p.mouse.click(r.x + r.w / 2, r.y + r.h / 2);
      await sleep(300);
      await note('clicked', true);
    } else if (c.kind === 'delay') {
      await p.click('#play-album');
      await waitForPhotos(p, 1, c.waitMs).catch(() => {});
      await note('waited');
    } else if (c.kind === 'link') {
      await p.click('#play-album');
      await waitForPhotos(p, 1, 10000);
      await p.focus('#web-label');
      await sleep(100);
      const focused = await note('focused', true);
      const node = await p.accessibility.snapshot({ root: await p.$('#web-label') });
      focused.accessible = node ? { role: node.role, name: node.name } : null;
      const opened = new Promise((done) => browser.once('targetcreated', (t) => done(t.url())));
      await p.keyboard.press('Enter');
      focused.opened = await Promise.race([opened, sleep(5000).then(() => '')]);
    }
    result.cases[c.name] = { steps, errors };
    await p.close();
  }
}

// For bench/webplayer.sh, not a test: in rounds, each on a fresh page
// without the browser's cache, the last of a held key's presses to its
// photo painted, and one step to a photo not decoded ahead (Left) to its
// photo painted: one photo's load and decode on the same page. Then every
// photo once, and the renderer's memory.
async function bench(page) {
  const rounds = options.rounds || 5, presses = options.presses || 12;
  await page.setCacheEnabled(false);
  // A network as slow as a home line (Mbit/s).
  if (options.mbits) await throttle(page, options.mbits);
  result.rounds = [];
  for (let r = 0; r < rounds; r++) {
    await page.goto(url, { waitUntil: 'load' });
    await sleep(300);
    await page.click('#play-album');
    await waitForPhotos(page, 1, options.delay + 20000);
    await sleep(3000);
    const loadsBefore = await page.evaluate(() => ({ ...window.orvellaPlayer.stats }));
    await holdRight(page, presses, options.gap || 20, true);
    const heldLag = await lastPressPainted(page, 'Images/img' + presses + '.jpg', 30000);
    const loads = await page.evaluate(() => ({ ...window.orvellaPlayer.stats }));
    await sleep(3000);
    await page.keyboard.press('ArrowLeft');
    const single = await lastPressPainted(page, 'Images/img' + (presses - 1) + '.jpg', 30000);
    // The same photo's load and decode alone, by the page's own means.
    const direct = await page.evaluate(async (src) => {
      const t0 = performance.now();
      const blob = await (await fetch(src + '?again', { cache: 'no-store' })).blob();
      const full = await createImageBitmap(blob);
      const small = await createImageBitmap(full, { resizeWidth: 1458, resizeHeight: 972, resizeQuality: 'medium' });
      full.close();
      small.close();
      return performance.now() - t0;
    }, 'Images/img' + (presses + 5) + '.jpg');
    const timeline = await page.evaluate((n) => {
      const t = window.orvellaTest;
      const first = t.keys[t.keys.length - n - 1].at;
      const rel = (x) => Math.round(x - first);
      return { keys: t.keys.slice(-n - 1).map((k) => rel(k.at)),
               fetches: t.fetches.filter((f) => f.end < 0 || f.end >= first).map((f) => [f.url.replace(/^.*\//, ''), rel(f.at), rel(f.end), f.aborted]),
               decodes: t.decodes.filter((d) => d.end < 0 || d.end >= first).map((d) => [d.from, rel(d.at), rel(d.end)]) };
    }, presses);
    result.rounds.push({ held: heldLag.lag, single: single.lag, direct, timeline,
                         loads: loads.loads - loadsBefore.loads, aborted: loads.aborted - loadsBefore.aborted,
                         decodes: loads.decodes - loadsBefore.decodes });
  }
  if (options.all === false) return;
  // Every photo once, then the renderer's memory.
  await page.goto(url, { waitUntil: 'load' });
  await sleep(300);
  await page.click('#play-album');
  await waitForPhotos(page, 1, options.delay + 20000);
  const count = await page.evaluate(() => window.orvellaShow.photos.length);
  for (let i = 1; i < count; i++) {
    await page.keyboard.press('ArrowRight');
    await lastPressPainted(page, 'Images/img' + i + '.jpg', 30000);
  }
  await sleep(1000);
  result.photos = count;
  result.renderers = renderers();
}

// The browser's own emulation of a slow line: every load of the page shares it.
async function throttle(page, mbits) {
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions', { offline: false, latency: 20,
    downloadThroughput: (mbits * 1e6) / 8, uploadThroughput: (mbits * 1e6) / 8 });
}

// The browser's renderer processes: their resident and peak memory (MiB).
function renderers() {
  const parent = (pid) => {
    try { return Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').split(' ')[1]); }
    catch (e) { return 0; }
  };
  const ours = (pid) => { for (let p = pid; p > 1; p = parent(p)) if (p === browserPid) return true; return false; };
  const out = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    let cmd = '';
    try { cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (e) { continue; }
    if (!cmd.includes('--type=renderer') || !ours(Number(pid))) continue;
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const kb = (key) => Number((new RegExp(key + ':\\s+(\\d+)').exec(status) || [0, 0])[1]);
    out.push({ pid: Number(pid), rssMiB: kb('VmRSS') / 1024, peakMiB: kb('VmHWM') / 1024 });
  }
  return out;
}

(async () => {
  const scenarios = { landscape, phone, bad, empty, sizes, held, music: musicNote, bench, kinds, cases };
  const viewport = scenario === 'phone'
    ? { width: 1080, height: 1920, isMobile: true, hasTouch: true, deviceScaleFactor: 1 }
    : { width: options.width || 1920, height: options.height || 1080 };
  let browser;
  let code = 0;
  try {
    if (!scenarios[scenario]) throw new Error('no scenario ' + scenario);
    const launched = await launch(viewport);
    browser = launched.browser;
    await scenarios[scenario](launched.page);
  } catch (e) {
    result.error = String(e && e.stack ? e.stack : e);
    code = 1;
  } finally {
    if (browser) await browser.close().catch(() => {});
    if (userData) fs.rmSync(userData, { recursive: true, force: true });
    fs.writeFileSync(path.join(out, 'result.json'), JSON.stringify(result, null, 1));
  }
  process.exit(code);
})();
