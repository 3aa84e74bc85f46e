// Measures the page in Chromium with a display (Xvfb) and a sound server:
// the first page's time, what reached the canvas, the tones as placed on the
// audio context's clock against the program's stamps, and the CPU of all of
// Chromium's processes over Stage 1's second cycle. tests/web/web-bench runs it.
//
//   node bench.mjs URL CHROMIUM PROFILE_DIR WIDTH HEIGHT [TIMELINE_LOG [PROBE PROBE_LOG]]
//
// The environment may ask for more: KALMIR_BENCH_BLOCK, KALMIR_BENCH_HIDE,
// KALMIR_BENCH_LATENCY_HINT, KALMIR_BENCH_EARLY_BEEP, KALMIR_BENCH_PROFILE
// (each described where it acts) and KALMIR_BENCH_FLOOR_URL (the floor's
// CPU measured in the same run).
//
// With TIMELINE_LOG, writes the tones and the graphics pictures as the
// program stamped them, on the monotonic clock, in the desktop's timeline
// log format, for the recording and the screen to be compared with
// (bench/realtime/render_compare, realtime_report). With PROBE (the
// desktop benchmark's screen_probe), the probe types the session's phrase,
// a key at a time as a person would, and watches the screen from then on.
import puppeteer from 'puppeteer-core';
import {spawn} from 'node:child_process';
import fs from 'node:fs';

const [url, chromium, profile, width, height, timelinePath, probePath, probeLog] =
    process.argv.slice(2);
// The floor page (tests/web/floor/floor.html), served beside the site.
const floorUrl = process.env.KALMIR_BENCH_FLOOR_URL;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: false,
  userDataDir: profile,
  ignoreDefaultArgs: ['--mute-audio', '--enable-automation'],
  defaultViewport: null,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         `--window-size=${width},${height}`, '--window-position=0,0', '--kiosk'],
});

// CPU time (user + system, in clock ticks) of every Chromium process, in
// all and by the process's type (browser, renderer, gpu-process, utility...).
function chromiumTicks() {
  let ticks = 0;
  const byType = {};
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      // Chromium rewrites its children's command lines as one string.
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ');
      if (!cmd.split(' ')[0].includes('chromium')) continue;
      const type = ((cmd.match(/--type=(\S+)/) || [])[1] || 'browser') +
          ((cmd.match(/--utility-sub-type=(\S+)/) || [])[1] ? ' ' + cmd.match(/--utility-sub-type=(\S+)/)[1] : '');
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const t = Number(fields[11]) + Number(fields[12]);
      ticks += t;
      byType[type] = (byType[type] || 0) + t;
    } catch (e) { /* a process that ended meanwhile */ }
  }
  return {ticks, byType};
}

const page = await browser.newPage();
page.on('console', (m) => { if (m.text().startsWith('no paint')) console.log('page:', m.text()); });
// The program logs its pictures' identities when the page asks before it starts.
if (timelinePath) await page.evaluateOnNewDocument(() => { window.kalmirRecordTimeline = true; });
// KALMIR_BENCH_LATENCY_HINT: the audio context's latencyHint, a number of
// seconds or one of the browser's words, instead of the page's own.
if (process.env.KALMIR_BENCH_LATENCY_HINT) {
  const hint = isNaN(Number(process.env.KALMIR_BENCH_LATENCY_HINT)) ?
      process.env.KALMIR_BENCH_LATENCY_HINT : Number(process.env.KALMIR_BENCH_LATENCY_HINT);
  await page.evaluateOnNewDocument((hint) => { window.kalmirLatencyHint = hint; }, hint);
}
// Each key's moment, as the page's key handler sees it, for how soon its
// page is painted.
await page.evaluateOnNewDocument(() => {
  window.kalmirKeys = [];
  window.addEventListener('keydown', (e) => window.kalmirKeys.push(e.timeStamp), true);
  // Each paint of the canvas: when, and how many pixels (a page's change is
  // thousands, the cursor's blink a cell).
  window.kalmirPaints = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(image, x, y, dx, dy, w, h) {
    if (window.kalmirPaints) window.kalmirPaints.push([performance.now(), (w || image.width) * (h || image.height)]);
    return put.apply(this, arguments);
  };
});
// The context's clock and its own word on when its frames are heard: every
// millisecond or so over its first second, then every 200 ms, for the
// recording to be compared with.
await page.evaluateOnNewDocument(() => {
  window.kalmirOutputLog = [];
  const Native = window.AudioContext;
  window.AudioContext = class extends Native {
    constructor(...args) {
      super(...args);
      let first = 0;
      const look = () => {
        if (this.state === 'running') {
          const t = this.getOutputTimestamp();
          const now = performance.now();
          if (!first) first = now;
          window.kalmirOutputLog.push([now, this.currentTime, t.contextTime, t.performanceTime,
                                       this.outputLatency || 0]);
          setTimeout(look, now - first < 1000 ? 1 : 200);
        } else {
          setTimeout(look, 1);
        }
      };
      look();
    }
  };
});
await page.goto(url, {waitUntil: 'load'});
await page.waitForFunction(() => window.kalmirStats && window.kalmirStats.first_paint_ms > 0);
const firstPaint = await page.evaluate(() => ({
  first: window.kalmirStats.first_paint_ms,
  transferred: performance.getEntriesByType('resource').reduce((n, r) => n + r.transferSize, 0) +
      performance.getEntriesByType('navigation')[0].transferSize,
}));
console.log(`first page drawn ${firstPaint.first.toFixed(0)} ms after the page started loading; ` +
            `${firstPaint.transferred} bytes transferred`);

// Full screen, as a person would have it (Alt+Enter): the picture then
// fills the largest 4:3 rectangle of the whole screen, where the probe
// looks for it.
// With KALMIR_BENCH_EARLY_BEEP, by the page's button instead: no key yet, so
// the sound starts at the session's first key and its first beep follows
// within a tenth of a second.
if (process.env.KALMIR_BENCH_EARLY_BEEP) {
  await page.click('#full');
} else {
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
}
await page.waitForFunction(() => document.fullscreenElement !== null &&
                               window.innerWidth === screen.width, {timeout: 10000});
await sleep(500);

// The page's clock against this process's monotonic one: read between two
// readings of the latter, the closest pair of twenty, while the page is idle.
let best = null;
for (let i = 0; i < 20; i++) {
  const before = process.hrtime.bigint();
  const pageNow = await page.evaluate(() => performance.now());
  const after = process.hrtime.bigint();
  if (!best || after - before < best.gap) {
    best = {gap: after - before, offset: Number((before + after) / 2000n) - pageNow * 1000};
  }
}

// The CPU of Chromium while the first page waits for its key: a text
// screen whose cursor blinks.
{
  const t0 = Date.now(), c0 = chromiumTicks();
  await sleep(5000);
  const t1 = Date.now(), c1 = chromiumTicks();
  const share = (ticks) => (100 * ticks / 100 / ((t1 - t0) / 1000)).toFixed(1);
  console.log(`CPU of Chromium on the first page, waiting for a key: ` +
              `${share(c1.ticks - c0.ticks)}% of a core (` +
              Object.keys(c1.byType).map((k) => `${k} ${share(c1.byType[k] - (c0.byType[k] || 0))}%`)
                  .join(', ') + ')');
}

async function type(keys) {
  for (const k of keys) {
    if (k === '\r') await page.keyboard.press('Enter');
    else await page.keyboard.type(k);
    await sleep(40);
  }
}
// The first two Enters: the first is the session's first key, which also
// starts the sound (with KALMIR_BENCH_EARLY_BEEP; otherwise Alt+Enter did),
// the second a key like any other. From the key's event to the end of the
// animation frame that painted its page; the screen shows it at the next
// refresh.
const keyToPaint = [];
for (let i = 0; i < 2; i++) {
  await page.keyboard.press('Enter');
  await sleep(500);
  keyToPaint.push(await page.evaluate(() => {
    const key = window.kalmirKeys[window.kalmirKeys.length - 1];
    const paint = window.kalmirPaints.find(([at, pixels]) => at > key && pixels > 64);
    if (!paint) {
      console.log('no paint after the key', key, JSON.stringify(window.kalmirPaints.slice(-8)));
    }
    return paint ? paint[0] - key : NaN;
  }));
}
await page.evaluate(() => { window.kalmirPaints = null; });
console.log(`key to its page painted: the first Enter ${keyToPaint[0].toFixed(1)} ms, ` +
            `the second ${keyToPaint[1].toFixed(1)} ms (the screen shows it a refresh later)`);

let probe = null;
if (probePath) {
  // The two pages and the Input path; the probe types the phrase (30
  // letters and Enter, as a person types, from 3 s after it starts) and
  // watches the screen until the session has ended.
  await type('I');
  probe = spawn(probePath, [probeLog, '30', '640', '480', '100000000'], {stdio: 'inherit'});
  while (!(fs.existsSync(probeLog) && fs.readFileSync(probeLog, 'utf8').includes(' Return\n'))) {
    await sleep(100);
  }
  await sleep(300);
  await type('\rN00.01\r00.03\r');
} else {
  await type('II am calm\r\rN00.01\r00.03\r');
}
// Stage 1's second cycle: from its first word's tone (the 62nd of Stage 1,
// which begins at 1100 Hz) to its last (the 122nd).
const stage1Tones = (n) => page.waitForFunction((n) => {
  const starts = window.kalmirTones.filter((t) => t.hz > 0);
  const first = starts.findIndex((t) => t.hz === 1100);
  return first >= 0 && starts.length - first >= n;
}, {timeout: 120000, polling: 50}, n);
await stage1Tones(62);
const cycle1 = await page.evaluate(() => ({...window.kalmirStats}));
// With KALMIR_BENCH_PROFILE, where the page's main thread spends Stage 1's
// second cycle, by function (its own time, not its callees').
const profiler = process.env.KALMIR_BENCH_PROFILE ? await page.createCDPSession() : null;
if (profiler) {
  await profiler.send('Profiler.enable');
  await profiler.send('Profiler.setSamplingInterval', {interval: 500});
  await profiler.send('Profiler.start');
}
const t0 = Date.now(), c0 = chromiumTicks();
// KALMIR_BENCH_BLOCK: the page's main thread kept busy for 100 ms, five
// times, 1.5 s apart, as another script of the page or a long garbage
// collection would.
if (process.env.KALMIR_BENCH_BLOCK) {
  for (let i = 0; i < 5; i++) {
    await sleep(1500);
    await page.evaluate(() => { const t = performance.now(); while (performance.now() - t < 100); });
  }
}
// KALMIR_BENCH_HIDE: the page hidden for 10 s behind another tab, 2 s in.
if (process.env.KALMIR_BENCH_HIDE) {
  await sleep(2000);
  const other = await browser.newPage();
  await other.bringToFront();
  const hidden = await page.evaluate(() => document.visibilityState);
  await sleep(10000);
  await page.bringToFront();
  await other.close();
  console.log(`the page was ${hidden} for 10 s; ` + await page.evaluate(() =>
      `${window.kalmirStats.waits_ended_by_sound} waits were ended by the tone worklet's message`));
}
await stage1Tones(122);
const t1 = Date.now(), c1 = chromiumTicks();
if (profiler) {
  const {profile} = await profiler.send('Profiler.stop');
  const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const deltas = profile.timeDeltas;
  for (let i = 0; i < profile.samples.length; i++) {
    const f = byNode.get(profile.samples[i]).callFrame;
    const name = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
    self.set(name, (self.get(name) || 0) + (deltas[i] || 0));
  }
  const total = (profile.endTime - profile.startTime);
  console.log(`main thread over Stage 1's second cycle, share of the wall time by function:`);
  for (const [name, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log(`  ${(100 * us / total).toFixed(1)}%  ${name}`);
  }
}
const hz = 100;  // clock ticks a second (USER_HZ)
const share = (ticks) => (100 * ticks / hz / ((t1 - t0) / 1000)).toFixed(1);
console.log(`CPU of Chromium over Stage 1's second cycle: ${share(c1.ticks - c0.ticks)}% of a ` +
            `core over ${((t1 - t0) / 1000).toFixed(1)} s (` +
            Object.keys(c1.byType).map((k) => `${k} ${share(c1.byType[k] - (c0.byType[k] || 0))}%`)
                .join(', ') + ')');
await page.keyboard.press('Space');
await page.waitForFunction(() => window.kalmirEnded !== undefined, {timeout: 240000});
// The last tone is still in the sound server's buffer when the page ends.
await sleep(1000);
if (probe) {
  probe.kill('SIGTERM');
  await new Promise((resolve) => probe.once('exit', resolve));
}
// The floor, in the same run: Chromium alone changing a canvas of the
// page's size, scaled as the page scales it, at every frame, for as long as
// Stage 1's second cycle was measured.
if (floorUrl) {
  const floor = await browser.newPage();
  await floor.goto(`${floorUrl}?change=tunnel&frames=asked`);
  await floor.bringToFront();
  await sleep(2000);
  const f0 = Date.now(), g0 = chromiumTicks();
  await sleep(t1 - t0);
  const f1 = Date.now(), g1 = chromiumTicks();
  const floorShare = 100 * (g1.ticks - g0.ticks) / 100 / ((f1 - f0) / 1000);
  const pageShare = 100 * (c1.ticks - c0.ticks) / 100 / ((t1 - t0) / 1000);
  const floorBy = (k) => (100 * (g1.byType[k] - (g0.byType[k] || 0)) / 100 / ((f1 - f0) / 1000)).toFixed(1);
  console.log(`CPU floor (Chromium changing a scaled 640x480 canvas at every frame): ` +
              `${floorShare.toFixed(1)}% of a core (` +
              Object.keys(g1.byType).map((k) => `${k} ${floorBy(k)}%`).join(', ') +
              `); the page's own beyond it: ${(pageShare - floorShare).toFixed(1)} points`);
  await floor.close();
  await page.bringToFront();
}
const result = await page.evaluate(() => ({tones: window.kalmirTones, stats: window.kalmirStats,
                                           pictures: window.kalmirPictures || []}));
// When the page's own clock says each edge is heard: the context's output
// timestamp maps its clock onto the page's.
const output = await page.evaluate(() => {
  const t = window.kalmirAudio.getOutputTimestamp();
  return {context: t.contextTime, page: t.performanceTime};
});
const heardAfter = result.tones.map((e) => output.page + (e.at - output.context) * 1000 - e.stamp);
console.log(`the tones' anchor moved by a millisecond or more ${result.stats.shifts} times; ` +
            `the context's clock runs ${(-result.stats.clock_ppm).toFixed(0)} parts in a million ` +
            `fast against the page's; its line started afresh ${result.stats.clock_restarts} times; ` +
            `the program's schedule moved ${result.stats.schedule_moves || 0} times; ` +
            `the tone worklet took ${result.stats.worklet_edges} edges, ` +
            `${result.stats.worklet_late} of them after their frame`);
console.log(`by the context's output timestamp, edges are heard ` +
            `${Math.min(...heardAfter).toFixed(1)} to ${Math.max(...heardAfter).toFixed(1)} ms ` +
            `after their stamps`);
console.log(`pictures: in Stage 1's first cycle ${cycle1.pictures_shown} frames drawn, ` +
            `${cycle1.pictures_passed_over} pictures that lasted less than a refresh; ` +
            `whole session ${result.stats.pictures_shown} / ${result.stats.pictures_passed_over}`);

// Tones: each placed edge against its stamp.
const edges = result.tones;
const offsets = edges.map((e) => e.at * 1000 - e.stamp);
let worstLength = 0, worstSpacing = 0, starts = [];
for (let i = 1; i < edges.length; i++) {
  const stamped = edges[i].stamp - edges[i - 1].stamp;
  const placed = (edges[i].at - edges[i - 1].at) * 1000;
  if (edges[i].hz === 0 && edges[i - 1].hz > 0) worstLength = Math.max(worstLength, Math.abs(placed - stamped));
}
for (const e of edges) if (e.hz > 0) starts.push(e);
for (let i = 1; i < starts.length; i++) {
  const d = Math.abs((starts[i].at - starts[i - 1].at) * 1000 - (starts[i].stamp - starts[i - 1].stamp));
  worstSpacing = Math.max(worstSpacing, d);
}
console.log(`tones: ${starts.length} started, ${result.stats.late_edges} edges late of ` +
            `${result.stats.edges}; length against the program's within ${worstLength.toFixed(3)} ms, ` +
            `onset spacing within ${worstSpacing.toFixed(3)} ms; audio clock less stamp ` +
            `${Math.min(...offsets).toFixed(2)} to ${Math.max(...offsets).toFixed(2)} ms`);
if (timelinePath) {
  const mono = (ms) => Math.round(ms * 1000 + best.offset);
  const hex = (n) => n.toString(16).padStart(8, '0');
  const lines = [
    `opened refresh_us 16667 picture_latency_us ${result.stats.picture_latency_us || 0} ` +
        `tone_latency_us ${result.stats.tone_latency_us || 0}`,
    ...result.pictures.map(([stamp, hi, lo]) => `picture ${mono(stamp)} ${hex(hi)}${hex(lo)} 640 480`),
    ...edges.map((e) => `tone ${mono(e.stamp)} ${e.hz}`),
  ];
  fs.writeFileSync(timelinePath, lines.join('\n') + '\n');
  const outputLog = await page.evaluate(() => window.kalmirOutputLog);
  fs.writeFileSync(timelinePath.replace(/\.log$/, '') + '.output',
                   outputLog.map(([now, current, context, performance, latency]) =>
                       `${mono(now)} ${current} ${context} ${mono(performance)} ${latency}`)
                       .join('\n') + '\n');
  fs.writeFileSync(timelinePath.replace(/\.log$/, '') + '.edges',
                   edges.map((e) => `${mono(e.stamp)} ${e.hz} ${e.at}`).join('\n') + '\n');
  console.log(`page clock read within ${(Number(best.gap) / 2e6).toFixed(3)} ms`);
}
await browser.close();
