// The JavaScript half of the browser backend (web_backend.cpp): the waits,
// the canvas, the audio context, full screen, the template folder's storage
// and the end of the session. Linked into kalmir.js with --js-library.
//
// What the page can look at (the browser test and the benchmark read it):
// window.kalmirTones, every tone edge as placed on the audio context's clock;
// window.kalmirStats, counts of what reached the canvas and the sound.

mergeInto(LibraryManager.library, {
  $KalmirWeb: {
    wake: null,       // ends the wait under way
    wakeUp: null,     // resumes the program
    channel: null,
    timer: 0,
    canvas: null,
    context2d: null,
    audio: null,      // the AudioContext, once a key has started it
    dirty: null,      // template files written and not yet in the storage (a Set)
    tracking: true,   // writes are counted (not while the storage is read in)
    stats: {paints: 0, painted_pixels: 0, blocks: 0, edges: 0, late_edges: 0, first_paint_ms: 0,
            frames_painted: 0, pictures_shown: 0, pictures_passed_over: 0},
    // The folder of the templates, mounted by the page (web/index.html).
    folder: '/templates',
    lockName: 'kalmir-templates',
    // Runs `work` (which calls its argument when done) under the Web Lock
    // of the template folder, where the browser has Web Locks.
    locked: function(mode, work, done) {
      if (typeof navigator !== 'undefined' && navigator.locks) {
        navigator.locks.request(KalmirWeb.lockName, {mode: mode}, function() {
          return new Promise(function(resolve) { work(resolve); });
        }).then(done, done);
      } else {
        work(done);
      }
    },
    openInFolder: function() {
      return FS.streams.some(function(s) {
        return s && s.path && s.path.indexOf(KalmirWeb.folder + '/') === 0;
      });
    },
    // Reads the folder afresh from IndexedDB, unless a template file is open
    // (the program is in the middle of an operation on it) or holds writes
    // not yet in the storage, which the older copy there would undo. Call
    // it under the folder's lock.
    readIn: function(done) {
      if (KalmirWeb.openInFolder() || KalmirWeb.dirty.size > 0) return done();
      KalmirWeb.tracking = false;
      FS.syncfs(true, function(err) {
        KalmirWeb.tracking = true;
        if (err) console.error('kalmir: storage', err);
        done();
      });
    },
    // Writes the files written since the last time into IndexedDB, each as
    // IDBFS keeps it: only those files, so a tab never puts back an older
    // copy of a file another tab has changed since. Call it under the
    // folder's exclusive lock. `done` gets the error, if the storage
    // refused the writes; the files then stay marked as not yet written.
    writeOut: function(done) {
      var paths = Array.from(KalmirWeb.dirty);
      KalmirWeb.dirty.clear();
      var failed = function(err) {
        console.error('kalmir: storage', err);
        paths.forEach(function(path) { KalmirWeb.dirty.add(path); });
        done(err || new Error('the storage refused the write'));
      };
      IDBFS.getDB(KalmirWeb.folder, function(err, db) {
        if (err) return failed(err);
        var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var store = tx.objectStore(IDBFS.DB_STORE_NAME);
        tx.oncomplete = function() { done(null); };
        tx.onerror = tx.onabort = function(e) {
          if (e && e.preventDefault) e.preventDefault();
          failed(tx.error);
        };
        paths.forEach(function(path) {
          var lookup = FS.analyzePath(path);
          if (!lookup.exists) {
            store.delete(path);
            return;
          }
          IDBFS.loadLocalEntry(path, function(err, entry) {
            if (!err) store.put(entry, path);
          });
        });
      });
    },
  },

  // The wait ends through a message rather than straight from the timer:
  // browsers stretch a timer set from within a timer's callback to 4 ms
  // once such calls nest, and the program's waits follow one another. A
  // message starts a fresh task, so the next wait's timer is exact to the
  // millisecond.
  kalmir_web_wait__deps: ['$KalmirWeb'],
  kalmir_web_wait: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (!KalmirWeb.channel) {
        KalmirWeb.channel = new MessageChannel();
        KalmirWeb.channel.port1.onmessage = function() {
          var wake = KalmirWeb.wakeUp;
          KalmirWeb.wakeUp = null;
          if (wake) wake();
        };
      }
      KalmirWeb.wakeUp = wakeUp;
      KalmirWeb.wake = function() {
        clearTimeout(KalmirWeb.timer);
        KalmirWeb.wake = null;
        KalmirWeb.channel.port2.postMessage(0);
      };
      if (milliseconds <= 0) KalmirWeb.wake();
      else KalmirWeb.timer = setTimeout(KalmirWeb.wake, milliseconds);
    });
  },

  // Called from the key handler, itself inside the program's code: the wait
  // ends from a fresh turn of the browser's loop.
  kalmir_web_wake__deps: ['$KalmirWeb'],
  kalmir_web_wake: function() {
    if (KalmirWeb.wake) {
      clearTimeout(KalmirWeb.timer);
      KalmirWeb.timer = setTimeout(KalmirWeb.wake, 0);
    }
  },

  kalmir_web_time_of_day: function(out) {
    var d = new Date();
    HEAP32[out >> 2] = d.getHours();
    HEAP32[(out >> 2) + 1] = d.getMinutes();
    HEAP32[(out >> 2) + 2] = d.getSeconds();
    HEAP32[(out >> 2) + 3] = Math.floor(d.getMilliseconds() / 10);
  },

  kalmir_web_canvas_size__deps: ['$KalmirWeb'],
  kalmir_web_canvas_size: function(width, height) {
    var c = KalmirWeb.canvas;
    if (!c) {
      c = KalmirWeb.canvas = document.getElementById('screen');
      KalmirWeb.context2d = c.getContext('2d', {alpha: false});
    }
    if (c.width === width && c.height === height) return 0;
    c.width = width;
    c.height = height;
    if (window.kalmirPage) window.kalmirPage.layout();
    return 1;
  },

  kalmir_web_paint__deps: ['$KalmirWeb'],
  kalmir_web_paint: function(rgba, width, height, x, y, w, h) {
    // A view of the program's memory, made afresh: a grown memory leaves
    // older views empty.
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                              width, height);
    KalmirWeb.context2d.putImageData(image, 0, 0, x, y, w, h);
    KalmirWeb.stats.paints++;
    // From the start of the page's loading: the first page's time.
    if (!KalmirWeb.stats.first_paint_ms) KalmirWeb.stats.first_paint_ms = performance.now();
    KalmirWeb.stats.painted_pixels += w * h;
  },

  kalmir_web_audio_start__deps: ['$KalmirWeb'],
  kalmir_web_audio_start: function() {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    if (!KalmirWeb.audio) {
      try {
        KalmirWeb.audio = new AC({latencyHint: 'interactive', sampleRate: 48000});
      } catch (e) {
        KalmirWeb.audio = new AC();
      }
      window.kalmirAudio = KalmirWeb.audio;
      // Chromium swaps the sound card for a timer after 30 s of output that
      // is exactly zero, and takes the card back at the next sound, heard
      // some milliseconds off where the tones were: an Interim, or a user
      // thinking over a phrase, is longer than that. A constant far below
      // the smallest step of any sound card (2^-24, -144 dB) keeps the
      // output from ever being exactly zero.
      if (KalmirWeb.audio.createConstantSource) {
        var floor = KalmirWeb.audio.createConstantSource();
        floor.offset.value = 1 / 16777216;
        floor.connect(KalmirWeb.audio.destination);
        floor.start();
        KalmirWeb.audioFloor = floor;
      }
    }
    if (KalmirWeb.audio.state !== 'running') KalmirWeb.audio.resume();
  },

  kalmir_web_audio_state__deps: ['$KalmirWeb'],
  kalmir_web_audio_state: function(out) {
    var a = KalmirWeb.audio;
    if (!a || a.state !== 'running') return 0;
    var at = out >> 3;
    HEAPF64[at] = a.sampleRate;
    HEAPF64[at + 1] = a.currentTime;
    var stamp = a.getOutputTimestamp ? a.getOutputTimestamp() : null;
    HEAPF64[at + 2] = stamp && stamp.performanceTime > 0 ? stamp.contextTime : 0;
    HEAPF64[at + 3] = stamp && stamp.performanceTime > 0 ? stamp.performanceTime : 0;
    HEAPF64[at + 4] = (a.outputLatency || 0) + (a.baseLatency || 0);
    return 1;
  },

  kalmir_web_audio_play__deps: ['$KalmirWeb'],
  kalmir_web_audio_play: function(samples, frames, when) {
    var a = KalmirWeb.audio;
    var buffer = a.createBuffer(1, frames, a.sampleRate);
    buffer.copyToChannel(HEAPF32.subarray(samples >> 2, (samples >> 2) + frames), 0);
    var source = a.createBufferSource();
    source.buffer = buffer;
    source.connect(a.destination);
    source.start(when);
    KalmirWeb.stats.blocks++;
  },

  kalmir_web_tone_edge__deps: ['$KalmirWeb'],
  kalmir_web_tone_edge: function(stamp_ms, hz, when, late_frames) {
    KalmirWeb.stats.edges++;
    if (late_frames > 0) KalmirWeb.stats.late_edges++;
    window.kalmirTones.push({stamp: stamp_ms, hz: hz, at: when, late: late_frames});
  },

  // At an animation frame, `applied` pictures of the timeline were due: the
  // last reaches the screen, the others lasted less than a refresh.
  kalmir_web_frame_pictures__deps: ['$KalmirWeb'],
  kalmir_web_frame_pictures: function(applied) {
    KalmirWeb.stats.frames_painted++;
    KalmirWeb.stats.pictures_shown++;
    KalmirWeb.stats.pictures_passed_over += applied - 1;
  },

  kalmir_web_toggle_full_screen: function() {
    if (window.kalmirPage) window.kalmirPage.toggleFullScreen();
  },

  kalmir_web_storage_dirty__deps: ['$KalmirWeb'],
  kalmir_web_storage_dirty: function() {
    return KalmirWeb.dirty.size > 0 ? 1 : 0;
  },

  // Writes the files written since the last time into IndexedDB, under the
  // folder's lock (KalmirWeb.writeOut).
  kalmir_web_storage_persist__deps: ['$KalmirWeb'],
  kalmir_web_storage_persist: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      KalmirWeb.locked('exclusive', KalmirWeb.writeOut, function() {
        if (window.kalmirPage) window.kalmirPage.storageChanged();
        wakeUp();
      });
    });
  },

  // Reads the folder afresh from IndexedDB before the program looks a file up.
  kalmir_web_storage_refresh__deps: ['$KalmirWeb'],
  kalmir_web_storage_refresh: function() {
    if (KalmirWeb.openInFolder() || KalmirWeb.dirty.size > 0) return;
    return Asyncify.handleSleep(function(wakeUp) {
      KalmirWeb.locked('shared', KalmirWeb.readIn, wakeUp);
    });
  },

  kalmir_web_session_ended: function(exit_code) {
    if (window.kalmirPage) window.kalmirPage.sessionEnded(exit_code);
  },
});

// Set up with the runtime: the file operations that change a file are
// wrapped, so the backend knows what to write through to IndexedDB; the
// page sees what the backend counts.
LibraryManager.library.$KalmirWeb__deps = ['$FS', '$IDBFS', '$PATH_FS'];
LibraryManager.library.$KalmirWeb__postset = [
  'KalmirWeb.dirty = new Set();',
  'window.kalmirTones = [];',
  'window.kalmirStats = KalmirWeb.stats;',
  // The page's Templates panel calls the program's functions for it
  // (web_templates.cpp) through this: strings in, the reply string out.
  // Not through ccall, which hands back a promise instead of the reply while
  // the program is in one of its waits; these functions never wait.
  'window.kalmirCall = function(name, args) {',
  '  var stack = stackSave();',
  '  try {',
  '    var pointers = args.map(function(a) {',
  '      if (typeof a !== "string") return a;',
  '      var size = lengthBytesUTF8(a) + 1, at = stackAlloc(size);',
  '      stringToUTF8(a, at, size);',
  '      return at;',
  '    });',
  '    return UTF8ToString(Module["_" + name].apply(null, pointers));',
  '  } finally {',
  '    stackRestore(stack);',
  '  }',
  '};',
  // The page's Templates panel reads and changes the folder through these,
  // under the same lock as the program.
  'window.kalmirStorage = {',
  '  read: function(done) { KalmirWeb.locked("shared", KalmirWeb.readIn, done); },',
  // `done` gets what `change` returned, and the storage's error if it
  // refused the write (the change then stays in this tab, to be written
  // with the next).
  '  change: function(change, done) {',
  '    var result, error = null;',
  '    KalmirWeb.locked("exclusive", function(release) {',
  '      KalmirWeb.readIn(function() {',
  '        try { result = change(); } finally {',
  '          KalmirWeb.writeOut(function(err) { error = err || null; release(); });',
  '        }',
  '      });',
  '    }, function() { done(result, error); });',
  '  },',
  '};',
  'addOnInit(function() {',
  // A file's fsync (the program's store of a template ends with one) would
  // have IDBFS write the whole folder from this tab's copy, outside the
  // lock, putting back older copies of files another tab changed and taking
  // away those it added. It writes what this tab changed instead, under the
  // folder's lock; the fsync still returns only once that is stored, and
  // fails if it could not be. Reading the folder in (populate) stays as is.
  '  var syncfs = IDBFS.syncfs;',
  '  IDBFS.syncfs = function(mount, populate, callback) {',
  '    if (populate) return syncfs.apply(this, arguments);',
  '    var result = null;',
  '    KalmirWeb.locked("exclusive", function(release) {',
  '      KalmirWeb.writeOut(function(err) { result = err; release(); });',
  '    }, function() { callback(result); });',
  '  };',
  '  function mark(path) {',
  '    if (KalmirWeb.tracking && path && path.indexOf(KalmirWeb.folder + "/") === 0) KalmirWeb.dirty.add(path);',
  '  }',
  '  var write = FS.write, truncate = FS.truncate, unlink = FS.unlink, rename = FS.rename;',
  '  FS.write = function(stream) { mark(stream.path); return write.apply(this, arguments); };',
  '  FS.truncate = function(path) { mark(typeof path === "string" ? PATH_FS.resolve(path) : FS.getPath(path)); return truncate.apply(this, arguments); };',
  '  FS.unlink = function(path) { var r = unlink.apply(this, arguments); mark(PATH_FS.resolve(path)); return r; };',
  '  FS.rename = function(from, to) { var r = rename.apply(this, arguments); mark(PATH_FS.resolve(from)); mark(PATH_FS.resolve(to)); return r; };',
  '});',
].join('\n');
