// Plays an album's index.html in Debian's Chromium (headless, through its
// DevTools protocol) the way a person would, and writes down what the page
// showed and when: result.json and screenshots in OUT_FOLDER. tst_webplayer
// checks them.
//   node webplayer.js SCENARIO URL OUT_FOLDER [OPTIONS_JSON]
// SCENARIO: landscape ("brief": only up to the second photo),
// phone, bad, empty, kinds, measure. Needs ORV_CHROMIUM (the browser) and
// puppeteer-core on NODE_PATH.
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
  const img = document.querySelector('#photo-layer img');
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
    button: document.getElementById('play-album').textContent,
    startNote: document.getElementById('start-note').textContent,
    active: document.activeElement ? document.activeElement.id : '',
    fullscreen: !!document.fullscreenElement,
    wakeLocks: window.orvellaTest.wakeLocks,
    photo: img ? { src: img.getAttribute('src'), rect: box(img), natural: [img.naturalWidth, img.naturalHeight],
                   keyed: getComputedStyle(img).filter.includes('colour-key') } : null,
    panel: panel.hidden ? null : panel.textContent,
    buttons: [...document.querySelectorAll('#toolbar button')].map((b) => ({
      rect: box(b), picture: box(b.firstChild), natural: [b.firstChild.naturalWidth, b.firstChild.naturalHeight],
      label: b.getAttribute('aria-label'), description: document.getElementById(b.getAttribute('aria-describedby'))
        .textContent })),
    escapeLabel: { rect: box(document.getElementById('escape-label')),
                   text: document.getElementById('escape-label').textContent },
    webLabel: { rect: box(document.getElementById('web-label')),
                text: document.getElementById('web-label').textContent },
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
  window.orvellaTest = { clickAt: -1, photos: [], messages: [], keys: [], wakeLocks: 0 };
  const t = window.orvellaTest;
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
      const img = layer.querySelector('img');
      if (!img) return;
      const entry = { src: img.getAttribute('src'), at: performance.now(), painted: -1 };
      t.photos.push(entry);
      requestAnimationFrame(() => requestAnimationFrame(() => { entry.painted = performance.now(); }));
    }).observe(layer, { childList: true });
    new MutationObserver(() => {
      t.messages.push({ text: panel.hidden ? null : panel.textContent, at: performance.now() });
    }).observe(panel, { childList: true, characterData: true, subtree: true, attributes: true });
  });
}

let userData = '';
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
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(instrument, !!options.refuse);
  page.on('pageerror', (e) => result.steps.push({ step: 'page error', error: String(e) }));
  page.on('console', (m) => {
    if (m.type() === 'error') result.steps.push({ step: 'console error', error: m.text() });
  });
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
  if (options.cases) result.layout = await compareLayout(page, JSON.parse(fs.readFileSync(options.cases, 'utf8')));
}

// The page's layout functions against the show core's answers.
function compareLayout(page, cases) {
  return page.evaluate((c) => {
    const P = window.orvellaPlayer;
    const wrong = [];
    const same = (a, b) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
    for (const s of c.screens) {
      const l = P.layoutFor(s.w, s.h);
      for (const k of ['photoBox', 'toolBar', 'panel', 'escapeLabel', 'webLabel'])
        if (!same(l[k], s[k])) wrong.push(`${s.w}x${s.h} ${k}: ${JSON.stringify(l[k])} not ${JSON.stringify(s[k])}`);
      s.buttons.forEach((b, i) => { if (!same(l.buttons[i], b)) wrong.push(`${s.w}x${s.h} button ${i}`); });
      s.pictures.forEach((b, i) => { if (!same(l.pictures[i], b)) wrong.push(`${s.w}x${s.h} picture ${i}`); });
    }
    for (const f of c.fits) {
      const r = P.fitPhoto(f.photo[0], f.photo[1], f.box[0], f.box[1]);
      if (!same(r, f.fit)) wrong.push(`fit ${f.photo} in ${f.box}: ${JSON.stringify(r)} not ${JSON.stringify(f.fit)}`);
    }
    return { checked: c.screens.length + c.fits.length, wrong };
  }, cases);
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

// For bench/webplayer.sh, not a test: click to the first photo painted,
// and Right to the next photo painted (decoded ahead meanwhile), in rounds.
async function measure(page) {
  const rounds = options.rounds || 5;
  result.rounds = [];
  for (let i = 0; i < rounds; i++) {
    await page.goto(url, { waitUntil: 'load' });
    await sleep(300);
    await page.click('#play-album');
    await waitForPhotos(page, 1, options.delay + 10000);
    for (let k = 2; k <= (options.steps || 4) + 1; k++) {
      await sleep(1000);
      await page.keyboard.press('ArrowRight');
      await waitForPhotos(page, k, 10000);
    }
    result.rounds.push(await page.evaluate(() => {
      const t = window.orvellaTest;
      return {
        clickToPainted: t.photos[0].painted - t.clickAt,
        steps: t.keys.map((key, i) => ({ photo: t.photos[i + 1].src, painted: t.photos[i + 1].painted - key.at })),
      };
    }));
  }
}

(async () => {
  const scenarios = { landscape, phone, bad, empty, kinds, measure };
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
