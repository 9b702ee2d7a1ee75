// The page against the native tonebin (one worker) on one folder: wall time
// from pressing Pack to the download, and of the native run, alternating,
// medians of RUNS runs for each set of options, and the longest task the
// page's main thread ran meanwhile. Also the time until the page is ready.
// Other pages (such as one built before a change) run in turn with it.
// Usage: node page_bench.js PAGE NATIVE USA RUNS [OTHER_PAGE...]
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [page_path, native, usa, runs, ...other_pages] = process.argv.slice(2);
const pages = [page_path, ...other_pages];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tonebin-page-bench-')), 'SOUND.PAK');

function nativeSeconds(options) {
  const start = process.hrtime.bigint();
  spawnSync(native, ['--jobs', '1', ...options, usa, out]);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function pageSeconds(browser, page_file, options) {
  const page = await browser.newPage({ acceptDownloads: true });
  await page.goto('file://' + page_file);
  await page.setInputFiles('#folder', usa);
  for (const option of options) await page.check('#' + option.slice(2));
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) window.longestTask = Math.max(window.longestTask, task.duration);
    }).observe({ type: 'longtask' });
  });
  const download = page.waitForEvent('download', { timeout: 600000 });
  const start = process.hrtime.bigint();
  await page.click('#pack');
  await download;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const longestTask = await page.evaluate(() => window.longestTask);
  await page.close();
  return { seconds, longestTask };
}

async function readySeconds(browser) {
  const page = await browser.newPage();
  const start = process.hrtime.bigint();
  await page.goto('file://' + page_path);
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Choose'));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  await page.close();
  return seconds;
}

(async () => {
  const browser = await chromium.launch({ executablePath: process.env.TONEBIN_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  const ready = [];
  for (let i = 0; i < Number(runs); ++i) ready.push(await readySeconds(browser));
  console.log(`page ready ${median(ready).toFixed(3)} s`);
  for (const options of [[], ['--best']]) {
    const times = { native: [], pages: pages.map(() => []) };
    const longestTask = pages.map(() => 0);
    for (let i = 0; i < Number(runs); ++i) {
      times.native.push(nativeSeconds(options));
      for (const [k, page_file] of pages.entries()) {
        const run = await pageSeconds(browser, page_file, options);
        times.pages[k].push(run.seconds);
        longestTask[k] = Math.max(longestTask[k], run.longestTask);
      }
    }
    const n = median(times.native);
    for (const [k, page_file] of pages.entries()) {
      const p = median(times.pages[k]);
      const name = pages.length > 1 ? ` ${page_file}` : '';
      console.log(
        `${options.join(' ') || 'plain'}: page${name} ${p.toFixed(3)} s, native --jobs 1 ${n.toFixed(3)} s = ${(p / n).toFixed(2)} x;` +
          ` longest main-thread task ${longestTask[k].toFixed(0)} ms`,
      );
    }
  }
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
