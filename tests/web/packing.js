// What the packing side's tests share: the browser and its one page
// (page_session.js), loaded afresh for each test and worker count and then
// serving the cases of a table in turn; the page's run and the command line's
// on the same folder; and the folders they pack.
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { dropOn } = require('./drop.js');
const { startSession, load, downloadOf } = require('./page_session.js');
const { PAGE, NATIVE, EXAMPLES, scratch, lines } = require('./test_env.js');

let session;
let page;

// Starts the browser for the file's tests: its session, whose page they all load.
async function startPacking() {
  session = await startSession();
  page = session.page;
  return session;
}


// The command line on the same folder: its pack (null for none) and its lines.
// Run in the folder's parent with the names as the page gives them, so the
// messages name the same paths.
function nativeRun(usa, options) {
  const out = path.join(scratch(), 'SOUND.PAK');
  const run = spawnSync(NATIVE, [...options, path.basename(usa), out], { encoding: 'utf8', cwd: path.dirname(usa) });
  return {
    status: run.status,
    pack: fs.existsSync(out) ? fs.readFileSync(out) : null,
    out: lines(run.stdout),
    err: lines(run.stderr),
  };
}

// The files of the folder the run counts: .wav files directly in SOUND and
// VOICE, a name before the ".wav", none an AppleDouble "._" file.
function walkedFiles(usa) {
  const walked = (sounds) => fs.readdirSync(path.join(usa, sounds)).filter((name) => /.\.wav$/i.test(name) && !name.startsWith('._'));
  return walked('SOUND').length + walked('VOICE').length;
}

// Loads the page afresh for runs with `workers` workers, keeping each count
// its progress shows.
async function loadWith(workers) {
  await load(session, 'file://' + PAGE + '?workers=' + workers);
  await page.evaluate(() => {
    window.progressShown = [];
    new MutationObserver(() => window.progressShown.push(document.getElementById('progress').textContent)).observe(
      document.getElementById('progress'),
      { childList: true, characterData: true, subtree: true },
    );
  });
}

// Presses Pack; resolves with the bytes of the pack it offers.
async function packAndTake() {
  return (await downloadOf(session, () => page.click('#pack'))).bytes;
}

const OPTIONS = ['best', 'convert', 'strict'];

// The words a run's end begins with: a pack, none, or one of no sound.
const RUN_ENDED = /^(Packed|No pack|No sound)/;

// Waits for the page to say how the run ended; the deadline only bounds a failure.
async function runEnded(page) {
  await page.waitForFunction((ended) => new RegExp(ended).test(document.getElementById('status').textContent), RUN_ENDED.source,
    { timeout: 120000 });
  return page.textContent('#status');
}

// Whether the page offers the command line's pack without being asked: a
// pack of no sound (its header counts no entry) only when asked for.
function offered(native) {
  return native.pack !== null && native.pack.readUInt32LE(4) > 0;
}

// The loaded page on the folder: the pack it offers (null for none), what it
// says of the run, its lines, the progress it showed and how many codings the
// helpers spared the packing run. `packs` says whether the page offers a pack
// (offered). The page
// is first set as the case asks, whatever the case before left ticked or
// chosen, and must show it so. With `screenshot`, the page as it then looks
// is saved under that name. With `dropped`, the folder is dropped on the page
// rather than chosen.
async function pageRun(usa, options, packs, { screenshot, dropped }) {
  const reuse = options.indexOf('--reuse');
  const reused = reuse >= 0 ? options[reuse + 1] : null;
  const shown = () => page.evaluate((ids) => [...ids.map((id) => document.getElementById(id).checked),
    [...document.getElementById('reuse').files].map((file) => file.name)], OPTIONS);
  const ticked = await shown();
  for (const [i, option] of OPTIONS.entries()) {
    if (ticked[i] !== options.includes('--' + option)) await page.click('#' + option);
  }
  await page.setInputFiles('#reuse', reused ? path.join(path.dirname(usa), reused) : []);
  assert.deepStrictEqual(await shown(), [...OPTIONS.map((option) => options.includes('--' + option)), reused ? [path.basename(reused)] : []],
    'the options and old pack as asked: ' + options.join(' '));
  await page.evaluate(() => (document.getElementById('status').textContent = ''));
  if (dropped) await dropOn(page, '#drop', usa);
  else await page.setInputFiles('#folder', usa);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready to pack.');
  await page.evaluate(() => (window.progressShown = []));
  const before = session.downloads;
  const download = packs ? packAndTake() : page.click('#pack').then(() => null);
  download.catch(() => null);  // a pack that never comes fails below, not as a stray rejection
  const status = await runEnded(page);
  if (screenshot) await page.screenshot({ path: path.join(process.env.TONEBIN_SCREENSHOTS, screenshot), fullPage: true });
  const pack = status.startsWith('Packed') ? await download : null;
  const messages = (stream) => page.$$eval('#messages .' + stream, (spans) => spans.map((span) => span.textContent));
  const result = {
    pack,
    packed: status.startsWith('Packed'),
    summary: status,
    out: await messages('out'),
    err: await messages('err'),
    progress: await page.evaluate(() => window.progressShown),
    taken: Number(await page.getAttribute('#status', 'data-taken')),
  };
  if (!packs) assert.strictEqual(session.downloads, before, 'no download without a pack');
  assert.deepStrictEqual(session.problems, []);
  return result;
}

// Whether the page runs helpers: with several workers, for the search only.
const helped = (options, workers) => workers > 1 && options.includes('--best');

// The progress a run that packs shows: with helpers, every file coded and then packed.
function assertProgressReachesTotal(progress, usa, helpers) {
  const files = walkedFiles(usa);
  const counts = helpers ? [`${files} of ${files} files coded`, `packing: ${files} of ${files} files`] : [`${files} of ${files} files`];
  for (const count of counts) assert.ok(progress.includes(count), `progress shows ${count}: ${progress.join(' | ')}`);
  assert.strictEqual(progress[progress.length - 1], counts[counts.length - 1]);
}

const WORKERS = [1, 3];

// The command line's run of a case, made once for every worker count:
// {usa, options, native, seen}. The command line runs on `seen`, a folder
// named as `usa` (USA) that holds what the page is to see of it: by
// default `usa` itself.
function withNativeRun(usa, options, seen = usa) {
  return { usa, options, native: nativeRun(seen, options), seen };
}

// The page, loaded with `workers` workers, packs `usa` with `options` as the
// command line did (`native`), and says `summary` of it where one is given.
async function assertSameAsCommandLine({ usa, options, native, seen, summary }, { workers, screenshot, dropped }) {
  const what = `${options.join(' ') || 'plain'}, ${workers} workers${dropped ? ', dropped' : ''}`;
  const run = await pageRun(usa, options, offered(native), { screenshot, dropped });
  assert.deepStrictEqual(run.err, native.err, 'standard error, ' + what);
  assert.deepStrictEqual(run.out, native.out, 'standard output, ' + what);
  if (summary !== undefined) assert.strictEqual(run.summary, summary, 'the words, ' + what);
  assert.strictEqual(run.packed, offered(native), 'a pack offered or not, ' + what);
  if (offered(native)) assert.ok(run.pack.equals(native.pack), 'the pack byte for byte, ' + what);
  if (native.pack) assertProgressReachesTotal(run.progress, seen, helped(options, workers));
  if (!helped(options, workers)) assert.strictEqual(run.taken, 0, 'one worker codes everything itself');
  return run;
}

// Each case of the table on one load per worker count, in turn. With
// `codedByHelpers`, each run with helpers must take codings they made.
async function assertEachSameAsCommandLine(cases, { dropped, codedByHelpers } = {}) {
  for (const workers of WORKERS) {
    await loadWith(workers);
    for (const c of cases) {
      const run = await assertSameAsCommandLine(c, { workers, dropped, screenshot: workers === 1 ? c.screenshot : undefined });
      if (codedByHelpers && helped(c.options, workers)) assert.ok(run.taken > 0, 'codings taken from helpers: ' + run.taken);
    }
  }
}

// A WAV file of `samples` samples a channel of noise drawn from `seed`: mono
// 16-bit 22050 Hz PCM unless the format says otherwise ({rate, bits: 16, 24
// or 32, channels, float}: 24-bit PCM or 32-bit float at 48 kHz, as a sound
// editor exports).
function noiseWav(samples, seed, { rate = 22050, bits = 16, channels = 1, float = false } = {}) {
  const width = bits / 8;
  const wav = Buffer.alloc(44 + width * channels * samples);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(wav.length - 8, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(float ? 3 : 1, 20);
  wav.writeUInt16LE(channels, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * width * channels, 28);
  wav.writeUInt16LE(width * channels, 32);
  wav.writeUInt16LE(bits, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(wav.length - 44, 40);
  for (let i = 44; i < wav.length; i += width) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const value = ((seed >> 8) % 20000) - 10000;
    if (float) wav.writeFloatLE(value / 32768, i);
    else wav.writeIntLE(value * 2 ** (bits - 16), i, width);
  }
  return wav;
}

// The example with files added ({name: bytes}, or null for a folder).
function exampleWith(added) {
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  for (const [name, bytes] of Object.entries(added)) {
    if (bytes === null) fs.mkdirSync(path.join(usa, name));
    else fs.writeFileSync(path.join(usa, name), bytes);
  }
  return usa;
}

module.exports = {
  EXAMPLES, WORKERS, startPacking, loadWith, packAndTake, scratch, nativeRun, walkedFiles, withNativeRun, pageRun, runEnded,
  assertProgressReachesTotal, assertSameAsCommandLine, assertEachSameAsCommandLine, noiseWav, exampleWith,
};
