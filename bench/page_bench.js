// The page against the native tonebin (one worker) on one folder: wall time
// from pressing Pack to the download, and of the native run, alternating,
// medians of RUNS runs for each set of options, and the longest task the
// page's main thread ran meanwhile. Also the time until the page is ready. Usage: node page_bench.js PAGE NATIVE USA RUNS
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [page_path, native, usa, runs] = process.argv.slice(2);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tonebin-page-bench-')), 'SOUND.PAK');

function nativeSeconds(options) {
  const start = process.hrtime.bigint();
  spawnSync(native, ['--jobs', '1', ...options, usa, out]);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function pageSeconds(browser, options) {
  const page = await browser.newPage({ acceptDownloads: true });
  await page.goto('file://' + page_path);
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
    const times = { page: [], native: [] };
    let longestTask = 0;
    for (let i = 0; i < Number(runs); ++i) {
      times.native.push(nativeSeconds(options));
      const run = await pageSeconds(browser, options);
      times.page.push(run.seconds);
      longestTask = Math.max(longestTask, run.longestTask);
    }
    const [p, n] = [median(times.page), median(times.native)];
    console.log(
      `${options.join(' ') || 'plain'}: page ${p.toFixed(3)} s, native --jobs 1 ${n.toFixed(3)} s = ${(p / n).toFixed(2)} x;` +
        ` longest main-thread task ${longestTask.toFixed(0)} ms`,
    );
  }
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
