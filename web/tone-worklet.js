// The page's tone, made on the audio rendering thread. The program's synth
// (tone-synth.wasm, built from the same source as the window's) renders
// each render quantum; the main thread posts each start and stop of the tone
// with the context frame it is to sound at, as soon as the program asks for
// it, so a main thread that is late by less than the tones' latency never
// cuts, loses or moves a tone.
//
// Messages from the main thread: [frame, hz] for an edge; {tickQuanta} for
// how often to tick. To it: {late} for an edge whose frame had been rendered
// when it came (it went at the first free frame), and every tickQuanta
// render quanta {tick, edges, late, frame}: the worklet's counts, and a
// wake-up for the main thread's waits, which the browser's timers hold
// back while the page is hidden. The page asks for ticks often only then.
'use strict';

class KalmirTone extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = options.processorOptions.module;
    const imports = {};
    // The synth needs nothing of its host; whatever the toolchain has it
    // import is given a function that does nothing.
    for (const i of WebAssembly.Module.imports(module)) {
      imports[i.module] = imports[i.module] || {};
      imports[i.module][i.name] = () => 0;
    }
    this.wasm = new WebAssembly.Instance(module, imports).exports;
    if (this.wasm._initialize) this.wasm._initialize();
    this.rampFrames = this.wasm.tone_start(sampleRate, currentFrame);
    this.edges = 0;
    this.late = 0;
    this.quanta = 0;
    this.tickQuanta = options.processorOptions.tickQuanta || 32;
    this.port.onmessage = (e) => {
      if (e.data.tickQuanta) {
        this.tickQuanta = e.data.tickQuanta;
        return;
      }
      const late = this.wasm.tone_edge(e.data[0], e.data[1]);
      this.edges++;
      if (late > 0) {
        this.late++;
        this.port.postMessage({late: late, frame: e.data[0], hz: e.data[1]});
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const at = this.wasm.tone_render(out.length);
    out.set(new Float32Array(this.wasm.memory.buffer, at, out.length));
    for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
    if (++this.quanta % this.tickQuanta === 0) {
      this.port.postMessage({tick: true, edges: this.edges, late: this.late, frame: currentFrame});
    }
    return true;
  }
}

registerProcessor('kalmir-tone', KalmirTone);
