// The album's web player: plays the show of showdata.js as the album's viewer
// does, with the viewer's layout (orvellaLayout, generated from its show
// core), its timers, commands and texts. The start button gives the browser
// the click it wants before it lets a page play sound or go full screen.
(function () {
  'use strict';

  var L = window.orvellaLayout;
  var album = readAlbum(window.orvellaShow);
  var $ = function (id) { return document.getElementById(id); };
  var background = $('background'), stage = $('stage'), photoLayer = $('photo-layer'), panel = $('panel');
  var hint = $('hint'), toolbar = $('toolbar'), escapeLabel = $('escape-label'), webLabel = $('web-label');
  var start = $('start'), playButton = $('play-album'), startNote = $('start-note'), music = $('music');
  var keyCorner = $('colour-key-corner');

  // The data file is written by the album's compile; anything missing or of
  // the wrong kind counts as not there, as a missing key does in the viewer.
  function readAlbum(data) {
    var d = data && typeof data === 'object' ? data : {};
    var str = function (v) { return typeof v === 'string' ? v : ''; };
    return {
      found: !!data,
      title: str(d.title),
      delay: typeof d.delay === 'number' && isFinite(d.delay) ? Math.trunc(d.delay) : 3000,
      background: str(d.background),
      tiled: d.tiled === true,
      music: str(d.music),
      photos: Array.isArray(d.photos) ? d.photos.filter(function (p) { return typeof p === 'string'; }) : []
    };
  }

  // ---- layout: the viewer's, for a screen of W x H pixels ----

  function div(a, b) { return Math.trunc(a / b); }
  function rect(x, y, w, h) { return { x: x, y: y, w: w, h: h }; }

  function layoutFor(W, H) {
    var pb = L.photoBox, margin = div(W, pb.marginDivisor), width = W - 2 * margin;
    var height = Math.min(Math.trunc(width * pb.ratio), H - 2 * div(H, pb.marginDivisor));
    var bar = rect(div(W - L.toolBar.w, 2), H - L.toolBar.fromBottom, L.toolBar.w, L.toolBar.h);
    var buttons = [], pictures = [];
    for (var i = 0; i < L.commands.length; i++) {
      var b = rect(bar.x + i * L.button.w, bar.y, L.button.w, L.button.h);
      buttons.push(b);
      pictures.push(rect(b.x + div(b.w - L.picture.w, 2), b.y + div(b.h - L.picture.h, 2), L.picture.w, L.picture.h));
    }
    var p = L.panel, e = L.escapeLabel, w = L.webLabel;
    return {
      photoBox: rect(margin, div(H - height, 2), width, height),
      toolBar: bar, buttons: buttons, pictures: pictures,
      panel: rect(p.left, p.top, W - p.left - p.right, H - p.top - p.bottom),
      escapeLabel: rect(e.left, H - e.fromBottom, e.w, e.h),
      webLabel: rect(W - w.fromRight, H - w.fromBottom, w.w, w.h)
    };
  }

  // Centred in the box, shrunk to fit, never enlarged (box coordinates).
  function fitPhoto(pw, ph, bw, bh) {
    if (pw <= 0 || ph <= 0 || bw <= 0 || bh <= 0) return rect(0, 0, 0, 0);
    var fw = pw, fh = ph;
    if (pw > bw || ph > bh) {
      var a = pw / ph;
      if (pw > ph) {
        fw = bw; fh = Math.trunc(bw / a);
        if (fh > bh) { fh = bh; fw = Math.trunc(bh * a); }
      } else {
        fh = bh; fw = Math.trunc(bh * a);
        if (fw > bw) { fw = bw; fh = Math.trunc(bw / a); }
      }
      fw = Math.min(Math.max(fw, 1), bw);
      fh = Math.min(Math.max(fh, 1), bh);
    }
    return rect(div(bw - fw, 2), div(bh - fh, 2), fw, fh);
  }

  function place(el, r) {
    el.style.left = r.x + 'px'; el.style.top = r.y + 'px';
    el.style.width = r.w + 'px'; el.style.height = r.h + 'px';
  }

  var screen = null;
  function relayout() {
    screen = layoutFor(window.innerWidth, window.innerHeight);
    place(panel, screen.panel);
    place(escapeLabel, screen.escapeLabel);
    place(webLabel, screen.webLabel);
    var buttons = toolbar.children;
    for (var i = 0; i < buttons.length; i++) {
      var b = screen.buttons[i], pic = screen.pictures[i];
      place(buttons[i], b);
      place(buttons[i].firstChild, rect(pic.x - b.x, pic.y - b.y, pic.w, pic.h));
    }
    if (shown) placePhoto(shown);
    if (hintFor) showHint(hintFor);
  }

  function placePhoto(img) {
    var box = screen.photoBox;
    var fit = fitPhoto(img.naturalWidth, img.naturalHeight, box.w, box.h);
    place(img, rect(box.x + fit.x, box.y + fit.y, fit.w, fit.h));
    if (img.classList.contains('keyed')) {
      // The key is the bottom-left pixel of the photo as drawn.
      keyCorner.setAttribute('x', 0); keyCorner.setAttribute('y', fit.h - 1);
      keyCorner.setAttribute('width', 1); keyCorner.setAttribute('height', 1);
    }
  }

  // ---- the show: the viewer's timers, position and commands ----

  var running = false;
  var position = 0, current = -1;
  var startTimer = 0, playTimer = 0, playDeadline = -1;
  var message = '', messageVisible = false;
  var shown = null, shownPath = '', wanted = '';
  var decodes = {}; // path -> {img, done, ok}: in flight or decoded ahead
  var now = function () { return performance.now(); };
  var count = function () { return album.photos.length; };
  var wrap = function (i) { var n = count(); return n === 0 ? 0 : ((i % n) + n) % n; };

  function setMessage(text, visible) {
    message = text; messageVisible = visible;
    if (panel.textContent !== text) panel.textContent = text;
    panel.hidden = !visible;
  }

  function enableShowTimer() {
    // A delay of 0 or less never ticks; enabling a running timer changes nothing.
    if (album.delay > 0 && playDeadline < 0) {
      playDeadline = now() + album.delay;
      armShowTimer();
    }
  }
  function stopShowTimer() { playDeadline = -1; clearTimeout(playTimer); }
  function armShowTimer() {
    clearTimeout(playTimer);
    playTimer = setTimeout(showTimerFired, Math.max(0, playDeadline - now()));
  }
  function showTimerFired() {
    if (!running || playDeadline < 0) return;
    var t = now();
    if (t < playDeadline) { armShowTimer(); return; }
    // Keeps to its own schedule; one that fell behind starts afresh.
    playDeadline += album.delay;
    if (playDeadline <= t) playDeadline = t + album.delay;
    armShowTimer();
    tick();
  }

  function startTimerFired() {
    // Only the loading text moves on; a broken album's message stays.
    if (running && message === L.texts.loading) setMessage(L.texts.pleaseWait, messageVisible);
  }

  function tick() {
    if (count() === 0) {
      setMessage(L.texts.incorrect, true);
      stopShowTimer();
      return;
    }
    setMessage(message, false);
    var index = position;
    position = wrap(index + 1);
    showPhotoAt(index);
    decodeAhead();
  }

  function showPhotoAt(index) {
    var path = album.photos[index];
    current = index;
    setMessage(message, false);
    if (path === shownPath && shown) { wanted = ''; return; }
    wanted = path;
    var d = decodes[path];
    if (d && d.done) { wanted = ''; putOnScreen(path, d); return; }
    if (!d) request(path);
  }

  // The viewer shows JPEG and bitmap files; anything else cannot be shown.
  function pictureKind(path) {
    var m = /\.([^./]*)$/.exec(path);
    var ext = m ? m[1].toLowerCase() : '';
    return ext === 'jpg' || ext === 'jpeg' ? 'jpeg' : ext === 'bmp' ? 'bmp' : '';
  }

  function request(path) {
    var d = { img: new Image(), done: false, ok: false };
    decodes[path] = d;
    var finish = function (ok) {
      if (decodes[path] !== d) return; // given up meanwhile
      d.done = true; d.ok = ok;
      if (path === wanted) { wanted = ''; putOnScreen(path, d); }
    };
    var kind = pictureKind(path);
    if (!kind) { Promise.resolve().then(function () { finish(false); }); return; }
    d.img.alt = '';
    if (kind === 'bmp') d.img.classList.add('keyed');
    d.img.src = path;
    // Decoded before it goes on the screen: a step never shows half a photo.
    d.img.decode().then(function () { finish(d.img.naturalWidth > 0); }, function () { finish(false); });
  }

  function putOnScreen(path, d) {
    delete decodes[path];
    if (!d.ok) {
      // The photo on the screen stays; the show goes on at the next tick.
      setMessage('The photo "' + fileName(path) + '" cannot be shown.', true);
      return;
    }
    var img = d.img;
    img.alt = 'Photo ' + (current + 1) + ' of ' + count();
    if (img.classList.contains('keyed')) img.style.filter = 'url(#colour-key)';
    placePhoto(img);
    photoLayer.replaceChildren(img);
    shown = img; shownPath = path;
  }

  function fileName(path) {
    var name = path.slice(path.lastIndexOf('/') + 1);
    try { return decodeURIComponent(name); } catch (e) { return name; }
  }

  // The photo the timer shows next, decoded while this one is on the screen.
  function decodeAhead() {
    if (count() === 0) return;
    var next = album.photos[position];
    for (var p in decodes) if (p !== next && p !== wanted) delete decodes[p];
    if (next === shownPath || next === wanted || decodes[next]) return;
    request(next);
  }

  function pause() {
    music.pause();
    stopShowTimer();
  }
  function play() {
    forward();
    enableShowTimer();
    // Goes on from where it stopped; music that has ended stays ended.
    if (musicStarted && !music.ended) music.play().catch(function () {});
  }
  function back() {
    stopShowTimer();
    if (count() === 0) return;
    var index = current < 0 ? count() - 1 : wrap(current - 1);
    position = wrap(index + 1);
    showPhotoAt(index);
    decodeAhead();
  }
  function forward() {
    stopShowTimer();
    if (count() === 0) return;
    var index = position;
    position = wrap(index + 1);
    showPhotoAt(index);
    decodeAhead();
  }
  var commands = { pause: pause, play: play, back: back, forward: forward, exit: exitShow };

  // ---- start and exit ----

  var musicStarted = false, wakeLock = null, fullScreenAsked = false;

  function beginShow() {
    start.hidden = true;
    stage.hidden = false;
    running = true;
    position = 0; current = -1; wanted = ''; decodes = {};
    relayout();
    setMessage(L.texts.loading, true);
    // Whatever the browser refuses (sound, full screen, keeping the screen
    // on), the show plays.
    if (album.music) {
      musicStarted = true;
      music.currentTime = 0;
      music.play().catch(function () {});
    }
    askFullScreen();
    keepScreenOn();
    stage.focus({ preventScroll: true });
    startTimer = setTimeout(startTimerFired, L.startInterval);
    enableShowTimer();
    decodeAhead();
  }

  function exitShow() {
    if (!running) return;
    running = false;
    clearTimeout(startTimer);
    stopShowTimer();
    music.pause();
    musicStarted = false;
    if (wakeLock) { wakeLock.release().catch(function () {}); wakeLock = null; }
    leaveFullScreen();
    photoLayer.replaceChildren();
    shown = null; shownPath = ''; wanted = ''; decodes = {};
    hideHint();
    stage.hidden = true;
    start.hidden = false;
    playButton.focus({ preventScroll: true });
  }

  function fullScreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }

  function askFullScreen() {
    var el = document.documentElement;
    var ask = el.requestFullscreen || el.webkitRequestFullscreen;
    fullScreenAsked = false;
    if (!ask) return;
    try {
      var p = ask.call(el);
      fullScreenAsked = true;
      if (p && p.catch) p.catch(function () { fullScreenAsked = false; });
    } catch (e) { fullScreenAsked = false; }
  }

  function leaveFullScreen() {
    fullScreenAsked = false;
    if (!fullScreenElement()) return;
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    try { var p = leave.call(document); if (p && p.catch) p.catch(function () {}); } catch (e) { /* stays */ }
  }

  // Escape in full screen is the browser's own: it leaves full screen, and
  // that ends the show as Escape does in the viewer.
  function fullScreenChanged() {
    if (fullScreenElement()) return;
    if (running && fullScreenAsked) exitShow();
  }

  function keepScreenOn() {
    if (!running || wakeLock || !navigator.wakeLock) return;
    navigator.wakeLock.request('screen').then(function (lock) {
      if (!running) { lock.release().catch(function () {}); return; }
      wakeLock = lock;
      lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
    }, function () {});
  }

  // ---- keys, clicks, swipes, hints ----

  function onKey(e) {
    if (!running || e.ctrlKey || e.altKey || e.metaKey) return;
    var run = { ArrowLeft: back, ArrowUp: back, ArrowRight: forward, ArrowDown: forward, Escape: exitShow }[e.key];
    if (e.key === ' ' || e.key === 'Spacebar') run = playDeadline >= 0 ? pause : play;
    if (!run) return;
    e.preventDefault();
    run();
  }

  var touchFrom = null;
  function onTouchStart(e) {
    touchFrom = e.touches.length === 1 ? { x: e.touches[0].clientX, y: e.touches[0].clientY } : null;
  }
  function onTouchEnd(e) {
    if (!touchFrom || !running || e.changedTouches.length !== 1) return;
    var dx = e.changedTouches[0].clientX - touchFrom.x, dy = e.changedTouches[0].clientY - touchFrom.y;
    touchFrom = null;
    // A sideways swipe: to the left the next photo, to the right the one before.
    if (Math.abs(dx) >= 50 && Math.abs(dx) > 1.5 * Math.abs(dy)) (dx < 0 ? forward : back)();
  }

  var hintFor = null;
  function showHint(target) {
    hintFor = target;
    hint.textContent = target === webLabel ? L.texts.credit : L.commands[target.dataset.index].hint;
    hint.hidden = false;
    var b = target === webLabel ? screen.webLabel : screen.buttons[target.dataset.index];
    var w = hint.offsetWidth, h = hint.offsetHeight;
    hint.style.left = Math.min(Math.max(b.x + div(b.w - w, 2), 0), Math.max(0, window.innerWidth - w)) + 'px';
    hint.style.top = (b.y - h - 4) + 'px';
  }
  function hideHint() { hintFor = null; hint.hidden = true; }
  function hintOn(el) {
    el.addEventListener('pointerenter', function (e) { if (e.pointerType !== 'touch') showHint(el); });
    el.addEventListener('pointerleave', hideHint);
    el.addEventListener('focus', function () { showHint(el); });
    el.addEventListener('blur', hideHint);
  }

  function buildToolBar() {
    L.commands.forEach(function (c, i) {
      var button = document.createElement('button');
      button.type = 'button';
      button.dataset.index = i;
      button.setAttribute('aria-label', c.caption);
      var picture = document.createElement('img');
      picture.src = c.picture; picture.alt = '';
      var described = document.createElement('span');
      described.id = 'hint-' + c.name; described.className = 'hidden-text'; described.textContent = c.hint;
      button.setAttribute('aria-describedby', described.id);
      button.append(picture, described);
      button.addEventListener('click', function () { if (running) commands[c.name](); });
      hintOn(button);
      toolbar.appendChild(button);
    });
  }

  function setUp() {
    buildToolBar();
    escapeLabel.textContent = L.texts.escape;
    webLabel.textContent = L.texts.webAddress;
    webLabel.setAttribute('aria-label', L.texts.webAddress + ': ' + L.texts.credit);
    hintOn(webLabel);
    document.body.style.fontSize = L.labelPx + 'px';
    panel.style.fontSize = L.panelPx + 'px';
    $('title').textContent = album.title || 'Orvella';
    document.title = album.title ? album.title + ' \u2013 Orvella' : 'Orvella';
    if (!album.found) startNote.textContent = 'The album\u2019s file showdata.js is missing beside this page.';
    if (album.background) {
      background.className = album.tiled ? 'tiled' : 'stretched';
      background.style.backgroundImage = 'url("' + album.background + '")';
      var probe = new Image();
      probe.onerror = function () {
        startNote.textContent = 'The background picture "' + fileName(album.background) + '" cannot be shown.';
      };
      probe.src = album.background;
    }
    if (album.music) music.src = album.music;
    playButton.addEventListener('click', beginShow);
    document.addEventListener('keydown', onKey);
    // Space must not also press the button that has the focus.
    document.addEventListener('keyup', function (e) { if (running && e.key === ' ') e.preventDefault(); });
    stage.addEventListener('touchstart', onTouchStart, { passive: true });
    stage.addEventListener('touchend', onTouchEnd, { passive: true });
    window.addEventListener('resize', function () { if (running) relayout(); });
    document.addEventListener('fullscreenchange', fullScreenChanged);
    document.addEventListener('webkitfullscreenchange', fullScreenChanged);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'visible') keepScreenOn();
    });
    playButton.focus({ preventScroll: true });
  }

  // For the tests: the page's layout beside the show core's.
  window.orvellaPlayer = { layoutFor: layoutFor, fitPhoto: fitPhoto };
  setUp();
})();
