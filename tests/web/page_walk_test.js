// What the page reads of a game's folder: only the files tonebin's walk
// takes, so the other files beside SOUND and VOICE (movies, archives) are
// never read; and what it can't read is named for what it is: a file too
// large, a name the browser can't decode or won't show, SOUND chosen or
// dropped instead of the folder that holds it. Packs and lines are the
// command line's for the folder as the page sees it.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { dropOn } = require('./drop.js');
const {
  EXAMPLES, WORKERS, startPacking, loadWith, scratch, nativeRun, withNativeRun, pageRun, assertSameAsCommandLine, noiseWav,
  exampleWith,
} = require('./packing.js');

const MB = 1024 * 1024;

// The browser and the one page that every test loads afresh; the folders
// made, removed at the end (some hold files of gigabytes, sparse).
let session;
let page;
const made = [];
before(async () => {
  session = await startPacking();
  page = session.page;
});
after(async () => {
  await session.browser.close();
  for (const usa of made) fs.rmSync(path.dirname(usa), { recursive: true, force: true });
});

// The example with files added as exampleWith adds them, and the files of
// `sparse` ({name: bytes}) as large as said, sparse: nothing written.
function folderWith(added, sparse = {}) {
  const usa = exampleWith(added);
  made.push(usa);
  for (const [name, bytes] of Object.entries(sparse)) {
    fs.mkdirSync(path.dirname(path.join(usa, name)), { recursive: true });
    fs.writeFileSync(path.join(usa, name), '');
    fs.truncateSync(path.join(usa, name), bytes);
  }
  return usa;
}

// A copy of `usa` (a folder USA of its own) without the files of `left`:
// what the page is to see of it, for the command line to run on.
function copyWithout(usa, left) {
  const copy = path.join(scratch(), 'USA');
  made.push(copy);
  fs.cpSync(usa, copy, { recursive: true });
  for (const name of left) fs.rmSync(path.join(copy, name));
  return copy;
}

// A path below `usa` from a name that isn't UTF-8 (a Buffer).
const below = (usa, name) => Buffer.concat([Buffer.from(usa + '/'), name]);

// From now on each whole file the page reads is noted by name: it reads a
// file the browser gave it with arrayBuffer() (a slice of one is no file).
async function noteReads() {
  await page.evaluate(() => {
    window.filesRead = [];
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function () {
      if (this instanceof File) window.filesRead.push(this.name);
      return read.call(this);
    };
  });
}

// The names of the files read since the last look, in order of name.
const filesRead = () => page.evaluate(() => window.filesRead.splice(0).sort());

// The names of the example's sounds, the files directly in its SOUND and VOICE.
const EXAMPLE_SOUNDS = ['SOUND', 'VOICE'].flatMap((folder) => fs.readdirSync(path.join(EXAMPLES, folder)));

test('only the files the walk takes are read: 3000 MB of other files beside SOUND and VOICE change nothing', async () => {
  const usa = folderWith({
    'README.TXT': 'not in SOUND or VOICE',
    'SOUND/._door1.wav': 'the metadata macOS leaves beside a file',
    'SOUND/.wav': 'no name before .wav',
    'SOUND/notes.txt': 'not a .wav',
    // A name with the mark of one the browser couldn't decode: opened to see, but no sound.
    'SOUND/notes\uFFFD.txt': 'not a .wav either',
    'VOICE/hello.wav.bak': 'not a .wav',
    'SOUND/deeper': null,
    'SOUND/LOUD.WAV': noiseWav(3000, 7),
  }, { 'MOVIES/INTRO.MOV': 3000 * MB, 'SOUND/deeper/UNDER.WAV': 3000 * MB });
  const cases = [withNativeRun(usa, []), withNativeRun(usa, ['--best'])];
  for (const { options, native } of cases) assert.ok(native.pack, options.join(' ') + ' makes a pack');
  const sounds = [...EXAMPLE_SOUNDS, 'LOUD.WAV'].sort();
  for (const workers of WORKERS) {
    await loadWith(workers);
    await noteReads();
    for (const dropped of [false, true]) {
      for (const c of cases) {
        await assertSameAsCommandLine(c, { workers, dropped });
        assert.deepStrictEqual(await filesRead(), sounds, `the files read, ${workers} workers${dropped ? ', dropped' : ''}`);
      }
    }
  }
  // A folder in SOUND named as a sound is a file the run can't read, as on the command line.
  const folderSound = withNativeRun(folderWith({ 'SOUND/FOLDER.WAV': null, 'SOUND/FOLDER.WAV/INSIDE.WAV': noiseWav(100, 8) }), []);
  assert.deepStrictEqual(folderSound.native.err, ["can't read USA/SOUND/FOLDER.WAV"]);
  await loadWith(1);
  await noteReads();
  for (const dropped of [false, true]) {
    await assertSameAsCommandLine(folderSound, { workers: 1, dropped });
    assert.deepStrictEqual(await filesRead(), [...EXAMPLE_SOUNDS].sort(), 'nothing in FOLDER.WAV read' + (dropped ? ', dropped' : ''));
  }
});

test('a sound too large to read is named as too large, not as changed', async () => {
  // 2 GiB or more: the command line can't read it either, and says so in the same words.
  const huge = withNativeRun(folderWith({}, { 'SOUND/HUGE.WAV': 2200 * MB }), ['--best']);
  assert.deepStrictEqual([huge.native.pack, huge.native.err], [null, ["can't read USA/SOUND/HUGE.WAV"]]);
  // Just below: the command line reads it, but Chromium reads no file whole
  // from a few hundred bytes below 2 GiB up.
  const edge = folderWith({}, { 'SOUND/EDGE.WAV': 2 ** 31 - 1 });
  for (const workers of WORKERS) {
    await loadWith(workers);
    const run = await assertSameAsCommandLine(huge, { workers });
    assert.strictEqual(run.summary, 'No pack was made: USA/SOUND/HUGE.WAV is too large to read: 2 GiB or more.', workers + ' workers');
    const edgeRun = await pageRun(edge, [], false, {});
    assert.deepStrictEqual([edgeRun.summary, edgeRun.err, edgeRun.out], [
      'No pack was made: USA/SOUND/EDGE.WAV is too large for the browser to read (2048.0 MB); the command line reads it.',
      ["can't read USA/SOUND/EDGE.WAV"], [],
    ], workers + ' workers');
  }
});

test('names a browser leaves out of a dropped folder are not packed here, and the page says so where it lists the folder', async () => {
  const hidden = ['"', '<', '>', ':', '\\', '\t', '\n', '\x1b'].map((character) => `SOUND/A${character}B.WAV`);
  const usa = folderWith(Object.fromEntries(hidden.map((name, i) => [name, noiseWav(2000, 20 + i)])));
  fs.symlinkSync('door1.wav', path.join(usa, 'SOUND', 'LINK.WAV'));
  const c = withNativeRun(usa, [], copyWithout(usa, [...hidden, 'SOUND/LINK.WAV']));
  assert.ok(!c.native.pack.equals(nativeRun(usa, []).pack), 'the command line packs them');
  for (const workers of WORKERS) {
    await loadWith(workers);
    assert.ok(await page.isHidden('#hidden-names'), 'no folder listed yet');
    await assertSameAsCommandLine(c, { workers, dropped: true });
    assert.match(await page.textContent('#chosen'), /^USA: 8 WAV files in SOUND and VOICE$/);
    assert.ok(await page.isVisible('#hidden-names'));
    const note = (await page.textContent('#hidden-names')).replace(/\s+/g, ' ');
    assert.match(note, /holds ", <, >, :, \\, a tab, a line break or an escape character, or isn't valid UTF-8, and symbolic links\./);
    assert.match(note, /Those are not in the pack made here; the tonebin command line packs them\.$/);
  }
});

test('a name that is not UTF-8 is named as far as the browser shows it, and the rest of the folder is packed', async () => {
  const usa = folderWith({});
  const name = Buffer.from([...Buffer.from('SOUND/BAD'), 0xe9, ...Buffer.from('.WAV')]);
  fs.writeFileSync(below(usa, name), noiseWav(2000, 30));
  // Beside SOUND and VOICE, a folder so named with a file in it, passed by as the walk does.
  const folder = Buffer.from([...Buffer.from('MOVIES'), 0xe9]);
  fs.mkdirSync(below(usa, folder));
  fs.writeFileSync(Buffer.concat([below(usa, folder), Buffer.from('/INTRO.MOV')]), 'a movie');
  // The page sees the example as it was.
  const c = withNativeRun(usa, [], folderWith({}));
  for (const workers of WORKERS) {
    await loadWith(workers);
    // Dropped, the browser lists the file without its name and can't open it;
    // chosen, it leaves the file out unsaid, as the note says.
    for (const dropped of [true, false]) {
      await assertSameAsCommandLine(c, { workers, dropped });
      assert.strictEqual(await page.isVisible('#unopened'), dropped);
      if (dropped) {
        assert.strictEqual(await page.textContent('#unopened'), 'Left out: a file in USA/SOUND whose name isn\'t valid UTF-8' +
          ' (the browser shows it as \u201C\u201D). The command line packs it if it is a WAV file.');
      }
    }
  }
});

test('SOUND or VOICE itself, dropped or chosen, is refused with the folder to take instead', async () => {
  await loadWith(1);
  await page.setInputFiles('#folder', EXAMPLES);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready to pack.');
  for (const [folder, how] of [['SOUND', 'drop'], ['VOICE', 'drop'], ['SOUND', 'choose']]) {
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
    if (how === 'drop') await dropOn(page, '#drop', path.join(EXAMPLES, folder));
    else await page.setInputFiles('#folder', path.join(EXAMPLES, folder));
    const said = `This is the ${folder} folder: ${how} the folder that holds SOUND and VOICE.`;
    await page.waitForFunction((said) => document.getElementById('status').textContent === said, said);
    // The folder taken before stays.
    assert.strictEqual(await page.textContent('#chosen'), `USA: ${EXAMPLE_SOUNDS.length} WAV files in SOUND and VOICE`, folder);
    assert.ok(await page.isEnabled('#pack'), folder);
  }
  // A game's folder of that name, holding SOUND and VOICE, is the folder to take.
  const named = path.join(scratch(), 'SOUND');
  fs.cpSync(EXAMPLES, named, { recursive: true });
  made.push(named);
  for (const how of ['drop', 'choose']) {
    await page.evaluate(() => (document.getElementById('status').textContent = ''));
    if (how === 'drop') await dropOn(page, '#drop', named);
    else await page.setInputFiles('#folder', named);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready to pack.');
    assert.strictEqual(await page.textContent('#chosen'), `SOUND: ${EXAMPLE_SOUNDS.length} WAV files in SOUND and VOICE`, how);
  }
  assert.deepStrictEqual(session.problems, []);
});
