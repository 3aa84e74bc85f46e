// Chromium's CPU for floor.html's cases, 8 s each (puppeteer-core from tests/web):
//   node floor.mjs URL CHROMIUM PROFILE_DIR
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';

const [url, chromium, profile] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function ticks() {
  let t = 0;
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].includes('chromium')) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      t += Number(fields[11]) + Number(fields[12]);
    } catch (e) { /* ended meanwhile */ }
  }
  return t;
}
const browser = await puppeteer.launch({
  executablePath: chromium, headless: false, userDataDir: profile, defaultViewport: null,
  ignoreDefaultArgs: ['--enable-automation'],
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--start-fullscreen', '--window-position=0,0'],
});
const page = await browser.newPage();
for (const q of ['change=none&frames=asked', 'change=none&frames=all', 'change=tiny&frames=asked',
                 'change=tunnel&frames=asked']) {
  await page.goto(`${url}?${q}`);
  await sleep(3000);
  const t0 = Date.now(), c0 = ticks();
  await sleep(8000);
  const share = (100 * (ticks() - c0) / 100 / ((Date.now() - t0) / 1000)).toFixed(1);
  console.log(`${q}: ${share}% of a core`);
}
await browser.close();
