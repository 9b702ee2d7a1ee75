// The page as a person uses it, in headless Chromium: choose a folder, tick
// options, pack, take the download; the pack and the messages must be the
// command line's own for the same folder and options. Cancel ends a run.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { test, before, after } = require('node:test');
const { holdRunEnds, runEndsHeld, releaseRunEnds, workersCounted } = require('./held_runs.js');
const { NATIVE } = require('./test_env.js');
const {
  EXAMPLES, startPacking, loadWith, packAndTake, scratch, nativeRun, withNativeRun, assertProgressReachesTotal,
  assertEachSameAsCommandLine, noiseWav, exampleWith,
} = require('./packing.js');

// The browser and the one page that every test loads afresh.
let session;
let page;
before(async () => {
  session = await startPacking();
  page = session.page;
});
after(async () => {
  await session.browser.close();
});

test("the form offers tonebin's options as its help lists them, with the page's words and defaults", async () => {
  await loadWith(1);
  // The help's options but the page's own choice of workers and the command line's conventions.
  const help = spawnSync(NATIVE, ['--help'], { encoding: 'utf8' }).stdout;
  const listed = [...help.matchAll(/^ {2}(--[a-z]+)/gm)].map((match) => match[1]).filter((name) => !['--jobs', '--version'].includes(name));
  const form = await page.evaluate(() => [...document.querySelectorAll('#options label')].map((label) => {
    const input = label.querySelector('input');
    return { flag: label.querySelector('.flag').textContent, id: input.id, type: input.type, ticked: input.checked, words: label.textContent };
  }));
  assert.deepStrictEqual(form.map(({ flag }) => flag), listed.map((name) => '(' + name + ')'));
  assert.deepStrictEqual(form.map(({ id, type, ticked }) => [id, type, ticked]), [
    ['convert', 'checkbox', true], ['strict', 'checkbox', false], ['best', 'checkbox', false], ['reuse', 'file', false]]);
  for (const words of ['Convert other formats', 'as sound editors export them', 'Stop if any file is skipped', 'Best sound, slower',
    'Keep the codes of an old pack']) {
    assert.ok(form.some((option) => option.words.includes(words)), words);
  }
  // Each option's words as the form shows them, its flag and hint set apart.
  assert.strictEqual(form[0].words,
    ' Convert other formats (--convert) 24-bit, float, 48 kHz and other rates, more channels: as sound editors export them');
});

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
  // The words say how many sounds kept their codes, from the old pack named
  // as it was chosen, also one named as the folder, which the page sets aside.
  const skipped = ' 1 file was skipped: it needs "Convert other formats" (48 kHz, 16-bit).';
  fs.mkdirSync(path.join(path.dirname(usa), 'old'));
  fs.writeFileSync(path.join(path.dirname(usa), 'old', 'USA'), best.pack);
  const kept = [...reusing, ['--reuse', 'old/USA']].map((options) => ({ ...withNativeRun(usa, options),
    summary: 'Packed 7 sounds into SOUND.PAK (0.1 MB).' + skipped + ' 7 sounds kept their codes from ' +
      path.basename(options[options.length - 1]) + '.' }));
  const recoded = reusing.map((options) => ({ ...withNativeRun(changedUsa, options),
    summary: 'Packed 7 sounds into SOUND.PAK (0.1 MB).' + skipped + ' 6 sounds kept their codes from BEST.PAK.' }));
  for (const { options, native } of kept) assert.ok(native.pack.equals(best.pack), options.join(' ') + ' keeps every code');
  for (const { options, native } of recoded) assert.ok(!native.pack.equals(before.pack), options.join(' ') + ' codes the changed sound');
  await assertEachSameAsCommandLine([...kept, ...recoded]);
});

test('--strict with a skipped file makes no pack and says why', async () => {
  const strict = { ...withNativeRun(EXAMPLES, ['--strict']),
    summary: 'No pack was made: "Stop if any file is skipped" is ticked, and 1 file was skipped: it needs "Convert other formats" (48 kHz, 16-bit).' };
  assert.strictEqual(strict.native.pack, null);
  assert.notStrictEqual(strict.native.err.length, 0);
  await assertEachSameAsCommandLine([strict]);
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
  // messages, progress and pack. "Convert other formats" is ticked, as the
  // page starts.
  await page.evaluate(() => (window.progressShown = []));
  const pack = await packAndTake();
  const native = nativeRun(EXAMPLES, ['--convert', '--best']);
  assert.ok(pack.equals(native.pack));
  assert.deepStrictEqual(await page.$$eval('#messages .err', (spans) => spans.map((span) => span.textContent)), native.err);
  assertProgressReachesTotal(await page.evaluate(() => window.progressShown), EXAMPLES, true);
  assert.strictEqual(session.downloads, 1);
  assert.deepStrictEqual(session.problems, []);
});

test('a --best run starts no more helpers than there are sounds', async () => {
  const usa = path.join(scratch(), 'USA');
  for (const [name, seed] of [['SOUND/A.WAV', 1], ['VOICE/B.WAV', 2]]) {
    fs.mkdirSync(path.dirname(path.join(usa, name)), { recursive: true });
    fs.writeFileSync(path.join(usa, name), noiseWav(2000, seed));
  }
  await loadWith(4);
  // Held with its pack made: every worker of the run is still there.
  await holdRunEnds(page);
  await page.setInputFiles('#folder', usa);
  await page.check('#best');
  await page.click('#pack');
  await runEndsHeld(page, 1);
  await workersCounted(page, 3, 'a helper for each of the 2 sounds and the worker that packs');
  await releaseRunEnds(page);
  await workersCounted(page, 0, 'every worker ended');
  assert.deepStrictEqual(session.problems, []);
});
