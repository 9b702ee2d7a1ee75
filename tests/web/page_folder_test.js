// The page's packing side as the folder comes to it: dropped on the page,
// holding bad files and names, changed after it was chosen or dropped; the
// pack and the messages must be the command line's own for the folder as it
// then is.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { dropOn } = require('./drop.js');
const { workersCounted } = require('./held_runs.js');
const {
  EXAMPLES, WORKERS, startPacking, loadWith, packAndTake, nativeRun, walkedFiles, withNativeRun,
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
