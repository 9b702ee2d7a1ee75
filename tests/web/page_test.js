// The page as a person uses it, in headless Chromium: choose a folder, tick
// options, pack, take the download; the pack and the messages must be the
// command line's own for the same folder and options.
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { dropOn } = require('./drop.js');
const { holdRunEnds, runEndsHeld, releaseRunEnds, workersCounted } = require('./held_runs.js');
const { startSession, load, downloadOf } = require('./page_session.js');

const PAGE = process.env.TONEBIN_PAGE;
const NATIVE = process.env.TONEBIN_NATIVE;
const EXAMPLES = process.env.TONEBIN_EXAMPLES;

// The browser and the one page that every test loads afresh (page_session.js).
let session;
let page;
before(async () => {
  session = await startSession();
  page = session.page;
});
after(async () => {
  await session.browser.close();
});

function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'tonebin-page-'));
}

// The command line on the same folder: its pack (null for none) and its lines.
// Run in the folder's parent with the names as the page gives them, so the
// messages name the same paths.
function nativeRun(usa, options) {
  const out = path.join(scratch(), 'SOUND.PAK');
  const run = spawnSync(NATIVE, [...options, path.basename(usa), out], { encoding: 'utf8', cwd: path.dirname(usa) });
  const lines = (text) => text.split('\n').filter((line) => line !== '');
  return {
    status: run.status,
    pack: fs.existsSync(out) ? fs.readFileSync(out) : null,
    out: lines(run.stdout),
    err: lines(run.stderr),
  };
}

// The files of the folder the run counts: .wav files directly in SOUND and VOICE.
function walkedFiles(usa) {
  const walked = (sounds) => fs.readdirSync(path.join(usa, sounds)).filter((name) => /\.wav$/i.test(name) && !name.startsWith('._'));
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

// The loaded page on the folder: the pack it offers (null for none), its
// lines, the progress it showed and how many codings the helpers spared the
// packing run. `packs` says whether the command line made a pack. The page
// is first set as the case asks, whatever the case before left ticked or
// chosen, and must show it so. With `screenshot`, the page as it then looks
// is saved under that name. With `dropped`, the folder is dropped on the page
// rather than chosen.
async function pageRun(usa, options, packs, { screenshot, dropped }) {
  const reuse = options.indexOf('--reuse');
  const reused = reuse >= 0 ? options[reuse + 1] : null;
  for (const option of OPTIONS) await page.setChecked('#' + option, options.includes('--' + option));
  await page.setInputFiles('#reuse', reused ? path.join(path.dirname(usa), reused) : []);
  assert.deepStrictEqual(
    await page.evaluate((ids) => [...ids.map((id) => document.getElementById(id).checked), [...document.getElementById('reuse').files].map((file) => file.name)], OPTIONS),
    [...OPTIONS.map((option) => options.includes('--' + option)), reused ? [reused] : []],
    'the options and old pack as asked: ' + options.join(' '));
  await page.evaluate(() => (document.getElementById('status').textContent = ''));
  if (dropped) await dropOn(page, '#drop', usa);
  else await page.setInputFiles('#folder', usa);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready to pack.');
  await page.evaluate(() => (window.progressShown = []));
  const before = session.downloads;
  const download = packs ? packAndTake() : page.click('#pack').then(() => null);
  download.catch(() => null);  // a pack that never comes fails below, not as a stray rejection
  await page.waitForFunction(() => /^(Packed|No pack)/.test(document.getElementById('status').textContent), null, {
    timeout: 120000,
  });
  const status = await page.textContent('#status');
  if (screenshot) await page.screenshot({ path: path.join(process.env.TONEBIN_SCREENSHOTS, screenshot), fullPage: true });
  const pack = status.startsWith('Packed') ? await download : null;
  const lines = (stream) => page.$$eval('#messages .' + stream, (spans) => spans.map((span) => span.textContent));
  const result = {
    pack,
    packed: status.startsWith('Packed'),
    out: await lines('out'),
    err: await lines('err'),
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

// The command line's run of a case, made once for every worker count: {usa, options, native}.
function withNativeRun(usa, options) {
  return { usa, options, native: nativeRun(usa, options) };
}

// The page, loaded with `workers` workers, packs `usa` with `options` as the
// command line did (`native`).
async function assertSameAsCommandLine({ usa, options, native }, { workers, screenshot, dropped }) {
  const what = `${options.join(' ') || 'plain'}, ${workers} workers${dropped ? ', dropped' : ''}`;
  const page = await pageRun(usa, options, native.pack !== null, { screenshot, dropped });
  assert.deepStrictEqual(page.err, native.err, 'standard error, ' + what);
  assert.deepStrictEqual(page.out, native.out, 'standard output, ' + what);
  assert.strictEqual(page.packed, native.pack !== null, 'a pack made or not, ' + what);
  if (native.pack) assert.ok(page.pack.equals(native.pack), 'the pack byte for byte, ' + what);
  if (native.pack) assertProgressReachesTotal(page.progress, usa, helped(options, workers));
  if (!helped(options, workers)) assert.strictEqual(page.taken, 0, 'one worker codes everything itself');
  return page;
}

// Each case of the table on one load per worker count, in turn. With
// `codedByHelpers`, each run with helpers must take codings they made.
async function assertEachSameAsCommandLine(cases, { dropped, codedByHelpers } = {}) {
  for (const workers of WORKERS) {
    await loadWith(workers);
    for (const c of cases) {
      const page = await assertSameAsCommandLine(c, { workers, dropped, screenshot: workers === 1 ? c.screenshot : undefined });
      if (codedByHelpers && helped(c.options, workers)) assert.ok(page.taken > 0, 'codings taken from helpers: ' + page.taken);
    }
  }
}

test('the bundled example packs to the command line bytes under each option, with 1 and several workers', async () => {
  // Also sounds of the same length and names alike, which only their samples tell apart.
  const alike = exampleWith({ 'SOUND/ALIKE.WAV': noiseWav(5000, 1), 'VOICE/ALIKE.WAV': noiseWav(5000, 2), 'SOUND/alike.wav': noiseWav(5000, 3) });
  const cases = [
    ...[[], ['--best'], ['--convert'], ['--convert', '--best']].map((options) => withNativeRun(EXAMPLES, options)),
    ...[[], ['--best']].map((options) => withNativeRun(alike, options)),
  ];
  for (const { options, native } of cases) assert.ok(native.pack, options.join(' ') + ' makes a pack');
  // The helpers' codings were taken, not made again.
  await assertEachSameAsCommandLine(cases, { codedByHelpers: true });
});

test('--reuse of an old pack dropped beside the folder', async () => {
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  const best = nativeRun(usa, ['--best']);
  fs.writeFileSync(path.join(path.dirname(usa), 'BEST.PAK'), best.pack);
  const before = nativeRun(usa, ['--reuse', 'BEST.PAK']);
  // The same folder with one sound changed since the old pack: coded afresh, the others kept.
  const changedUsa = path.join(scratch(), 'USA');
  fs.cpSync(usa, changedUsa, { recursive: true });
  fs.copyFileSync(path.join(path.dirname(usa), 'BEST.PAK'), path.join(path.dirname(changedUsa), 'BEST.PAK'));
  const changed = path.join(changedUsa, 'VOICE', fs.readdirSync(path.join(usa, 'VOICE')).find((name) => /\.wav$/i.test(name)));
  const other = fs.readdirSync(path.join(usa, 'SOUND')).find((name) => /\.wav$/i.test(name) && fs.statSync(path.join(usa, 'SOUND', name)).size !== fs.statSync(changed).size);
  fs.copyFileSync(path.join(usa, 'SOUND', other), changed);
  const reusing = [['--reuse', 'BEST.PAK'], ['--best', '--reuse', 'BEST.PAK']];
  const kept = reusing.map((options) => withNativeRun(usa, options));
  const recoded = reusing.map((options) => withNativeRun(changedUsa, options));
  for (const { options, native } of kept) assert.ok(native.pack.equals(best.pack), options.join(' ') + ' keeps every code');
  for (const { options, native } of recoded) assert.ok(!native.pack.equals(before.pack), options.join(' ') + ' codes the changed sound');
  await assertEachSameAsCommandLine([...kept, ...recoded]);
});

test('--strict with a skipped file makes no pack and says why', async () => {
  const strict = withNativeRun(EXAMPLES, ['--strict']);
  assert.strictEqual(strict.native.pack, null);
  assert.notStrictEqual(strict.native.err.length, 0);
  await assertEachSameAsCommandLine([strict]);
});

// A mono 16-bit 22050 Hz WAV file of `samples` samples of noise drawn from `seed`.
function noiseWav(samples, seed) {
  const wav = Buffer.alloc(44 + 2 * samples);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(wav.length - 8, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(22050, 24);
  wav.writeUInt32LE(44100, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(wav.length - 44, 40);
  for (let i = 44; i < wav.length; i += 2) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    wav.writeInt16LE((seed >> 8) % 20000 - 10000, i);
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

test('bad files and names get the command line messages', async () => {
  const voice = fs.readdirSync(path.join(EXAMPLES, 'VOICE')).find((name) => /\.wav$/i.test(name));
  const cut = fs.readFileSync(path.join(EXAMPLES, 'VOICE', voice)).subarray(0, 30);
  const cases = [
    {
      what: 'skipped files',
      added: { 'SOUND/NOTES.WAV': 'not a sound at all', 'VOICE/CUT.WAV': cut },
      packed: true,
      screenshot: 'page.png',
    },
    { what: 'a name the table cannot hold', added: { 'SOUND/A_NAME_FAR_TOO_LONG_FOR_THE_TABLE.WAV': cut }, packed: false },
    { what: 'UTF-8 and case in names', added: { 'SOUND/Ünïcödé.wav': 'x', 'VOICE/lower.wav': cut }, packed: true },
  ].map((c) => ({ ...c, ...withNativeRun(exampleWith(c.added), []) }));
  for (const c of cases) {
    assert.strictEqual(c.native.pack !== null, c.packed, c.what);
    assert.notStrictEqual(c.native.err.length, 0, c.what);
  }
  await assertEachSameAsCommandLine(cases);
});

test('a folder dropped on the page packs as the same folder chosen; anything else dropped is refused', async () => {
  // Names in UTF-8 and a folder below SOUND, which the walk passes by.
  const usa = exampleWith({ 'SOUND/Ünïcödé.WAV': noiseWav(3000, 4), 'SOUND/deeper': null });
  fs.writeFileSync(path.join(usa, 'SOUND', 'deeper', 'UNDER.WAV'), noiseWav(3000, 5));
  // An empty VOICE: the command line packs the sounds. Dropped, the page
  // sees the empty folder; chosen, it can't, and says what to do.
  const emptyVoice = exampleWith({});
  for (const name of fs.readdirSync(path.join(emptyVoice, 'VOICE'))) fs.rmSync(path.join(emptyVoice, 'VOICE', name));
  const cases = [withNativeRun(usa, []), withNativeRun(usa, ['--best']), withNativeRun(emptyVoice, ['--best'])];
  for (const { options, native } of cases) assert.ok(native.pack, options.join(' ') + ' makes a pack');
  await assertEachSameAsCommandLine(cases, { dropped: true });

  await loadWith(1);
  await page.setInputFiles('#folder', emptyVoice);
  assert.match(await page.textContent('#status'), /^Ready to pack\. No file in VOICE: if it is there but empty, drop the folder/);
  await page.setInputFiles('#folder', EXAMPLES);
  assert.strictEqual(await page.textContent('#status'), 'Ready to pack.');
  for (const dropped of [path.join(usa, 'SOUND', 'door1.wav'), [usa, emptyVoice]]) {
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
    await dropOn(page, '#drop', dropped);
    await page.waitForFunction(() => /^Drop a folder/.test(document.getElementById('status').textContent));
    // The folder chosen before stays chosen.
    assert.match(await page.textContent('#chosen'), /^USA: \d+ files$/);
    assert.ok(await page.isEnabled('#pack'));
  }
  // A drop that misses: kept from the browser, which would open the folder in place of the page.
  await page.evaluate(() => window.addEventListener('drop', (event) => (window.missKept = event.defaultPrevented)));
  await dropOn(page, 'h1', usa);
  await page.waitForFunction(() => window.missKept !== undefined);
  assert.strictEqual(await page.evaluate(() => window.missKept), true);
  assert.deepStrictEqual(session.problems, []);
});

test('a dropped folder is packed as it is at each Pack: sounds saved again or added since are taken', async () => {
  const usa = exampleWith({});
  await loadWith(3);
  await dropOn(page, '#drop', usa);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready to pack.');
  await page.check('#best');
  assert.ok((await packAndTake()).equals(nativeRun(usa, ['--best']).pack), 'the folder as dropped');
  // Saved again from an editor, and one sound more, after the drop.
  fs.copyFileSync(path.join(usa, 'SOUND', 'wind.wav'), path.join(usa, 'SOUND', 'door1.wav'));
  fs.writeFileSync(path.join(usa, 'VOICE', 'NEW.WAV'), noiseWav(4000, 6));
  const native = nativeRun(usa, ['--best']);
  assert.ok((await packAndTake()).equals(native.pack), 'the folder as it is now');
  assert.deepStrictEqual(await page.$$eval('#messages .err', (spans) => spans.map((span) => span.textContent)), native.err);
  assert.match(await page.textContent('#chosen'), new RegExp('^USA: ' + walkedFiles(usa) + ' files$'));
  // Gone since: said, and nothing runs.
  fs.rmSync(usa, { recursive: true });
  await page.click('#pack');
  await page.waitForFunction(() => /^Couldn't read the dropped folder again/.test(document.getElementById('status').textContent));
  assert.ok(await page.isHidden('#cancel'));
  await workersCounted(page, 0, 'no worker runs');
  assert.deepStrictEqual(session.problems, []);
});

test('a file changed after the folder was chosen is named, and no pack is made of old bytes', async () => {
  const usa = exampleWith({});
  fs.writeFileSync(path.join(path.dirname(usa), 'OLD.PAK'), nativeRun(usa, []).pack);
  const cases = [
    { changed: 'USA/SOUND/door1.wav', options: [] },
    { changed: 'USA/SOUND/door1.wav', options: ['--best'] },
    { changed: 'OLD.PAK', options: ['--best', '--reuse', 'OLD.PAK'] },
  ];
  for (const workers of WORKERS) {
    await loadWith(workers);
    for (const c of cases) {
      const what = c.changed + ', ' + c.options.join(' ') + ', ' + workers + ' workers';
      // Chosen again, as the page asks after a file changed: what the case
      // before chose and ticked is replaced.
      await page.setInputFiles('#folder', usa);
      assert.strictEqual(await page.textContent('#status'), 'Ready to pack.', what);
      const reuse = c.options.indexOf('--reuse');
      await page.setInputFiles('#reuse', reuse >= 0 ? path.join(path.dirname(usa), c.options[reuse + 1]) : []);
      await page.setChecked('#best', c.options.includes('--best'));
      // Saved again by the user's editor after choosing: the browser no longer reads it.
      const changed = path.join(path.dirname(usa), c.changed);
      fs.appendFileSync(changed, Buffer.alloc(64));
      fs.utimesSync(changed, new Date(), new Date(Date.now() + 60000));
      await page.click('#pack');
      await page.waitForFunction(() => /^(Packed|No pack)/.test(document.getElementById('status').textContent), null, { timeout: 60000 });
      assert.strictEqual(await page.textContent('#status'), 'No pack was made: a file named above changed or went after it was chosen; choose it again.', what);
      assert.deepStrictEqual(await page.$$eval('#messages span', (spans) => spans.map((span) => span.className + ' ' + span.textContent)),
        ["err can't read " + c.changed], what);
      assert.ok(await page.isHidden('#download'), what);
      await workersCounted(page, 0, 'every worker ended: ' + what);
      assert.deepStrictEqual(session.problems, []);
      // Put back for the next case.
      fs.truncateSync(changed, fs.statSync(changed).size - 64);
    }
    assert.strictEqual(session.downloads, 0, workers + ' workers: no download');
  }
});

test('Cancel ends a --best run of several workers at once and offers no pack', async () => {
  await loadWith(3);
  // The run is held with its pack made but not yet handed to the page: under
  // way, the 3 helpers and the worker that packs still there.
  await holdRunEnds(page);
  await page.setInputFiles('#folder', exampleWith({ 'SOUND/NOISE.WAV': noiseWav(5000, 1) }));
  await page.check('#best');
  await page.click('#pack');
  await runEndsHeld(page, 1);
  await workersCounted(page, 4, "the run's workers");
  // Another folder chosen meanwhile: the run goes on with its own.
  await page.setInputFiles('#folder', EXAMPLES);
  assert.strictEqual(await page.textContent('#status'), 'Packing…');
  await page.click('#cancel');
  assert.strictEqual(await page.textContent('#status'), 'Cancelled: no pack was made.');
  // Every worker ended, the helpers with the one that packs.
  await workersCounted(page, 0, 'every worker ended');
  assert.ok(await page.isHidden('#cancel'), 'Cancel hidden');
  assert.ok(await page.isEnabled('#pack'), 'Pack enabled');
  // The run's end, come after Cancel, offers nothing.
  await releaseRunEnds(page);
  assert.strictEqual(await page.textContent('#status'), 'Cancelled: no pack was made.');
  assert.ok(await page.isHidden('#download'), 'no pack offered');
  // The page packs again after a cancel, with several workers, the folder
  // chosen while the cancelled run went on: only that run's files, codings,
  // messages, progress and pack.
  await page.evaluate(() => (window.progressShown = []));
  const pack = await packAndTake();
  const native = nativeRun(EXAMPLES, ['--best']);
  assert.ok(pack.equals(native.pack));
  assert.deepStrictEqual(await page.$$eval('#messages .err', (spans) => spans.map((span) => span.textContent)), native.err);
  assertProgressReachesTotal(await page.evaluate(() => window.progressShown), EXAMPLES, true);
  assert.strictEqual(session.downloads, 1);
  assert.deepStrictEqual(session.problems, []);
});
