// The page's pack side as a person uses it, in headless Chromium: open a
// pack, take its sounds as a zip, see its report, compare it; every line,
// status and file must be the native tonepak's own.
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { test, before, after } = require('node:test');
const { dropOn } = require('./drop.js');
const { holdRunEnds, runEndsHeld, releaseRunEnds, workersCounted } = require('./held_runs.js');
const { startSession, load, downloadOf } = require('./page_session.js');
const { PAGE, NATIVE, TONEPAK, EXAMPLES, scratch, lines } = require('./test_env.js');

// tonepak run in `folder`: its status and each stream's lines.
function tonepak(args, folder) {
  const run = spawnSync(TONEPAK, args, { encoding: 'utf8', cwd: folder });
  return { status: run.status, out: lines(run.stdout), err: lines(run.stderr) };
}

// The native pack of a folder, written beside it as SOUND.PAK.
function packOf(usa) {
  const pack = path.join(path.dirname(usa), 'SOUND.PAK');
  const run = spawnSync(NATIVE, [usa, pack], { encoding: 'utf8' });
  assert.strictEqual(run.status, 0, run.stderr);
  return pack;
}

// The browser and the one page that every test loads afresh (page_session.js).
let session;
let page;
let examplePack;
before(async () => {
  session = await startSession();
  page = session.page;
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  examplePack = packOf(usa);
});
after(async () => {
  await session.browser.close();
});

async function loaded() {
  await load(session, 'file://' + PAGE);
}

// The pack opened (chosen, or `dropped` on the page), its list and check
// done, in place of any pack opened before.
async function open(pack, { dropped } = {}) {
  await page.evaluate(() => (document.getElementById('pak-status').textContent = ''));
  if (dropped) await dropOn(page, '#pak-drop', pack);
  else await page.setInputFiles('#pak', pack);
  await page.waitForFunction(() => /(passes|fails) the check/.test(document.getElementById('pak-status').textContent), null,
    { timeout: 60000 });
}

// What a command's block of the page shows: {status, out, err}.
async function shown(page, area, command) {
  return page.$eval(`#${area} [data-command="${command}"]`, (block) => ({
    status: Number(block.dataset.status),
    out: [...block.querySelectorAll('.out')].map((span) => span.textContent),
    err: [...block.querySelectorAll('.err')].map((span) => span.textContent),
  }));
}

function assertNoPageError() {
  assert.deepStrictEqual(session.problems, []);
}

// What `tonepak extract --salvage` said it left out, as the page lists it
// ({lines, count}): each entry named with why, and those the table cuts off, counted.
function leftOutOf(err) {
  const left = { lines: [], count: 0 };
  for (const line of err.filter((line) => line.startsWith('tonepak: left out '))) {
    const cut = /^tonepak: left out ((\d+) entr(?:y|ies)): the table runs past the end of the pack$/.exec(line);
    left.lines.push(cut ? cut[1] + " that can't be named: the table runs past the end of the pack" : line.slice('tonepak: left out '.length));
    left.count += cut ? Number(cut[2]) : 1;
  }
  return left;
}

test('list and check of a pack, sound or damaged, are the command line own; of a damaged one, what is intact goes into the zip', async () => {
  const good = fs.readFileSync(examplePack);
  const damaged = (change) => {
    const bytes = Buffer.from(good);
    change(bytes);
    return bytes;
  };
  const firstOffset = good.readUInt32LE(16 + 24);
  const cases = [
    { what: 'the example', bytes: good, check: 0 },
    { what: 'empty', bytes: Buffer.alloc(0), check: 1 },
    { what: 'cut inside the table', bytes: good.subarray(0, 40), check: 1 },
    { what: 'cut inside the data', bytes: good.subarray(0, good.length - 8), check: 1 },
    { what: 'bad magic', bytes: damaged((b) => b.write('RIFF', 0)), check: 1 },
    { what: 'an entry past the end', bytes: damaged((b) => b.writeUInt32LE(good.length, 16 + 24)), check: 1 },
    { what: 'a step index above 88', bytes: damaged((b) => b.writeUInt8(99, firstOffset + 2)), check: 1 },
  ];
  // Each pack opened in turn on one load: only its own lines shown.
  await loaded();
  for (const c of cases) {
    const folder = scratch();
    fs.writeFileSync(path.join(folder, 'SOUND.PAK'), c.bytes);
    // The sound pack dropped on the page, the damaged ones chosen.
    await open(path.join(folder, 'SOUND.PAK'), { dropped: c.check === 0 });
    assert.deepStrictEqual(await page.$$eval('#pak-lines [data-command]', (blocks) => blocks.map((block) => block.dataset.command)),
      ['list', 'check'], c.what);
    for (const command of ['list', 'check']) {
      const native = tonepak([command, 'SOUND.PAK'], folder);
      assert.deepStrictEqual(await shown(page, 'pak-lines', command), native, c.what + ': ' + command);
    }
    assert.strictEqual((await shown(page, 'pak-lines', 'check')).status, c.check, c.what);
    assert.ok(!(await page.textContent('main')).match(/status \d/), c.what + ': no exit status shown');
    if (c.check !== 0) {
      // What tonepak refuses for a damaged pack is off; what is intact can be taken out.
      for (const button of ['#pak-report', '#pak-extract', '#pak-compare-folder']) assert.ok(await page.isDisabled(button), c.what + ': ' + button);
      assert.ok(await page.isEnabled('#pak-salvage'), c.what + ': Extract what is intact');
      const native = tonepak(['extract', '--salvage', 'SOUND.PAK', 'out'], folder);
      // A file that is no pack gets no folder.
      const intact = fs.existsSync(path.join(folder, 'out')) ? filesBelow(path.join(folder, 'out')) : {};
      const sounds = Object.keys(intact).filter((name) => !name.endsWith('/')).length;
      const downloads = session.downloads;
      if (sounds > 0) {
        const zip = await downloadOf(session, () => page.click('#pak-salvage'));
        assert.strictEqual(zip.name, 'SOUND.zip', c.what);
        const files = unzip(zip.bytes);
        assert.deepStrictEqual(Object.keys(files).sort(), Object.keys(intact).sort(), c.what);
        for (const [name, bytes] of Object.entries(intact)) assert.ok(files[name].equals(bytes), c.what + ': ' + name);
      } else {
        await page.click('#pak-salvage');
      }
      await page.waitForFunction(() => /^(Extracted|No zip)/.test(document.getElementById('pak-status').textContent));
      assert.deepStrictEqual(await shown(page, 'pak-run', 'extract'), native, c.what);
      const left = leftOutOf(native.err);
      assert.deepStrictEqual(await page.$$eval('#pak-left-out li', (items) => items.map((item) => item.textContent)), left.lines, c.what);
      const told = left.count === 0 ? '' : ' ' + (left.count === 1 ? '1 entry was' : left.count + ' entries were') + ' left out:';
      const status = await page.textContent('#pak-status');
      if (sounds > 0) assert.strictEqual(status, `Extracted the ${sounds} intact sounds of SOUND.PAK: SOUND.zip is downloading.` + told, c.what);
      else if (left.count > 0) assert.strictEqual(status, 'No zip was made: no sound of SOUND.PAK is intact.' + told, c.what);
      else assert.strictEqual(status, 'No zip was made: tonepak found nothing it could take out of SOUND.PAK.', c.what);
      assert.strictEqual(session.downloads - downloads, sounds > 0 ? 1 : 0, c.what);
    } else {
      // A folder dropped is no pack: refused, and the open pack stays open.
      await dropOn(page, '#pak-drop', folder);
      await page.waitForFunction(() => /^Drop a pack/.test(document.getElementById('pak-status').textContent));
      assert.match(await page.textContent('#pak-chosen'), /^SOUND\.PAK: /);
      assert.ok(await page.isEnabled('#pak-report'));
      assert.ok(await page.isHidden('#pak-salvage'), 'nothing to salvage from a sound pack');
    }
    assertNoPageError();
  }
});

// The files of a zip, {name: bytes}, each held against its CRC-32 and its
// local header; the zip stores them as they are.
function unzip(zip) {
  const end = zip.length - 22;
  assert.strictEqual(zip.readUInt32LE(end), 0x06054b50, 'end of central directory');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  assert.strictEqual(at + zip.readUInt32LE(end + 12), end, 'the central directory ends where its end record starts');
  const files = {};
  for (let i = 0; i < count; i++) {
    assert.strictEqual(zip.readUInt32LE(at), 0x02014b50, 'central header');
    const flags = zip.readUInt16LE(at + 8);
    const crc = zip.readUInt32LE(at + 16);
    const size = zip.readUInt32LE(at + 24);
    const nameLength = zip.readUInt16LE(at + 28);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength);
    assert.strictEqual(zip.readUInt16LE(at + 10), 0, 'stored');
    assert.strictEqual(zip.readUInt32LE(at + 20), size, 'stored size');
    assert.strictEqual((flags & 0x0800) !== 0, name.some((byte) => byte >= 0x80), 'UTF-8 flag only for non-ASCII names');
    assert.strictEqual(zip.readUInt32LE(local), 0x04034b50, 'local header');
    assert.ok(zip.subarray(local + 6, local + 30).equals(zip.subarray(at + 8, at + 32)), 'local header as central');
    assert.ok(zip.subarray(local + 30, local + 30 + nameLength).equals(name));
    const data = zip.subarray(local + 30 + nameLength, local + 30 + nameLength + size);
    assert.strictEqual(zlib.crc32(data), crc, 'CRC-32 of ' + name);
    files[name.toString('utf8')] = data;
    at += 46 + nameLength;
  }
  return files;
}

// Every folder and file below `folder` as the zip names them.
function filesBelow(folder, prefix = '') {
  const files = {};
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      files[prefix + entry.name + '/'] = Buffer.alloc(0);
      Object.assign(files, filesBelow(full, prefix + entry.name + '/'));
    } else {
      files[prefix + entry.name] = fs.readFileSync(full);
    }
  }
  return files;
}

async function extractedZip() {
  const { name, bytes } = await downloadOf(session, () => page.click('#pak-extract'));
  return { name, files: unzip(bytes) };
}

test('extract to zip: every sound, or the ticked ones, byte for byte as tonepak extract writes them', async () => {
  // A name with UTF-8 in it, as tonebin packs it.
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  const voice = fs.readdirSync(path.join(usa, 'VOICE')).find((name) => /\.wav$/i.test(name));
  fs.copyFileSync(path.join(usa, 'VOICE', voice), path.join(usa, 'VOICE', 'Grüße.wav'));
  const pack = packOf(usa);
  await loaded();
  await open(pack);

  const all = await extractedZip();
  assert.strictEqual(all.name, 'SOUND.zip');
  const native = path.join(scratch(), 'out');
  assert.strictEqual(tonepak(['extract', pack, native], usa).status, 0);
  const expected = filesBelow(native);
  assert.deepStrictEqual(Object.keys(all.files).sort(), Object.keys(expected).sort());
  assert.ok(Object.keys(expected).includes('VOICE/GRüßE.WAV'));
  for (const [name, bytes] of Object.entries(expected)) assert.ok(all.files[name].equals(bytes), name);

  const names = await page.$$eval('#pak-names input', (boxes) => boxes.map((box) => box.value));
  const chosen = [names[0], names[names.length - 1]];
  await page.click('#pak-pick summary');
  for (const name of chosen) await page.check(`#pak-names input[value="${name}"]`);
  const some = await extractedZip();
  assert.deepStrictEqual(Object.keys(some.files).filter((name) => !name.endsWith('/')).sort(), chosen.sort());
  for (const name of chosen) assert.ok(some.files[name].equals(expected[name]), name);
  assertNoPageError();
});

test('a pack named as the page names what it makes is extracted and shown all the same', async () => {
  const expected = filesBelow((() => {
    const native = path.join(scratch(), 'out');
    assert.strictEqual(tonepak(['extract', examplePack, native], scratch()).status, 0);
    return native;
  })());
  await loaded();
  for (const name of ['out', 'report.html']) {
    const pack = path.join(scratch(), name);
    fs.copyFileSync(examplePack, pack);
    await open(pack);
    const zip = await extractedZip();
    assert.deepStrictEqual(Object.keys(zip.files).sort(), Object.keys(expected).sort(), name);
    for (const [entry, bytes] of Object.entries(expected)) assert.ok(zip.files[entry].equals(bytes), name + ': ' + entry);
    await page.click('#pak-report');
    const report = await reportShown(page, 'tonepak report');
    assert.match(report.status, /^verified/, name);
    assert.strictEqual((await shown(page, 'pak-run', 'report')).status, 0, name);
    assertNoPageError();
  }
});

test('a pack changed after it was chosen is named, and the page says to choose it again', async () => {
  const pack = path.join(scratch(), 'SOUND.PAK');
  fs.copyFileSync(examplePack, pack);
  await loaded();
  await open(pack);
  fs.appendFileSync(pack, Buffer.alloc(8));
  fs.utimesSync(pack, new Date(), new Date(Date.now() + 60000));
  for (const button of ['#pak-report', '#pak-extract']) {
    await page.click(button);
    await page.waitForFunction(() => /^Not done/.test(document.getElementById('pak-status').textContent), null, { timeout: 60000 });
    assert.strictEqual(await page.textContent('#pak-status'), 'Not done: a file named below changed or went after it was chosen; choose it again.');
    assert.deepStrictEqual(await page.$$eval('#pak-run .err', (spans) => spans.map((span) => span.textContent)), ["can't read SOUND.PAK"]);
    assert.ok(await page.isEnabled(button), 'the page is ready for the pack chosen again');
  }
  assertNoPageError();
});

test('Cancel ends a pack-side action at once, and the action can be done after', async () => {
  const native = path.join(scratch(), 'out');
  assert.strictEqual(tonepak(['extract', examplePack, native], scratch()).status, 0);
  const extracted = Object.keys(filesBelow(native)).sort();
  const actions = [
    {
      button: '#pak-report',
      command: 'report',
      running: 'Listen and look…',
      again: async () => {
        await page.click('#pak-report');
        assert.match((await reportShown(page, 'tonepak report')).status, /^verified/);
      },
      downloads: 0,
    },
    {
      button: '#pak-extract',
      command: 'extract',
      running: 'Extracting…',
      again: async () => assert.deepStrictEqual(Object.keys((await extractedZip()).files).sort(), extracted),
      downloads: 1,
    },
  ];
  // One pack opened for both actions, one after the other.
  await loaded();
  await open(examplePack);
  for (const action of actions) {
    const downloads = session.downloads;
    // The action is held with its page or zip made but not yet handed to the
    // page: under way, its worker still there.
    await holdRunEnds(page);
    await page.click(action.button);
    await runEndsHeld(page, 1);
    await workersCounted(page, 1, action.command + ': its worker');
    assert.strictEqual(await page.textContent('#pak-status'), action.running);
    assert.strictEqual((await shown(page, 'pak-run', action.command)).status, 0, action.command + ' ran');
    await page.click('#pak-cancel');
    assert.strictEqual(await page.textContent('#pak-status'), 'Cancelled.');
    await workersCounted(page, 0, action.command + ': the worker ended');
    assert.ok(await page.isHidden('#pak-cancel'), action.command + ': Cancel hidden');
    assert.ok(await page.isEnabled(action.button), action.command + ': the action can be asked again');
    // The action's end, come after Cancel, shows and offers nothing.
    await releaseRunEnds(page);
    assert.strictEqual(await page.textContent('#pak-status'), 'Cancelled.');
    assert.ok(await page.isHidden('#pak-view'), action.command + ': no report shown');
    assert.ok(await page.isHidden('#pak-download'), action.command + ': no zip offered');
    await action.again();
    assert.strictEqual(session.downloads - downloads, action.downloads, action.command);
    assertNoPageError();
  }
});

// The report page in the frame, with its title, once it has checked itself:
// its status and table, and the frame. The frame is found again on each use:
// the report replaces the empty page it holds at first. Each report read is
// marked, so the next one waited for is the page that replaces it, never the
// last one still in the frame, whether or not the frame emptied first.
async function reportShown(page, title) {
  await page.waitForSelector('#pak-view:not([hidden])', { timeout: 60000 });
  const frame = page.frameLocator('#pak-view');
  const unread = frame.locator('html:not([data-read])');
  await unread.locator('#title', { hasText: new RegExp('^' + title + '$') }).waitFor({ timeout: 60000 });
  const status = unread.locator('#status', { hasText: /^(verified|MISMATCH)/ });
  await status.waitFor({ timeout: 60000 });
  const table = await unread.locator('#entries tbody tr').evaluateAll((rows) =>
    rows.map((row) => [...row.cells].map((cell) => cell.textContent)));
  const shown = { frame, status: await status.textContent(), table };
  await unread.evaluate((html) => (html.dataset.read = ''));
  return shown;
}

test('listen and look: the report page of the pack, its table and players', async () => {
  await loaded();
  await open(examplePack);
  await page.click('#pak-report');
  const report = await reportShown(page, 'tonepak report');
  const folder = scratch();
  fs.copyFileSync(examplePack, path.join(folder, 'SOUND.PAK'));
  assert.deepStrictEqual(await shown(page, 'pak-run', 'report'), tonepak(['report', 'SOUND.PAK', 'report.html'], folder));
  const entries = JSON.parse(tonepak(['list', '--json', 'SOUND.PAK'], folder).out.join('\n')).entries.map((entry) => entry.name);
  assert.strictEqual(report.status, `verified ${entries.length} of ${entries.length}`);
  assert.deepStrictEqual(report.table.map((row) => row[0]).sort(), [...entries].sort());
  // The player plays there: the button is marked while the sound plays. The
  // mark is watched for from before the click: a short sound may have ended
  // before a busy machine lets the test look.
  const frame = await (await page.$('#pak-view')).contentFrame();
  await frame.evaluate(() => {
    const button = document.getElementById('play-a');
    window.markedPlaying = false;
    new MutationObserver(() => (window.markedPlaying ||= button.classList.contains('playing'))).observe(button, { attributes: true });
  });
  await frame.locator('#play-a').click();
  await frame.waitForFunction(() => window.markedPlaying, null, { timeout: 60000 });
  const canvas = await report.frame.locator('#wave').evaluate((wave) => {
    const pixels = wave.getContext('2d').getImageData(0, 0, wave.width, wave.height).data;
    return pixels.some((value, i) => i % 4 !== 3 && value !== 0);
  });
  assert.ok(canvas, 'the waveform is drawn');
  await page.screenshot({ path: path.join(process.env.TONEBIN_SCREENSHOTS, 'open.png'), fullPage: true });
  assertNoPageError();
});

test('compare with the folder, one sound replaced, and with a second pack', async () => {
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  const pack = packOf(usa);
  // The same length, another sound: every sample's sign turned over.
  const replaced = fs.readdirSync(path.join(usa, 'SOUND')).filter((name) => /\.wav$/i.test(name)).sort()[0];
  const wav = fs.readFileSync(path.join(usa, 'SOUND', replaced));
  const native = tonepak(['compare', 'SOUND.PAK', 'USA'], path.dirname(usa));
  const data = wav.indexOf('data') + 8;
  const changed = Buffer.from(wav);
  for (let i = data; i + 1 < changed.length; i += 2) changed.writeInt16LE(-Math.max(-32767, wav.readInt16LE(i)), i);
  fs.writeFileSync(path.join(usa, 'SOUND', replaced), changed);
  const after = tonepak(['compare', 'SOUND.PAK', 'USA'], path.dirname(usa));
  assert.notDeepStrictEqual(after.out, native.out);

  await loaded();
  await open(pack);
  await page.setInputFiles('#folder', usa);
  // As the pack was made: without --convert.
  await page.uncheck('#pak-convert');
  await page.click('#pak-compare-folder');
  const report = await reportShown(page, 'tonepak report');
  assert.deepStrictEqual(await shown(page, 'pak-run', 'compare'), after);
  assert.match(after.out[1], new RegExp(`SOUND/${replaced.toUpperCase()}`), 'worst first');
  const row = report.table.find((cells) => cells[0] === 'SOUND/' + replaced.toUpperCase());
  assert.ok(Number(row[2]) < 0, 'the replaced sound measures below 0 dB: ' + row[2]);

  // A sound of another length can't be measured: both commands end with
  // status 1, and the page is still written, that sound without its figure.
  const other = fs.readdirSync(path.join(usa, 'SOUND')).filter((name) => /\.wav$/i.test(name)).sort()[1];
  const short = Buffer.alloc(44 + 200);
  short.write('RIFF', 0);
  short.writeUInt32LE(short.length - 8, 4);
  short.write('WAVEfmt ', 8);
  for (const [at, value, bytes] of [[16, 16, 4], [20, 1, 2], [22, 1, 2], [24, 22050, 4], [28, 44100, 4], [32, 2, 2], [34, 16, 2]]) {
    short.writeUIntLE(value, at, bytes);
  }
  short.write('data', 36);
  short.writeUInt32LE(200, 40);
  fs.writeFileSync(path.join(usa, 'SOUND', other), short);
  const unmeasured = tonepak(['compare', 'SOUND.PAK', 'USA'], path.dirname(usa));
  assert.strictEqual(unmeasured.status, 1);
  await page.setInputFiles('#folder', usa);
  await page.click('#pak-compare-folder');
  const partial = await reportShown(page, 'tonepak report');
  assert.deepStrictEqual(await shown(page, 'pak-run', 'compare'), unmeasured);
  assert.strictEqual((await shown(page, 'pak-run', 'report')).status, 1);
  assert.strictEqual(partial.table.find((cells) => cells[0] === 'SOUND/' + other.toUpperCase())[2], '');

  // Two voice sets: the pack against one made from the changed folder.
  const second = path.join(scratch(), 'NEW.PAK');
  assert.strictEqual(spawnSync(NATIVE, [usa, second]).status, 0);
  await page.setInputFiles('#pak-other', second);
  await page.click('#pak-compare-pack');
  const voices = await reportShown(page, 'tonepak report: two voice sets');
  assert.match(voices.status, /^verified/);
  assertNoPageError();
});

// The example, in a folder named `root`, packed with --convert beside it: {usa, pack}.
function convertedExample(root = 'USA') {
  const usa = path.join(scratch(), root);
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  const pack = path.join(path.dirname(usa), 'SOUND.PAK');
  assert.strictEqual(spawnSync(NATIVE, ['--convert', usa, pack]).status, 0);
  return { usa, pack };
}

test('compare with the folder reads it with the convert choice beside its button, not the packing side one', async () => {
  const { usa, pack } = convertedExample();
  const converted = tonepak(['compare', '--convert', 'SOUND.PAK', 'USA'], path.dirname(usa));
  const plain = tonepak(['compare', 'SOUND.PAK', 'USA'], path.dirname(usa));
  assert.notDeepStrictEqual(converted.out, plain.out, 'the example has a sound only --convert reads');
  await loaded();
  assert.ok(await page.$eval('#pak-compare-folder', (button) => button.parentElement.contains(document.getElementById('pak-convert'))),
    'the choice beside the button');
  assert.ok(await page.isChecked('#pak-convert'), 'ticked as the page starts');
  await open(pack);
  await page.setInputFiles('#folder', usa);
  for (const [packing, comparing, expected] of [[false, true, converted], [true, false, plain]]) {
    await page.setChecked('#convert', packing);
    await page.setChecked('#pak-convert', comparing);
    await page.click('#pak-compare-folder');
    await reportShown(page, 'tonepak report');
    assert.deepStrictEqual(await shown(page, 'pak-run', 'compare'), expected, comparing ? 'with --convert' : 'without');
  }
  assertNoPageError();
});

test('the report, its table and an entry opened, fits its frame on a window 1100 px wide', async () => {
  // Sources with long paths, as a game folder copied aside is named, and a name as long as a pack holds.
  const { usa, pack } = convertedExample('Game backup of 2024-05-01, final mix, USA');
  fs.copyFileSync(path.join(usa, 'VOICE', 'hello.wav'), path.join(usa, 'VOICE', 'GREETING_LONG.wav'));
  assert.strictEqual(spawnSync(NATIVE, ['--convert', usa, pack]).status, 0);
  await page.setViewportSize({ width: 1100, height: 900 });
  try {
    await loaded();
    await open(pack);
    await page.setInputFiles('#folder', usa);
    await page.click('#pak-compare-folder');
    const report = await reportShown(page, 'tonepak report');
    const frame = await (await page.$('#pak-view')).contentFrame();
    // How wide the frame's page is against what the frame shows, and where the table's last column ends.
    const widths = () => frame.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      client: document.documentElement.clientWidth,
      lastColumn: document.querySelector('#entries thead th:last-child').getBoundingClientRect().right,
    }));
    const table = await widths();
    assert.ok(table.scroll <= table.client, `the page ${table.scroll} px wide in a frame of ${table.client}`);
    assert.ok(table.lastColumn <= table.client, `the source column ends at ${table.lastColumn} px, in a frame of ${table.client}`);
    await report.frame.locator('#entries tbody tr').first().click();
    await report.frame.locator('#detail:not([hidden])').waitFor();
    const opened = await widths();
    assert.ok(opened.scroll <= opened.client, `with an entry open, the page ${opened.scroll} px wide in a frame of ${opened.client}`);
    assertNoPageError();
  } finally {
    await page.setViewportSize({ width: 1280, height: 720 });
  }
});

test('a zip of more entries than plain zip counts is refused, not written wrong', async () => {
  const zip = {};
  require('node:vm').runInNewContext(fs.readFileSync(path.join(__dirname, '../../src/web/zip.js'), 'utf8') +
    '\nzip.storedZip = Zip.storedZip;', { zip, Blob, TextEncoder, DataView, Uint8Array, Uint32Array, ArrayBuffer, Math });
  const entries = (count) => Array.from({ length: count }, (_, i) => ({ name: 'SOUND/' + i + '.WAV', bytes: new Uint8Array([i & 0xff]) }));
  const full = Buffer.from(await zip.storedZip(entries(0xffff), new Date(2024, 0, 1)).arrayBuffer());
  const files = unzip(full);
  assert.strictEqual(Object.keys(files).length, 0xffff);
  assert.ok(files['SOUND/65534.WAV'].equals(Buffer.from([0xfe])));
  assert.strictEqual(zip.storedZip(entries(0x10000), new Date(2024, 0, 1)), null);
});
