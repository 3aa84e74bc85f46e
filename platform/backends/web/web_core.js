// The JavaScript half of the browser backend's core: the waits, the time of
// day, the page's visibility, the screen kept on through a session, and its
// end. Linked into kalmir.js with --js-library, beside web_display.js,
// web_sound.js and web_storage.js.
//
// What the page can look at (the browser test and the benchmark read it):
// window.kalmirTones, every tone edge as placed on the audio context's clock;
// window.kalmirStats, counts of what reached the canvas and the sound.

mergeInto(LibraryManager.library, {
  $KalmirWeb: {
    wake: null,       // ends the wait under way
    wakeUp: null,     // resumes the program
    deadline: 0,      // when the wait under way is to end (performance.now)
    channel: null,
    timer: 0,
    stats: {paints: 0, painted_pixels: 0, edges: 0, late_edges: 0, first_paint_ms: 0,
            frames_painted: 0, pictures_shown: 0, pictures_passed_over: 0, worklet_edges: 0,
            waits_ended_by_sound: 0, wake_lock_held: false, wake_lock_taken: 0},
    // The session runs from its first key to its end page: the screen is
    // kept on meanwhile, where the browser can (a Screen Wake Lock), and the
    // lock taken again each time the page is shown (a hidden page loses it).
    active: false,
    wakeLock: null,
    keepAwake: function() {
      if (!KalmirWeb.active || KalmirWeb.wakeLock || document.hidden) return;
      if (!navigator.wakeLock || !navigator.wakeLock.request) return;
      navigator.wakeLock.request('screen').then(function(lock) {
        if (!KalmirWeb.active) { lock.release(); return; }
        KalmirWeb.wakeLock = lock;
        KalmirWeb.stats.wake_lock_held = true;
        KalmirWeb.stats.wake_lock_taken++;
        lock.addEventListener('release', function() {
          if (KalmirWeb.wakeLock === lock) KalmirWeb.wakeLock = null;
          KalmirWeb.stats.wake_lock_held = !!KalmirWeb.wakeLock;
        });
      }).catch(function(e) { console.warn('kalmir: the screen may go dark:', e.name); });
    },
    sessionStarted: function() {
      if (KalmirWeb.active) return;
      KalmirWeb.active = true;
      document.addEventListener('visibilitychange', KalmirWeb.keepAwake);
      KalmirWeb.keepAwake();
    },
    // The tone worklet's regular message: a wait whose time has come ends,
    // though the browser hold its timers back (a hidden page's are run once
    // a second at most).
    tick: function() {
      if (KalmirWeb.wake && performance.now() >= KalmirWeb.deadline) {
        KalmirWeb.stats.waits_ended_by_sound++;
        KalmirWeb.wake();
      }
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
      KalmirWeb.deadline = performance.now() + milliseconds;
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

  kalmir_web_page_hidden: function() {
    return document.hidden ? 1 : 0;
  },

  kalmir_web_session_ended__deps: ['$KalmirWeb'],
  kalmir_web_session_ended: function(exit_code) {
    KalmirWeb.active = false;
    document.removeEventListener('visibilitychange', KalmirWeb.keepAwake);
    if (KalmirWeb.wakeLock) {
      var lock = KalmirWeb.wakeLock;
      KalmirWeb.wakeLock = null;
      KalmirWeb.stats.wake_lock_held = false;
      lock.release().catch(function() {});
    }
    if (window.kalmirPage) window.kalmirPage.sessionEnded(exit_code);
  },
});

LibraryManager.library.$KalmirWeb__postset = [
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
].join('\n');
