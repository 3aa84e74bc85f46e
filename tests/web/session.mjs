// Drives KALMIR's page in Debian's Chromium through the DevTools protocol:
// a session on the Input path that stores a template, then, after a reload,
// a session that recalls it on the Select path; both run to their end. The
// Templates panel then downloads the stored file's text, refuses a damaged
// .kal file and a broken text, and imports texts into a new file and over a
// stored template. A second tab's stored file survives the first tab's
// sync. Then the page is opened again with the server stopped: the service
// worker's copy must start it.
//
//   node session.mjs URL CHROMIUM PROFILE_DIR
//
// The server is stopped by the caller when this prints "stop the server"
// and waits for a line on its input. Exits 0 when all passed.
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const [url, chromium, profile] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok) failures++;
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  // puppeteer mutes the browser by default; the sound is to reach the sink.
  ignoreDefaultArgs: ['--mute-audio'],
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--window-size=1024,768',
  ],
});

// Keys as a person types them: one at a time, with a moment between.
async function type(page, keys) {
  for (const k of keys) {
    if (k === '\r') await page.keyboard.press('Enter');
    else await page.keyboard.type(k);
    await sleep(25);
  }
}

// How many pixels of the canvas are not black.
function litPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) lit++;
    return {lit, width: c.width, height: c.height};
  });
}

async function waitFor(page, test, seconds, what, ...args) {
  try {
    await page.waitForFunction(test, {timeout: seconds * 1000, polling: 200}, ...args);
    return true;
  } catch (e) {
    check(false, `${what} (waited ${seconds} s)`);
    return false;
  }
}

// One session from the first page: `query` is the Query stage's keys. The
// Stage 1 and session times are one and two minutes; a key in Stage 1 ends
// it after its first cycle and Stage 2 after its first pass.
async function runSession(page, query, name) {
  await waitFor(page, () => window.kalmirStats && window.kalmirStats.paints > 0, 20,
                `${name}: the first page is drawn`);
  await type(page, '\r\r');
  await type(page, query);
  await type(page, '00.01\r00.02\r');
  if (!await waitFor(page, () => document.getElementById('screen').height !== 400, 20,
                     `${name}: the graphics stages begin`)) {
    return;
  }
  await sleep(3000);
  const stage1 = await litPixels(page);
  check(stage1.lit > 100, `${name}: Stage 1 draws (${stage1.lit} lit pixels of ` +
        `${stage1.width}x${stage1.height})`);
  check(await page.evaluate(() => window.kalmirStats.wake_lock_held),
        `${name}: the screen is kept on in Stage 1 (a wake lock is held)`);
  // The page's main thread held up for 100 ms, five times, while Stage 1's
  // tones follow one another: the edges the program posts late must still
  // reach the tone worklet before their frames (it counts those that did not).
  const edgesBefore = await page.evaluate(() => window.kalmirStats.edges);
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => { const t = performance.now(); while (performance.now() - t < 100); });
    await sleep(200);
  }
  // The worklet counts the edges it took in its regular message.
  const posted = await page.evaluate(() => window.kalmirStats.edges);
  await waitFor(page, (n) => window.kalmirStats.worklet_edges >= n, 5,
                `${name}: the tone worklet takes the edges posted`, posted);
  const blocked = await page.evaluate(() => window.kalmirStats);
  check(posted > edgesBefore && blocked.worklet_late === 0 &&
            blocked.worklet_edges >= posted,
        `${name}: tones posted while the main thread was blocked reached the worklet in time ` +
        `(${posted - edgesBefore} edges meanwhile; the worklet took ` +
        `${blocked.worklet_edges} of ${posted}, ${blocked.worklet_late} late)`);
  await page.keyboard.press('Space');
  if (!await waitFor(page, () => window.kalmirEnded !== undefined, 180,
                     `${name}: the session ends`)) {
    return;
  }
  const ended = await page.evaluate(() => ({
    code: window.kalmirEnded,
    shown: document.getElementById('ended').classList.contains('shown'),
    tones: window.kalmirTones,
    stats: window.kalmirStats,
  }));
  check(ended.code === 0, `${name}: the session ends with exit code 0 (${ended.code})`);
  check(ended.shown, `${name}: the page says the session has ended`);
  const starts = ended.tones.filter((t) => t.hz > 0).map((t) => t.hz);
  const stage1Tones = starts.indexOf(1100);
  check(stage1Tones >= 0 && starts.slice(stage1Tones, stage1Tones + 61).every(
            (hz, i) => hz === 1100 - i),
        `${name}: the 61 tones of Stage 1 from 1100 Hz down are placed on the audio clock`);
  check(starts.slice(-4).join() === '450,450,450,1000',
        `${name}: the Interim's three tones and the final tone end the session (${starts.slice(-4)})`);
  check(ended.stats.late_edges === 0 && ended.stats.worklet_edges === ended.stats.edges,
        `${name}: every tone edge reached the tone worklet in time (${ended.stats.edges} edges, ` +
        `${ended.stats.worklet_edges} taken, ${ended.stats.late_edges} late)`);
  check(!ended.stats.wake_lock_held && ended.stats.wake_lock_taken > 0,
        `${name}: the wake lock was taken and is released at the end page`);
  return ended;
}

const page = await browser.newPage();
page.on('console', (m) => { if (m.type() === 'error') console.log('page:', m.text()); });
page.on('pageerror', (e) => console.log('page error:', e.message));
await page.goto(url, {waitUntil: 'load'});

// The Input path: one phrase, stored as "Calm" in calm.kal.
await runSession(page, 'II am calm\r\rYcalm.kal\rCalm\r', 'Input');

// The template is in the browser's storage: after a reload the Select path
// finds it (a file that is not there would be asked for again, and the
// session would never reach its graphics).
await page.reload({waitUntil: 'load'});
await runSession(page, 'Scalm.kal\rCalm\r', 'Select');
const stored = await page.evaluate(() => {
  if (!FS.analyzePath('/templates/calm.kal').exists) return {size: 0, name: ''};
  const bytes = FS.readFile('/templates/calm.kal');
  return {size: bytes.length, name: String.fromCharCode(...bytes.slice(1, 1 + bytes[0]))};
});
check(stored.size === 433 && stored.name === 'Calm',
      `the stored file holds one record named Calm (${stored.size} bytes, "${stored.name}")`);

// --- The Templates panel ---------------------------------------------------

const files = fs.mkdtempSync(path.join(os.tmpdir(), 'kalmir-panel-'));
// The answers to the page's prompts and questions, in turn.
const answers = [];
page.on('dialog', async (dialog) => {
  const answer = answers.shift();
  console.log(`(${dialog.type()}: ${dialog.message()} -> ${answer})`);
  if (answer === false) await dialog.dismiss();
  else await dialog.accept(typeof answer === 'string' ? answer : undefined);
});
const panelMessage = () => page.$eval('#message', (m) => m.textContent);
const listed = () => page.$$eval('#files button', (b) => b.map((x) => x.textContent));
const calmBytes = () => page.evaluate(() => Array.from(FS.readFile('/templates/calm.kal')).join());
// The template folder as IndexedDB holds it: what a reload would find.
const keptNames = () => page.evaluate(() => new Promise((resolve) => {
  const open = indexedDB.open('/templates');
  open.onsuccess = () => {
    const keys = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
    keys.onsuccess = () => resolve(keys.result.map(String).sort());
  };
}));
// Chooses a file for one of the panel's inputs and waits for its message.
async function upload(input, name, content) {
  const file = path.join(files, name);
  fs.writeFileSync(file, content);
  await page.evaluate(() => { document.getElementById('message').textContent = ''; });
  await (await page.$(input)).uploadFile(file);
  await page.waitForFunction(() => document.getElementById('message').textContent !== '',
                             {timeout: 10000});
  return panelMessage();
}

// The panel is used while a session runs: the program is in one of its
// waits (the first page's key read) whenever the page calls it.
await page.reload({waitUntil: 'load'});
await waitFor(page, () => window.kalmirStats && window.kalmirStats.paints > 0, 20,
              'panel: the first page is drawn');
try {
  await page.click('#files-button');
  await page.waitForSelector('#templates.shown', {timeout: 10000});
  const before = {list: await listed(), calm: await calmBytes()};
  check(before.list.includes('Download calm.kal'), `the panel lists calm.kal (${before.list})`);

  // The text of calm.kal, downloaded as calm.txt.
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: files});
  await page.click('#files li:first-child button:nth-of-type(2)');
  const text = path.join(files, 'calm.txt');
  for (let i = 0; i < 50 && !fs.existsSync(text); i++) await sleep(100);
  const got = fs.existsSync(text) ? fs.readFileSync(text, 'utf8') : '';
  check(got === 'kalmir templates 1\n\ntemplate "Calm"\n  "I am calm"\n',
        `the text of calm.kal downloads as calm.txt, holding the phrase (${JSON.stringify(got)})`);

  // A damaged .kal of the same name: a record with no phrase.
  const damaged = Buffer.alloc(433);
  damaged.write('\x04Calm', 0, 'latin1');
  const refused = await upload('#upload', 'calm.kal', damaged);
  check(refused.startsWith('Not added: calm.kal is not a template file: record 1 "Calm": its ' +
                           'phrase count is 0') && !refused.includes('\n'),
        `a damaged .kal is refused in one line (${refused})`);
  check((await calmBytes()) === before.calm && (await listed()).join() === before.list.join(),
        'after the refusal calm.kal and the listing are as they were');

  // A text that does not read is refused, and its file is not made.
  answers.push('broken.kal');
  const broken = await upload('#upload-text', 'broken.txt', 'Calm: I am calm\n');
  check(broken === 'nothing imported into broken.kal: 1 error\n' +
                   'broken.txt:1: the first line must be "kalmir templates 1"',
        `a broken text is refused with its line (${JSON.stringify(broken)})`);
  check(!(await listed()).includes('Download broken.kal') &&
            !(await keptNames()).includes('/templates/broken.kal'),
        'after the refusal no broken.kal is listed or kept');

  // A text into a new file.
  answers.push('evening.kal');
  const imported = await upload('#upload-text', 'evening.txt',
                                'kalmir templates 1\ntemplate "Evening"\n  "I rest"\n');
  check(imported === 'created evening.kal: 1 template added, 0 replaced',
        `a text is imported into a new file (${imported})`);
  check((await listed()).includes('Download evening.kal') &&
            (await keptNames()).includes('/templates/evening.kal'),
        'evening.kal is listed and kept in IndexedDB');

  // A text holding a stored name replaces it after a yes.
  answers.push('calm.kal', true);
  const replaced = await upload('#upload-text', 'calm.txt',
                                'kalmir templates 1\ntemplate "Calm"\n  "I am at ease"\n');
  check(replaced === 'calm.kal: 0 templates added, 1 replaced',
        `a stored template is replaced after a yes (${replaced})`);

  // A storage that refuses the write (full, or private browsing): the
  // panel says the file is not kept, rather than that it was added.
  await page.evaluate(() => {
    window.keptGetDB = IDBFS.getDB;
    IDBFS.getDB = (name, callback) => callback(new DOMException('full', 'QuotaExceededError'));
  });
  const refusedByStorage = await upload('#upload', 'spare.kal', Buffer.from(
      await page.evaluate(() => Array.from(FS.readFile('/templates/calm.kal')))));
  await page.evaluate(() => { IDBFS.getDB = window.keptGetDB; });
  check(refusedByStorage.startsWith('spare.kal is not kept yet: the browser\'s storage refused ' +
                                    'it (QuotaExceededError).') &&
            !(await keptNames()).includes('/templates/spare.kal'),
        `a write the storage refuses is told (${refusedByStorage})`);
  await page.click('#close-files');
  const paints = await page.evaluate(() => window.kalmirStats.paints);
  await page.keyboard.press('Enter');
  const goesOn = await page.waitForFunction((n) => window.kalmirStats.paints > n, {timeout: 10000},
                                            paints).then(() => true, () => false);
  check(goesOn && await page.evaluate(() => window.kalmirEnded === undefined),
        'the session goes on after the panel: Enter turns its page');
} catch (e) {
  check(false, `the Templates panel (${e.message})`);
}
fs.rmSync(files, {recursive: true, force: true});

// Two tabs: a second tab stores a file the first has not read; the first
// then syncs a file of its own, as the program's store of a template does
// with fsync. That writes only what the first tab changed, and the second
// tab's file stays.
try {
  const second = await browser.newPage();
  await second.goto(url, {waitUntil: 'load'});
  await waitFor(second, () => window.kalmirStats && window.kalmirStats.paints > 0, 20,
                'two tabs: the second tab starts');
  await second.evaluate(() => new Promise((resolve) => window.kalmirStorage.change(
      () => FS.writeFile('/templates/other.kal', FS.readFile('/templates/calm.kal')), resolve)));
  await page.evaluate(() => new Promise((resolve, reject) => {
    FS.writeFile('/templates/mine.kal', FS.readFile('/templates/calm.kal'));
    IDBFS.syncfs(FS.lookupPath('/templates').node.mount, false,
                 (err) => (err ? reject(err) : resolve()));
  }));
  const kept = await keptNames();
  check(kept.includes('/templates/other.kal') && kept.includes('/templates/mine.kal'),
        `two tabs: a file synced in one keeps the file the other stored (${kept})`);
  await second.close();
} catch (e) {
  check(false, `two tabs (${e.message})`);
}

// Offline: the kept copy of the site opens and starts the program.
const ready = await page.evaluate(async () => {
  const registration = await navigator.serviceWorker.ready;
  return !!registration.active;
});
check(ready, 'the service worker is active');
console.log('stop the server');
await new Promise((resolve) => readline.createInterface({input: process.stdin}).once('line', resolve));
const offline = await browser.newPage();
try {
  await offline.goto(url, {waitUntil: 'load', timeout: 20000});
  await waitFor(offline, () => window.kalmirStats && window.kalmirStats.paints > 0, 20,
                'offline: the first page is drawn');
  const shown = await litPixels(offline);
  check(shown.lit > 100, `offline: the page starts with no server (${shown.lit} lit pixels)`);
} catch (e) {
  check(false, `offline: the page opens with no server (${e.message})`);
}

await browser.close();
console.log(failures === 0 ? 'PASS' : `${failures} check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
