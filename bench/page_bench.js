// The page against the native tonebin on one folder: wall time from pressing
// Pack to the download with one worker and with one per core (the page's
// default), and of the native run with --jobs 1 and --jobs N (N the cores),
// alternating, medians of RUNS runs for each set of options (OPTIONS: "plain",
// "--best" or both, comma-separated; both by default), and the longest task
// the page's main thread ran meanwhile; also with the folder dropped on the
// page rather than chosen (one per core), which lists it afresh at Pack. Also
// the time until the page is ready. Usage: node page_bench.js PAGE NATIVE USA RUNS [OPTIONS]
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { dropOn } = require('../tests/web/drop.js');

const [page_path, native, usa, runs, sets = 'plain,--best'] = process.argv.slice(2);
const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tonebin-page-bench-')), 'SOUND.PAK');

function nativeSeconds(options, jobs) {
  const start = process.hrtime.bigint();
  spawnSync(native, ['--jobs', String(jobs), ...options, usa, out]);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function pageSeconds(browser, options, workers, dropped) {
  const page = await browser.newPage({ acceptDownloads: true });
  await page.goto('file://' + page_path + (workers ? '?workers=' + workers : ''));
  if (dropped) {
    await dropOn(page, '#drop', usa);
    await page.waitForFunction(() => /^Ready/.test(document.getElementById('status').textContent), null, { timeout: 60000 });
  } else {
    await page.setInputFiles('#folder', usa);
  }
  for (const option of options) await page.check('#' + option.slice(2));
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) window.longestTask = Math.max(window.longestTask, task.duration);
    }).observe({ type: 'longtask' });
  });
  const download = page.waitForEvent('download', { timeout: 600000 });
  await page.$eval('#pack', (button) => button.addEventListener('click', () => performance.mark('tonebin-pressed'), { capture: true }));
  const start = process.hrtime.bigint();
  await page.click('#pack');
  await download;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const longestTask = await page.evaluate(() => window.longestTask);
  // From pressing Pack until every file was handed over.
  const handedOver = await page.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0].startTime;
    return (at('tonebin-handed-over') - at('tonebin-pressed')) / 1000;
  });
  await page.close();
  return { seconds, longestTask, handedOver };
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
  for (const options of sets.split(',').map((set) => (set === 'plain' ? [] : [set]))) {
    const times = { one: [], several: [], dropped: [], native: [], nativeSeveral: [] };
    const handedOver = { one: [], several: [], dropped: [] };
    let longestTask = 0;
    for (let i = 0; i < Number(runs); ++i) {
      times.native.push(nativeSeconds(options, 1));
      times.nativeSeveral.push(nativeSeconds(options, cores));
      for (const [workers, kind] of [[1, 'one'], [null, 'several'], [null, 'dropped']]) {
        const run = await pageSeconds(browser, options, workers, kind === 'dropped');
        times[kind].push(run.seconds);
        handedOver[kind].push(run.handedOver);
        longestTask = Math.max(longestTask, run.longestTask);
      }
    }
    const [one, several, dropped, n, nSeveral] = [times.one, times.several, times.dropped, times.native, times.nativeSeveral].map(median);
    console.log(
      `${options.join(' ') || 'plain'}: page 1 worker ${one.toFixed(3)} s = ${(one / n).toFixed(2)} x,` +
        ` ${cores} workers ${several.toFixed(3)} s = ${(several / n).toFixed(2)} x,` +
        ` dropped ${dropped.toFixed(3)} s = ${(dropped / n).toFixed(2)} x of native --jobs 1 ${n.toFixed(3)} s;` +
        ` native --jobs ${cores} ${nSeveral.toFixed(3)} s; longest main-thread task ${longestTask.toFixed(0)} ms`,
    );
    console.log(
      `  every file handed over after ${median(handedOver.one).toFixed(3)} s (1 worker), ${median(handedOver.several).toFixed(3)} s (${cores}),` +
        ` ${median(handedOver.dropped).toFixed(3)} s (dropped)`,
    );
  }
  await browser.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
