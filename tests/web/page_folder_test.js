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
const { downloadOf } = require('./page_session.js');
const { workersCounted } = require('./held_runs.js');
const {
  EXAMPLES, WORKERS, startPacking, loadWith, packAndTake, nativeRun, walkedFiles, withNativeRun, runEnded,
  assertSameAsCommandLine, assertEachSameAsCommandLine, noiseWav, exampleWith, scratch,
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

// As a sound editor exports: 24-bit PCM at 48 kHz, in stereo.
const EXPORTED = { rate: 48000, bits: 24, channels: 2 };

test('bad files and names get the command line messages, and the page says in words what came of them', async () => {
  const voice = fs.readdirSync(path.join(EXAMPLES, 'VOICE')).find((name) => /\.wav$/i.test(name));
  const cut = fs.readFileSync(path.join(EXAMPLES, 'VOICE', voice)).subarray(0, 30);
  // The example's one 48 kHz sound traded for two as a sound editor exports them.
  const mixed = exampleWith({ 'SOUND/DAW1.WAV': noiseWav(3000, 1, EXPORTED), 'VOICE/DAW2.WAV': noiseWav(3000, 2, EXPORTED),
    'SOUND/NOTES.WAV': 'not a sound at all' });
  fs.rmSync(path.join(mixed, 'SOUND', 'bell48k.wav'));
  const withOldPack = exampleWith({});
  fs.writeFileSync(path.join(path.dirname(withOldPack), 'OLD.PAK'), 'not a pack');
  const cases = [
    {
      what: 'sounds in other formats and a file that is none',
      usa: mixed,
      packed: true,
      summary: 'Packed 7 sounds into SOUND.PAK (0.1 MB). 3 files were skipped: 2 need "Convert other formats" (48 kHz, 24-bit), 1 is not a WAV file.',
      screenshot: 'page.png',
    },
    {
      what: 'skipped files',
      added: { 'SOUND/NOTES.WAV': 'not a sound at all', 'VOICE/CUT.WAV': cut },
      packed: true,
      summary: 'Packed 7 sounds into SOUND.PAK (0.1 MB). 3 files were skipped: 1 needs "Convert other formats" (48 kHz, 16-bit), ' +
        '1 is not a WAV file, 1 is cut short or holds no sound.',
    },
    {
      what: 'a name the table cannot hold',
      added: { 'SOUND/A_NAME_FAR_TOO_LONG_FOR_THE_TABLE.WAV': cut },
      packed: false,
      summary: 'No pack was made: the name SOUND/A_NAME_FAR_TOO_LONG_FOR_THE_TABLE.WAV is longer than a pack holds: give the file a shorter name.',
    },
    { what: 'UTF-8 and case in names', added: { 'SOUND/Ünïcödé.wav': 'x', 'VOICE/lower.wav': cut }, packed: true },
    {
      what: 'an old pack that is none',
      usa: withOldPack,
      options: ['--reuse', 'OLD.PAK'],
      packed: false,
      summary: "No pack was made: the old pack OLD.PAK can't be used (what the command line printed says why).",
    },
  ].map((c) => ({ ...c, ...withNativeRun(c.usa || exampleWith(c.added), c.options || []) }));
  for (const c of cases) {
    assert.strictEqual(c.native.pack !== null, c.packed, c.what);
    assert.notStrictEqual(c.native.err.length, 0, c.what);
  }
  await assertEachSameAsCommandLine(cases);

  // A folder without VOICE, chosen: the page can't tell it from an empty one, the run can.
  const noVoice = exampleWith({});
  fs.rmSync(path.join(noVoice, 'VOICE'), { recursive: true });
  await loadWith(1);
  await page.setInputFiles('#folder', noVoice);
  await page.click('#pack');
  assert.strictEqual(await runEnded(page), 'No pack was made: USA has no VOICE folder: a pack needs both SOUND and VOICE (an empty one will do).');
  assert.deepStrictEqual(await page.$$eval('#messages .err', (spans) => spans.map((span) => span.textContent)), nativeRun(noVoice, ['--convert']).err);
  assert.ok(await page.isHidden('#download'));
  assert.deepStrictEqual(session.problems, []);
});

test('a folder of sound editor exports packs as the page starts; without "Convert other formats" the empty pack is offered only when asked', async () => {
  const usa = path.join(scratch(), 'USA');
  for (const sounds of ['SOUND', 'VOICE']) fs.mkdirSync(path.join(usa, sounds), { recursive: true });
  for (const [i, name] of ['SOUND/DOOR.WAV', 'SOUND/STEP.WAV', 'VOICE/HELLO.WAV'].entries()) {
    fs.writeFileSync(path.join(usa, name), noiseWav(4000, i + 1, EXPORTED));
  }
  fs.writeFileSync(path.join(usa, 'VOICE', 'BYE.WAV'), noiseWav(4000, 9, { rate: 96000, bits: 32, channels: 2, float: true }));
  const converted = withNativeRun(usa, ['--convert']);
  const plain = withNativeRun(usa, []);
  assert.strictEqual(converted.native.pack.readUInt32LE(4), 4, 'every sound packed with --convert');
  assert.strictEqual(plain.native.pack.length, 16, 'without it, the command line writes a pack of no sound');
  converted.summary = 'Packed 4 sounds into SOUND.PAK (' + Math.round(converted.native.pack.length / 1024) + ' KB).';
  plain.summary = 'No sound was packed: all 4 files were skipped: 4 need "Convert other formats" (48 kHz, 24-bit; 96 kHz, 32-bit float). ' +
    'The pack would be empty, so it is not downloaded. Tick "Convert other formats" and pack again.';
  for (const workers of WORKERS) {
    await loadWith(workers);
    // The first run as the page starts: nothing ticked or unticked.
    assert.strictEqual(await page.isChecked('#convert'), true, '"Convert other formats" ticked as the page starts');
    await assertSameAsCommandLine(converted, { workers });
    assert.ok(await page.isHidden('#download-empty'));
    await assertSameAsCommandLine(plain, { workers });
    assert.ok(await page.isHidden('#download'), 'no pack offered');
    // Asked for, the command line's pack of no sound.
    const empty = await downloadOf(session, () => page.click('#download-empty'));
    assert.strictEqual(empty.name, 'SOUND.PAK');
    assert.ok(empty.bytes.equals(plain.native.pack), 'the empty pack byte for byte');
    assert.ok(await page.isHidden('#download-empty'));
    assert.deepStrictEqual(session.problems, []);
  }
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
    assert.match(await page.textContent('#chosen'), /^USA: \d+ WAV files in SOUND and VOICE$/);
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
  // "Convert other formats" is ticked, as the page starts.
  await page.check('#best');
  assert.ok((await packAndTake()).equals(nativeRun(usa, ['--convert', '--best']).pack), 'the folder as dropped');
  // Saved again from an editor, and one sound more, after the drop.
  fs.copyFileSync(path.join(usa, 'SOUND', 'wind.wav'), path.join(usa, 'SOUND', 'door1.wav'));
  fs.writeFileSync(path.join(usa, 'VOICE', 'NEW.WAV'), noiseWav(4000, 6));
  const native = nativeRun(usa, ['--convert', '--best']);
  assert.ok((await packAndTake()).equals(native.pack), 'the folder as it is now');
  assert.deepStrictEqual(await page.$$eval('#messages .err', (spans) => spans.map((span) => span.textContent)), native.err);
  assert.match(await page.textContent('#chosen'), new RegExp('^USA: ' + walkedFiles(usa) + ' WAV files in SOUND and VOICE$'));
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
      assert.strictEqual(await runEnded(page), 'No pack was made: a file named below changed or went after it was chosen; choose it again.', what);
      assert.deepStrictEqual(await page.$$eval('#messages span', (spans) => spans.map((span) => span.className + ' ' + span.textContent)),
        ["err can't read " + c.changed], what);
      assert.ok(await page.$eval('#lines', (lines) => lines.open), what + ': the lines that name it shown');
      assert.ok(await page.isHidden('#download'), what);
      await workersCounted(page, 0, 'every worker ended: ' + what);
      assert.deepStrictEqual(session.problems, []);
      // Put back for the next case.
      fs.truncateSync(changed, fs.statSync(changed).size - 64);
    }
    assert.strictEqual(session.downloads, 0, workers + ' workers: no download');
  }
});
