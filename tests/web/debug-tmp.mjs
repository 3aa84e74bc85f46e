import puppeteer from 'puppeteer-core';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
  userDataDir: '/tmp/kwt/profile-' + Date.now(),
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run']});
const page = await browser.newPage();
page.on('console', (m) => console.log('page:', m.text()));
page.on('pageerror', (e) => console.log('page error:', e.message));
await page.goto('http://127.0.0.1:8765/', {waitUntil: 'load'});
await sleep(1000);
for (const k of '\r\rII am calm\r\rN00.01\r00.02\r') { if (k === '\r') await page.keyboard.press('Enter'); else await page.keyboard.type(k); await sleep(25); }
await sleep(4000); await page.keyboard.press('Space');
for (let i = 0; i < 40; i++) {
  await sleep(3000);
  console.log(JSON.stringify(await Promise.race([sleep(5000).then(()=>'HUNG'), page.evaluate(() => ({s: window.kalmirStats, t: window.kalmirTones.length, a: window.kalmirAudio && [window.kalmirAudio.state, window.kalmirAudio.currentTime, window.kalmirAudio.outputLatency, window.kalmirAudio.baseLatency], ended: window.kalmirEnded, h: document.getElementById('screen').height, last: window.kalmirTones.slice(-1), now: performance.now()}))])));
}
await browser.close();
