// The page against the native tonebin on one folder, side by side in one
// run, alternating, medians of RUNS runs for each set of options (OPTIONS:
// "plain", "--best" or both, comma-separated; both by default):
// - wall time from pressing Pack to the download: the folder chosen, with one
//   worker and with one per core (the page's default), and dropped (one per
//   core), which lists it afresh at Pack;
// - the same folder with 3000 MB of other files beside SOUND and VOICE
//   (linked, sparse: made here), chosen and dropped, whose pack must be the
//   same bytes;
// - a bare page that only reads the files the walk takes and hands their
//   bytes to a worker as the page does: the browser's own share of a run;
// - the native run with --jobs 1 and --jobs N (N the cores);
// - the longest task of the page's main thread while the folder is chosen
//   or dropped (until the page says it is ready to pack) and from pressing
//   Pack to the download, and the time until the page is ready.
// Usage: node page_bench.js PAGE NATIVE USA RUNS [OPTIONS]
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { dropOn } = require('../tests/web/drop.js');

const [pagePath, native, usa, runs, sets = 'plain,--best'] = process.argv.slice(2);
const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tonebin-page-bench-'));
const out = path.join(work, 'SOUND.PAK');

// The files a run reads, each a path from the folder's parent: the walk's
// rule, restated for the bench alone.
const walked = ['SOUND', 'VOICE'].flatMap((folder) => fs.readdirSync(path.join(usa, folder))
  .filter((name) => /.\.wav$/i.test(name) && !name.startsWith('._') && fs.statSync(path.join(usa, folder, name)).isFile())
  .map((name) => path.basename(usa) + '/' + folder + '/' + name));

// The same folder, its files linked, with other files beside SOUND and
// VOICE as a game's folder has them: 3000 MB of movies (sparse), a thousand
// small files of data, and a note in SOUND.
function withOtherFiles() {
  const copy = path.join(work, 'others', path.basename(usa));
  for (const folder of ['SOUND', 'VOICE']) {
    fs.mkdirSync(path.join(copy, folder), { recursive: true });
    for (const name of fs.readdirSync(path.join(usa, folder))) fs.linkSync(path.join(usa, folder, name), path.join(copy, folder, name));
  }
  fs.writeFileSync(path.join(copy, 'SOUND', 'README.TXT'), 'sounds of the game');
  fs.mkdirSync(path.join(copy, 'MOVIES'));
  for (const movie of ['INTRO', 'MIDDLE', 'END']) {
    fs.writeFileSync(path.join(copy, 'MOVIES', movie + '.MOV'), '');
    fs.truncateSync(path.join(copy, 'MOVIES', movie + '.MOV'), 1000 * 1024 * 1024);
  }
  fs.mkdirSync(path.join(copy, 'DATA'));
  for (let i = 0; i < 1000; ++i) fs.writeFileSync(path.join(copy, 'DATA', `LEVEL${i}.DAT`), Buffer.alloc(4096, i));
  return copy;
}
const others = withOtherFiles();

function nativeSeconds(options, jobs) {
  const start = process.hrtime.bigint();
  spawnSync(native, ['--jobs', String(jobs), ...options, usa, out]);
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// The page's main thread's tasks, from now on: the longest kept since the
// last look.
async function watchTasks(page) {
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const task of list.getEntries()) window.longestTask = Math.max(window.longestTask, task.duration);
    }).observe({ type: 'longtask' });
  });
}
const longestTask = (page) => page.evaluate(() => {
  const longest = window.longestTask;
  window.longestTask = 0;
  return longest;
});

async function pageRun(browser, folder, options, workers, dropped) {
  const page = await browser.newPage({ acceptDownloads: true });
  await page.goto('file://' + pagePath + (workers ? '?workers=' + workers : ''));
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Choose'));
  await watchTasks(page);
  if (dropped) await dropOn(page, '#drop', folder);
  else await page.setInputFiles('#folder', folder);
  await page.waitForFunction(() => /^Ready/.test(document.getElementById('status').textContent), null, { timeout: 60000 });
  const choosingTask = await longestTask(page);
  // Each option as asked: the page starts with "Convert other formats" ticked.
  for (const option of ['best', 'convert', 'strict']) await page.setChecked('#' + option, options.includes('--' + option));
  const download = page.waitForEvent('download', { timeout: 600000 });
  await page.$eval('#pack', (button) => button.addEventListener('click', () => performance.mark('tonebin-pressed'), { capture: true }));
  const start = process.hrtime.bigint();
  await page.click('#pack');
  const taken = await download;
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const pack = fs.readFileSync(await taken.path());
  const runningTask = await longestTask(page);
  // From pressing Pack until every file was handed over.
  const handedOver = await page.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0].startTime;
    return (at('tonebin-handed-over') - at('tonebin-pressed')) / 1000;
  });
  await page.close();
  return { seconds, choosingTask, runningTask, handedOver, pack };
}

// A page that does no more than the browser must for a run: learns that a
// folder was chosen, reads the files
// the walk takes, 50 a message and four messages ahead, one message's reads
// started per task, as the page does, and hands their bytes to a worker,
// which answers when it has them all.
const BARE = `<input type="file" id="folder" webkitdirectory multiple>
<script>
// Told of the folder as the page is: Chromium makes the chosen folder's list
// of files in the task of this event, however little it does.
document.getElementById('folder').addEventListener('change', () => {});
const counting = 'let n = 0; onmessage = ({ data }) => { n += data.length; if (data.last) postMessage(n); };';
const worker = new Worker(URL.createObjectURL(new Blob([counting])));
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
async function handOver(paths) {
  const wanted = new Set(paths);
  const files = [...document.getElementById('folder').files].filter((file) => wanted.has(file.webkitRelativePath));
  const done = new Promise((resolve) => (worker.onmessage = ({ data }) => resolve(data)));
  const read = (first) => Promise.all(files.slice(first, first + 50).map((file) => file.arrayBuffer()));
  const reading = [];
  let next = 0;
  for (let first = 0; first < files.length; first += 50) {
    for (; reading.length < 4 && next < files.length; next += 50) {
      reading.push(read(next));
      await nextTask();
    }
    const bytes = await reading.shift();
    worker.postMessage(Object.assign(bytes.map((buffer) => ({ buffer })), { last: first + 50 >= files.length }), bytes);
  }
  return done;
}
</script>`;
const barePath = path.join(work, 'bare.html');
fs.writeFileSync(barePath, BARE);

// The bare page's time, and its longest task while the browser takes the
// chosen folder (nothing of the page's runs then).
async function bareRun(browser) {
  const page = await browser.newPage();
  await page.goto('file://' + barePath);
  await watchTasks(page);
  await page.setInputFiles('#folder', usa);
  // Long tasks are told to the observer once the page is idle.
  await page.evaluate(() => new Promise((resolve) => requestIdleCallback(resolve)));
  const choosingTask = await longestTask(page);
  const start = process.hrtime.bigint();
  const count = await page.evaluate((paths) => handOver(paths), walked);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  await page.close();
  if (count !== walked.length) throw new Error(`the bare page handed over ${count} files, not ${walked.length}`);
  return { seconds, choosingTask };
}

async function readySeconds(browser) {
  const page = await browser.newPage();
  const start = process.hrtime.bigint();
  await page.goto('file://' + pagePath);
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Choose'));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  await page.close();
  return seconds;
}

const RUNS = [
  { kind: 'one', folder: usa, workers: 1, dropped: false },
  { kind: 'several', folder: usa, workers: null, dropped: false },
  { kind: 'dropped', folder: usa, workers: null, dropped: true },
  { kind: 'others', folder: others, workers: null, dropped: false },
  { kind: 'othersDropped', folder: others, workers: null, dropped: true },
];

(async () => {
  const browser = await chromium.launch({ executablePath: process.env.TONEBIN_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  const ready = [];
  for (let i = 0; i < Number(runs); ++i) ready.push(await readySeconds(browser));
  console.log(`page ready ${median(ready).toFixed(3)} s (longest ${Math.max(...ready).toFixed(3)} s); ${walked.length} files walked`);
  for (const options of sets.split(',').map((set) => (set === 'plain' ? [] : [set]))) {
    const times = { native: [], nativeSeveral: [], bare: [] };
    const handedOver = {};
    const tasks = {};
    let bareChoosing = 0;
    for (const { kind } of RUNS) {
      times[kind] = [];
      handedOver[kind] = [];
      tasks[kind] = { choosing: 0, running: 0 };
    }
    for (let i = 0; i < Number(runs); ++i) {
      times.native.push(nativeSeconds(options, 1));
      times.nativeSeveral.push(nativeSeconds(options, cores));
      const bare = await bareRun(browser);
      times.bare.push(bare.seconds);
      bareChoosing = Math.max(bareChoosing, bare.choosingTask);
      let pack = null;
      for (const { kind, folder, workers, dropped } of RUNS) {
        const run = await pageRun(browser, folder, options, workers, dropped);
        times[kind].push(run.seconds);
        handedOver[kind].push(run.handedOver);
        tasks[kind].choosing = Math.max(tasks[kind].choosing, run.choosingTask);
        tasks[kind].running = Math.max(tasks[kind].running, run.runningTask);
        if (pack && !run.pack.equals(pack)) throw new Error(`${kind}: not the same pack as the runs before`);
        pack = run.pack;
      }
      spawnSync(native, ['--jobs', '1', ...options, usa, out]);
      if (!fs.readFileSync(out).equals(pack)) throw new Error("the page's pack is not the command line's");
    }
    const m = Object.fromEntries(Object.entries(times).map(([kind, values]) => [kind, median(values)]));
    const s = (value) => value.toFixed(3) + ' s';
    const x = (value, of) => (value / of).toFixed(2) + ' x';
    console.log(`${options.join(' ') || 'plain'}, medians of ${runs}:`);
    console.log(`  native --jobs 1 ${s(m.native)}, --jobs ${cores} ${s(m.nativeSeveral)}; bare page ${s(m.bare)};` +
      ` bare + native --jobs 1 ${s(m.bare + m.native)};` +
      ` the bare page's longest task while the folder is chosen ${bareChoosing.toFixed(0)} ms`);
    for (const { kind } of RUNS) {
      console.log(`  page ${kind}: ${s(m[kind])} = ${x(m[kind], m.native)} native --jobs 1` +
        ` = ${x(m[kind], m.bare + m.native)} (bare + native);` +
        ` handed over after ${s(median(handedOver[kind]))}; longest main-thread task ${tasks[kind].choosing.toFixed(0)} ms` +
        ` choosing, ${tasks[kind].running.toFixed(0)} ms running`);
    }
    console.log(`  with the other files / without: chosen ${x(m.others, m.several)}, dropped ${x(m.othersDropped, m.dropped)}`);
  }
  await browser.close();
  fs.rmSync(work, { recursive: true });
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
