// The album's web player. The show is the viewer's own core (viewer/core,
// compiled to WebAssembly and put into this page): its layout, timers,
// commands, decode order and cancels. This script plays the show of
// showdata.js with it: it loads and decodes the pictures the core asks for,
// paints what the core lists, plays the music, and hands the core the keys,
// clicks, swipes and the page's size. The start button gives the browser
// the click it wants before it lets a page play sound or go full screen.
(function () {
  'use strict';

  var parts = window.orvellaParts; // tool bar pictures, captions and hints, drawn at build time
  // The page's own texts; the show's are the core's.
  var texts = {
    dataMissing: 'The album\u2019s file showdata.js is missing beside this page.',
    dataDamaged: 'The album\u2019s file showdata.js beside this page is damaged.',
    noMusic: 'The music "%1" cannot be played.',
    noBrowserCore: 'This browser cannot play the album (%1).',
    notAPicture: 'it is not a picture this browser can read',
    notThere: 'the file is not there (HTTP %1)',
    photoOf: 'Photo %1 of %2',
    titled: '%1 \u2013 Orvella'
  };
  function text(name) {
    var args = arguments;
    return texts[name].replace(/%(\d)/g, function (m, n) { return String(args[Number(n)]); });
  }
  var album = readAlbum(window.orvellaShow, window.orvellaShowMissing);
  var $ = function (id) { return document.getElementById(id); };
  var stage = $('stage'), photoLayer = $('photo-layer'), panel = $('panel'), hint = $('hint');
  var toolbar = $('toolbar'), escapeLabel = $('escape-label'), webLabel = $('web-label');
  var background = $('background'), start = $('start'), playButton = $('play-album'), startNote = $('start-note');
  var music = $('music'), keyCorner = $('colour-key-corner');

  // The data file is written by the album's compile; anything missing or of
  // the wrong kind counts as not there, as a missing key does in the viewer.
  // A file that is there but sets no album (cut short, say) is damaged. The
  // delay goes to the core as text, which reads it by the viewer's rule.
  function readAlbum(data, missing) {
    var d = data && typeof data === 'object' ? data : {};
    var str = function (v) { return typeof v === 'string' ? v : ''; };
    return {
      state: missing ? 'missing' : d === data ? 'found' : 'damaged',
      title: str(d.title),
      delay: typeof d.delay === 'number' || typeof d.delay === 'string' ? String(d.delay) : '',
      background: str(d.background),
      tiled: d.tiled === true,
      music: str(d.music),
      photos: Array.isArray(d.photos) ? d.photos.filter(function (p) { return typeof p === 'string'; }) : []
    };
  }

  function fileName(path) {
    var name = path.slice(path.lastIndexOf('/') + 1);
    try { return decodeURIComponent(name); } catch (e) { return name; }
  }

  // ---- the core ----

  var core = null, running = false, timer = 0, paintPending = false;
  var startWhenReady = false;

  function wrap(m) {
    var f = function (name, ret, args) { return m.cwrap(name, ret, args); };
    return {
      albumClear: f('orv_album_clear', null, []),
      albumPhoto: f('orv_album_photo', null, ['string']),
      begin: f('orv_begin', null, ['number', 'number', 'string', 'string', 'number']),
      end: f('orv_end', null, []),
      service: f('orv_service', null, []),
      nextDeadline: f('orv_next_deadline', 'number', []),
      key: f('orv_key', 'number', ['string', 'number']),
      run: f('orv_run', null, ['string']),
      pointer: f('orv_pointer', null, ['number', 'number']),
      touchBegan: f('orv_touch_began', null, ['number', 'number']),
      touchEnded: f('orv_touch_ended', null, ['number', 'number']),
      touchCancelled: f('orv_touch_cancelled', null, []),
      decoded: f('orv_decoded', null, ['number', 'number', 'number', 'string', 'number']),
      endTurn: f('orv_end_turn', null, []),
      resize: f('orv_resize', null, ['number', 'number']),
      note: f('orv_note', null, ['string']),
      fit: f('orv_fit', 'number', ['number', 'number', 'number', 'number']),
      scene: f('orv_scene', 'string', [])
    };
  }

  // Every call into the core may change when its timers are next due and
  // what is on the screen, which is painted once the core has returned.
  var depth = 0;
  function call(name) {
    if (!core || !running) return undefined;
    var result;
    depth++;
    try {
      result = core[name].apply(null, Array.prototype.slice.call(arguments, 1));
    } finally {
      depth--;
    }
    if (depth === 0 && paintPending) paint();
    schedule();
    return result;
  }

  // A decode result waits in the core until the turn ends, in a task of its
  // own: the keys and touches the browser has waiting go first (the core's
  // rule), so a photo they passed over never comes on the screen.
  var turnPending = false;
  function decoded(id, w, h, error, missing) {
    call('decoded', id, w, h, error, missing ? 1 : 0);
    if (turnPending) return;
    turnPending = true;
    setTimeout(function () { turnPending = false; call('endTurn'); }, 0);
  }

  function schedule() {
    clearTimeout(timer);
    timer = 0;
    if (!core || !running) return;
    var next = core.nextDeadline();
    if (next < 0) return;
    timer = setTimeout(function () { timer = 0; call('service'); }, Math.max(0, next - performance.now()));
  }

  // What the core asks of the page.
  var measure = document.createElement('canvas').getContext('2d');
  var platform = {
    startDecode: function (id, kind, path, boxW, boxH) { loader.start(id, kind, path, boxW, boxH); },
    cancelDecode: function (id) { loader.cancel(id); },
    repaint: function () { paintPending = true; },
    textWidth: function (text, px) {
      measure.font = px + 'px ' + getComputedStyle(document.body).fontFamily;
      return Math.ceil(measure.measureText(text).width);
    },
    // Never from inside the core's own call. why: the album cannot be shown.
    exit: function (code, why) { setTimeout(function () { exitShow(why); }, 0); },
    releasePicture: function (id) { pictures.delete(id); },
    music: function (what) {
      if (what === 'pause') music.pause();
      // Goes on from where it stopped; music that has ended stays ended.
      else if (what === 'resume' && musicStarted && !music.ended) playMusic();
    }
  };

  // ---- pictures: loaded and decoded off the page's thread, one at a time
  // as the core asks; a load no longer wanted is aborted ----

  // A key held down asks for photo after photo, a few dozen milliseconds
  // apart. A load starts once the asking has rested this long, so the photos
  // passed over never reach the network or the decoder: an aborted load has
  // cost part of the line by then, and a browser's decode cannot be stopped.
  var kLoadSettleMs = 60;

  var pictures = new Map(); // id -> canvas holding the decoded picture
  var stats = { loads: 0, aborted: 0, decodes: 0 };
  var loader = (function () {
    // Pages from a disc or a folder may not fetch the files beside them;
    // an image element may load them.
    var fetchable = location.protocol === 'http:' || location.protocol === 'https:';
    var jobs = new Map();
    var cancelled = new Error('cancelled');

    function load(job) {
      if (fetchable) {
        job.controller = new AbortController();
        return fetch(job.path, { signal: job.controller.signal }).then(function (response) {
          if (!response.ok) {
            var missing = new Error(text('notThere', response.status));
            missing.notThere = true;
            throw missing;
          }
          return response.blob();
        }).then(function (blob) {
          if (job.cancelled) throw cancelled;
          job.decoding = true;
          stats.decodes++;
          return createImageBitmap(blob);
        }).then(function (full) {
          return { picture: full, w: full.width, h: full.height };
        });
      }
      var img = job.img = new Image();
      img.src = job.path;
      return img.decode().then(function () {
        if (job.cancelled) throw cancelled;
        job.decoding = true;
        stats.decodes++;
        return { picture: img, w: img.naturalWidth, h: img.naturalHeight };
      });
    }

    // Scaled to the size it is shown at (the fit rule; the screen's pixels).
    function fitted(job, full) {
      var dpr = window.devicePixelRatio || 1;
      var packed = core.fit(full.w, full.h, Math.round(job.boxW * dpr), Math.round(job.boxH * dpr));
      var w = Math.floor(packed / 65536), h = packed % 65536;
      var options = w < full.w || h < full.h ? { resizeWidth: w, resizeHeight: h, resizeQuality: 'medium' } : {};
      var done = function (bitmap) {
        if (full.picture.close) full.picture.close();
        else full.picture.src = '';
        return { bitmap: bitmap, w: full.w, h: full.h };
      };
      return createImageBitmap(full.picture, options).then(done, function (e) { done(null); throw e; });
    }

    function reason(e) {
      if (e && e.notThere) return e.message;
      return text('notAPicture');
    }

    function finish(job, result, error, missing) {
      jobs.delete(job.id);
      if (job.stale) {
        // Of a show that has ended: the core that asked is gone.
        if (result && result.bitmap) result.bitmap.close();
        return;
      }
      if (job.cancelled || !running) {
        if (result && result.bitmap) result.bitmap.close();
        decoded(job.id, 0, 0, 'cancelled');
        return;
      }
      if (!result) {
        decoded(job.id, 0, 0, error, missing);
        return;
      }
      // The background is the page's own element: the core learns that it
      // can be shown, and its size.
      if (!result.bitmap) {
        decoded(job.id, result.w, result.h, '');
        return;
      }
      var canvas = document.createElement('canvas');
      canvas.width = result.bitmap.width;
      canvas.height = result.bitmap.height;
      // Drawn, not handed over: a "bitmaprenderer" canvas shows a JPEG as
      // stored, not turned upright by its EXIF orientation.
      canvas.getContext('2d').drawImage(result.bitmap, 0, 0);
      result.bitmap.close();
      canvas.dataset.src = job.path;
      canvas.dataset.natural = result.w + ' ' + result.h;
      // A bitmap lets the background through where it has its bottom-left pixel's colour.
      if (/\.bmp$/i.test(job.path)) canvas.classList.add('keyed');
      pictures.set(job.id, canvas);
      decoded(job.id, result.w, result.h, '');
    }

    function release(full) {
      if (full.picture.close) full.picture.close();
      else full.picture.src = '';
    }

    function begin(job) {
      stats.loads++;
      load(job).then(function (full) {
        if (job.cancelled) {
          release(full);
          throw cancelled;
        }
        if (job.kind !== 'background') return fitted(job, full);
        release(full);
        return { bitmap: null, w: full.w, h: full.h };
      }).then(function (r) { finish(job, r, ''); }, function (e) { finish(job, null, reason(e), e && e.notThere); });
    }

    return {
      stats: stats,
      start: function (id, kind, path, boxW, boxH) {
        var job = { id: id, kind: kind, path: path, boxW: boxW, boxH: boxH, cancelled: false, decoding: false };
        jobs.set(id, job);
        job.settling = setTimeout(function () { job.settling = 0; begin(job); }, kLoadSettleMs);
      },
      // A load is aborted; a decode under way finishes (a browser cannot
      // stop one), and the core lets one more start beside it meanwhile.
      cancel: function (id) {
        var job = jobs.get(id);
        if (!job || job.cancelled) return;
        job.cancelled = true;
        if (job.settling) {
          // Never started: answered once the core's call is over.
          clearTimeout(job.settling);
          job.settling = 0;
          Promise.resolve().then(function () { finish(job, null, 'cancelled'); });
          return;
        }
        if (job.decoding) return;
        stats.aborted++;
        if (job.controller) job.controller.abort();
        if (job.img) job.img.src = '';
      },
      // The show ended: what it asked for is of no use to the next one.
      forget: function () {
        var self = this;
        jobs.forEach(function (job) {
          self.cancel(job.id);
          job.stale = true;
        });
      }
    };
  })();

  // ---- painting what the core lists ----

  function place(el, r) {
    el.style.left = r.x + 'px'; el.style.top = r.y + 'px';
    el.style.width = r.w + 'px'; el.style.height = r.h + 'px';
  }

  function paint() {
    paintPending = false;
    if (!core || !running) return;
    var scene = JSON.parse(core.scene());
    var shown = {};
    scene.items.forEach(function (it) {
      shown[it.kind === 'label' ? it.name : it.kind] = true;
      switch (it.kind) {
        case 'photo': showPhoto(it, scene); break;
        case 'label': {
          var label = it.name === 'escape' ? escapeLabel : webLabel;
          place(label, it);
          if (label.textContent !== it.text) label.textContent = it.text;
          break;
        }
        case 'button': {
          var b = toolbar.children[it.button];
          place(b, it);
          place(b.firstChild, { x: it.artx - it.x, y: it.arty - it.y, w: it.artw, h: it.arth });
          b.style.backgroundColor = it.fill || 'transparent';
          break;
        }
        case 'panel':
          place(panel, it);
          panel.style.backgroundColor = it.fill || 'transparent';
          if (panel.textContent !== it.text) panel.textContent = it.text;
          break;
        case 'hint':
          // The frame, its inside and the text's place as the core has them.
          place(hint, it);
          hint.style.borderColor = it.fill;
          hint.style.backgroundColor = it.innerFill;
          hint.style.borderWidth = (it.innery - it.y) + 'px ' + (it.x + it.w - it.innerx - it.innerw) + 'px '
            + (it.y + it.h - it.innery - it.innerh) + 'px ' + (it.innerx - it.x) + 'px';
          hint.style.paddingTop = (it.texty - it.innery) + 'px';
          hint.style.paddingLeft = (it.textx - it.innerx) + 'px';
          hint.style.paddingRight = hint.style.paddingLeft;
          hint.style.paddingBottom = hint.style.paddingTop;
          if (hint.textContent !== it.text) hint.textContent = it.text;
          break;
      }
    });
    escapeLabel.hidden = !shown.escape;
    webLabel.hidden = !shown.web;
    panel.hidden = !shown.panel;
    hint.hidden = !shown.hint;
    if (!shown.photo && photoLayer.firstChild) photoLayer.replaceChildren();
  }

  function showPhoto(it, scene) {
    var canvas = pictures.get(it.picture);
    if (!canvas) return;
    place(canvas, it);
    if (canvas.classList.contains('keyed')) {
      // The key is the bottom-left pixel of the photo as drawn.
      canvas.style.filter = 'url(#colour-key)';
      keyCorner.setAttribute('x', 0); keyCorner.setAttribute('y', it.h - 1);
      keyCorner.setAttribute('width', 1); keyCorner.setAttribute('height', 1);
    }
    if (photoLayer.firstChild !== canvas) {
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', text('photoOf', scene.current + 1, album.photos.length));
      photoLayer.replaceChildren(canvas);
    }
  }

  // ---- start and exit ----

  var musicStarted = false, musicBroken = false, wakeLock = null, fullScreenAsked = false;

  function beginShow() {
    if (album.state !== 'found') return;
    if (!core) { startWhenReady = true; return; }
    start.hidden = true;
    stage.hidden = false;
    running = true;
    core.albumClear();
    album.photos.forEach(function (p) { core.albumPhoto(p); });
    call('begin', window.innerWidth, window.innerHeight, album.delay, album.background, album.tiled ? 1 : 0);
    // Whatever the browser refuses (sound, full screen, keeping the screen
    // on), the show plays.
    if (album.music) {
      musicStarted = true;
      music.currentTime = 0;
      playMusic();
      if (musicBroken) musicFailed();
    }
    askFullScreen();
    keepScreenOn();
    stage.focus({ preventScroll: true });
  }

  function exitShow(why) {
    if (!running) return;
    running = false;
    clearTimeout(timer);
    music.pause();
    musicStarted = false;
    if (wakeLock) { wakeLock.release().catch(function () {}); wakeLock = null; }
    leaveFullScreen();
    loader.forget();
    core.end();
    pictures.clear();
    photoLayer.replaceChildren();
    stage.hidden = true;
    start.hidden = false;
    if (why) startNote.textContent = why;
    playButton.focus({ preventScroll: true });
  }

  // ---- music ----

  function playMusic() {
    music.play().catch(function (e) {
      // Refused by the browser (no click yet, or none of its sound) is not
      // the music's fault; a file it cannot play is.
      if (e && e.name === 'NotSupportedError') musicFailed();
    });
  }

  // Music that cannot play gets a note; the show goes on without it.
  function musicFailed() {
    musicBroken = true;
    var note = text('noMusic', fileName(album.music));
    if (running) call('note', note);
    else if (!startNote.textContent) startNote.textContent = note;
  }

  // ---- full screen, screen kept on ----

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

  // ---- keys, clicks, swipes, the pointer ----

  // The browser's names of the keys, as the core names them; what each
  // does (Space included) is the core's.
  var keyNames = { ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down', Escape: 'escape',
    ' ': 'space', Spacebar: 'space' };

  function onKey(e) {
    if (!running || e.ctrlKey || e.altKey || e.metaKey || !(e.key in keyNames)) return;
    if (call('key', keyNames[e.key], e.repeat ? 1 : 0)) e.preventDefault();
  }

  // One finger, as the core sees it: whether it was a swipe is the core's.
  function onTouchStart(e) {
    if (e.touches.length === 1) call('touchBegan', Math.floor(e.touches[0].clientX), Math.floor(e.touches[0].clientY));
    else call('touchCancelled');
  }
  function onTouchEnd(e) {
    if (e.touches.length !== 0 || e.changedTouches.length !== 1) return;
    call('touchEnded', Math.floor(e.changedTouches[0].clientX), Math.floor(e.changedTouches[0].clientY));
  }

  // The core follows a mouse (no finger hovers), and the keyboard's focus
  // as if the pointer were on what has it.
  function onPointerMove(e) { if (e.pointerType !== 'touch') call('pointer', Math.floor(e.clientX), Math.floor(e.clientY)); }
  function pointAt(el) {
    var r = el.getBoundingClientRect();
    call('pointer', Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2));
  }

  function buildToolBar() {
    parts.commands.forEach(function (c, i) {
      var button = document.createElement('button');
      button.type = 'button';
      button.setAttribute('aria-label', c.caption);
      var picture = document.createElement('img');
      picture.src = c.picture; picture.alt = '';
      var described = document.createElement('span');
      described.id = 'hint-' + c.name; described.className = 'hidden-text'; described.textContent = c.hint;
      button.setAttribute('aria-describedby', described.id);
      button.append(picture, described);
      button.addEventListener('click', function () { call('run', c.name); });
      button.addEventListener('focus', function () { pointAt(button); });
      button.addEventListener('blur', function () { call('pointer', -1, -1); });
      toolbar.appendChild(button);
    });
  }

  function setUp() {
    buildToolBar();
    webLabel.href = parts.webLink;
    webLabel.setAttribute('aria-label', parts.webAddress + ': ' + parts.credit);
    webLabel.addEventListener('focus', function () { pointAt(webLabel); });
    webLabel.addEventListener('blur', function () { call('pointer', -1, -1); });
    $('title').textContent = album.title || 'Orvella';
    document.title = album.title ? text('titled', album.title) : 'Orvella';
    // Without the album's data there is nothing to play.
    if (album.state !== 'found') {
      startNote.textContent = text(album.state === 'missing' ? 'dataMissing' : 'dataDamaged');
      playButton.hidden = true;
    }
    // Shown by the page; whether it can be is the core's question, asked as the show starts.
    if (album.background) {
      background.className = album.tiled ? 'tiled' : 'stretched';
      background.style.backgroundImage = 'url("' + album.background + '")';
    }
    if (album.music) {
      music.addEventListener('error', musicFailed);
      music.src = album.music;
    }
    playButton.addEventListener('click', beginShow);
    document.addEventListener('keydown', onKey);
    // Space must not also press the button that has the focus.
    document.addEventListener('keyup', function (e) { if (running && e.key === ' ') e.preventDefault(); });
    stage.addEventListener('touchstart', onTouchStart, { passive: true });
    stage.addEventListener('touchend', onTouchEnd, { passive: true });
    stage.addEventListener('touchcancel', function () { call('touchCancelled'); }, { passive: true });
    stage.addEventListener('pointermove', onPointerMove);
    stage.addEventListener('pointerleave', function () { call('pointer', -1, -1); });
    window.addEventListener('resize', function () { call('resize', window.innerWidth, window.innerHeight); });
    document.addEventListener('fullscreenchange', fullScreenChanged);
    document.addEventListener('webkitfullscreenchange', fullScreenChanged);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'visible') keepScreenOn();
    });
    playButton.focus({ preventScroll: true });
    window.orvellaCore().then(function (m) {
      m.orvellaPage = platform;
      core = wrap(m);
      if (startWhenReady) beginShow();
    }, function (e) {
      startNote.textContent = text('noBrowserCore', e);
    });
  }

  // For the tests: what the loader did.
  window.orvellaPlayer = { stats: stats };
  setUp();
})();
