// The JavaScript half of the browser backend's sound: the audio context,
// started by the session's first key, and the tone worklet
// (web/tone-worklet.js, running tone-synth.wasm) that makes the tone on
// the audio rendering thread from the edges the program posts. Linked into
// kalmir.js with --js-library.

mergeInto(LibraryManager.library, {
  $KalmirSound: {
    audio: null,     // the AudioContext, once a key has started it
    node: null,      // the tone worklet's node, once it runs
    starting: false,
    // The latency asked of the context: about the desktop's buffer toward
    // its sound server, so that Chromium's device buffer rides out a busy
    // machine as PulseAudio's does for the window. A page may ask for
    // another (the benchmark tries some) before the first key.
    latencyHint: function() {
      return window.kalmirLatencyHint !== undefined ? window.kalmirLatencyHint : 'interactive';
    },
    // Called after an animation frame that drew a new picture: the key's
    // page is on its way to the screen, and the context may start.
    afterPicture: function() {
      if (!KalmirSound.starting || KalmirSound.audio) return;
      setTimeout(KalmirSound.startNow, 0);
    },
    startNow: function() {
      if (KalmirSound.audio) return;
      clearTimeout(KalmirSound.fallback);
      KalmirSound.start();
    },
    start: function() {
      var AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return;
      var a;
      try {
        a = new AC({latencyHint: KalmirSound.latencyHint(), sampleRate: 48000});
      } catch (e) {
        a = new AC();
      }
      KalmirSound.audio = a;
      window.kalmirAudio = a;
      // Chromium swaps the sound card for a timer after 30 s of output that
      // is exactly zero, and takes the card back at the next sound, heard
      // some milliseconds off where the tones were: an Interim, or a user
      // thinking over a phrase, is longer than that. A constant far below
      // the smallest step of any sound card (2^-24, -144 dB) keeps the
      // output from ever being exactly zero.
      if (a.createConstantSource) {
        var floor = a.createConstantSource();
        floor.offset.value = 1 / 16777216;
        floor.connect(a.destination);
        floor.start();
        KalmirSound.floor = floor;
      }
      if (!a.audioWorklet || typeof AudioWorkletNode === 'undefined') {
        console.warn('kalmir: this browser has no AudioWorklet: the session runs silent');
        return;
      }
      var compiled = WebAssembly.compileStreaming ?
          WebAssembly.compileStreaming(fetch('tone-synth.wasm')).catch(function() {
            return fetch('tone-synth.wasm').then(function(r) { return r.arrayBuffer(); })
                .then(function(bytes) { return WebAssembly.compile(bytes); });
          }) :
          fetch('tone-synth.wasm').then(function(r) { return r.arrayBuffer(); })
              .then(function(bytes) { return WebAssembly.compile(bytes); });
      Promise.all([compiled, a.audioWorklet.addModule('tone-worklet.js')]).then(function(got) {
        var node = new AudioWorkletNode(a, 'kalmir-tone', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
          processorOptions: {module: got[0], tickQuanta: KalmirSound.tickQuanta()},
        });
        node.port.onmessage = KalmirSound.heard;
        document.addEventListener('visibilitychange', function() {
          node.port.postMessage({tickQuanta: KalmirSound.tickQuanta()});
        });
        node.connect(a.destination);
        KalmirSound.node = node;
      }).catch(function(e) { console.error('kalmir: the tone worklet did not start:', e); });
    },
    // How often the worklet sends its regular message, in render quanta of
    // 128 frames: while the page is hidden, often enough to end the
    // program's waits in time (the browser runs a hidden page's timers
    // once a second); while it is shown, only for the counts.
    tickQuanta: function() { return document.hidden ? 4 : 64; },
    // The worklet's word: an edge that came late, or its regular count.
    heard: function(e) {
      var m = e.data, stats = KalmirWeb.stats;
      if (m.tick) {
        stats.worklet_edges = m.edges;
        stats.worklet_late = m.late;
        KalmirWeb.tick();
        return;
      }
      if (m.late) {
        stats.late_edges++;
        var tones = window.kalmirTones;
        for (var i = tones.length - 1; i >= 0 && i >= tones.length - 8; i--) {
          if (tones[i].frame === m.frame) { tones[i].late = m.late; break; }
        }
      }
    },
  },

  // The first key is the user's gesture that lets the page make sound. The
  // context starts once the page that key brings has been drawn
  // (afterPicture): starting it holds the main thread up for tens of
  // milliseconds, and the key's page comes first. The browser lets a page
  // that has had a key start its sound later.
  kalmir_web_audio_start__deps: ['$KalmirSound', '$KalmirWeb'],
  kalmir_web_audio_start: function() {
    KalmirWeb.sessionStarted();
    var a = KalmirSound.audio;
    if (a) {
      if (a.state !== 'running') a.resume();
      return;
    }
    if (KalmirSound.starting) return;
    KalmirSound.starting = true;
    // In case the key brings no new picture, or the page is hidden.
    KalmirSound.fallback = setTimeout(KalmirSound.startNow, 250);
  },

  kalmir_web_audio_state__deps: ['$KalmirSound'],
  kalmir_web_audio_state: function(out) {
    var a = KalmirSound.audio;
    if (!a || a.state !== 'running' || !KalmirSound.node) return 0;
    var at = out >> 3;
    HEAPF64[at] = a.sampleRate;
    HEAPF64[at + 1] = a.currentTime;
    var stamp = a.getOutputTimestamp ? a.getOutputTimestamp() : null;
    HEAPF64[at + 2] = stamp && stamp.performanceTime > 0 ? stamp.contextTime : 0;
    HEAPF64[at + 3] = stamp && stamp.performanceTime > 0 ? stamp.performanceTime : 0;
    HEAPF64[at + 4] = (a.outputLatency || 0) + (a.baseLatency || 0);
    return 1;
  },

  kalmir_web_tone_edge__deps: ['$KalmirSound', '$KalmirWeb'],
  kalmir_web_tone_edge: function(stamp_ms, hz, frame) {
    KalmirSound.node.port.postMessage([frame, hz]);
    KalmirWeb.stats.edges++;
    window.kalmirTones.push(
        {stamp: stamp_ms, hz: hz, at: frame / KalmirSound.audio.sampleRate, frame: frame, late: 0});
  },
});
