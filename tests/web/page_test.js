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
const { chromium } = require('playwright-core');

const PAGE = process.env.TONEBIN_PAGE;
const NATIVE = process.env.TONEBIN_NATIVE;
const EXAMPLES = process.env.TONEBIN_EXAMPLES;

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: process.env.TONEBIN_CHROMIUM, args: ['--no-sandbox'] });
});
after(async () => {
  await browser.close();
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

// The page on the folder: the pack it offers (null for none) and its lines.
// With `screenshot`, the page as it then looks is saved under that name.
async function pageRun(usa, options, screenshot) {
  const reuse = options.indexOf('--reuse');
  const page = await browser.newPage({ acceptDownloads: true });
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto('file://' + PAGE);
  await page.setInputFiles('#folder', usa);
  const ticked = reuse >= 0 ? [...options.slice(0, reuse), ...options.slice(reuse + 2)] : options;
  if (reuse >= 0) await page.setInputFiles('#reuse', path.join(path.dirname(usa), options[reuse + 1]));
  for (const option of ticked) await page.check('#' + option.slice(2));
  const download = page.waitForEvent('download', { timeout: 120000 }).catch(() => null);
  await page.click('#pack');
  await page.waitForFunction(() => /^(Packed|No pack)/.test(document.getElementById('status').textContent), null, {
    timeout: 120000,
  });
  const status = await page.textContent('#status');
  if (screenshot) await page.screenshot({ path: path.join(process.env.TONEBIN_SCREENSHOTS, screenshot), fullPage: true });
  const taken = status.startsWith('Packed') ? await download : null;
  const lines = (stream) => page.$$eval('#messages .' + stream, (spans) => spans.map((span) => span.textContent));
  const result = {
    pack: taken ? fs.readFileSync(await taken.path()) : null,
    out: await lines('out'),
    err: await lines('err'),
  };
  await page.close();
  assert.deepStrictEqual(problems, []);
  return result;
}

async function assertSameAsCommandLine(usa, options, screenshot) {
  const native = nativeRun(usa, options);
  const page = await pageRun(usa, options, screenshot);
  assert.deepStrictEqual(page.err, native.err, 'standard error');
  assert.deepStrictEqual(page.out, native.out, 'standard output');
  assert.strictEqual(page.pack === null, native.pack === null, 'a pack made or not');
  if (native.pack) assert.ok(page.pack.equals(native.pack), 'the pack byte for byte');
  return native;
}

test('the bundled example packs to the command line bytes under each option', async () => {
  for (const options of [[], ['--best'], ['--convert'], ['--convert', '--best']]) {
    const native = await assertSameAsCommandLine(EXAMPLES, options);
    assert.ok(native.pack, options.join(' ') + ' makes a pack');
  }
});

test('--reuse of an old pack dropped beside the folder', async () => {
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  const best = nativeRun(usa, ['--best']);
  fs.writeFileSync(path.join(path.dirname(usa), 'BEST.PAK'), best.pack);
  for (const options of [['--reuse', 'BEST.PAK'], ['--best', '--reuse', 'BEST.PAK']]) {
    const native = await assertSameAsCommandLine(usa, options);
    assert.ok(native.pack.equals(best.pack), options.join(' ') + ' keeps every code');
  }
});

test('--strict with a skipped file makes no pack and says why', async () => {
  const native = await assertSameAsCommandLine(EXAMPLES, ['--strict']);
  assert.strictEqual(native.pack, null);
  assert.notStrictEqual(native.err.length, 0);
});

// The example with files added that the walk or the reader turns down.
function exampleWith(added) {
  const usa = path.join(scratch(), 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  for (const [name, bytes] of Object.entries(added)) fs.writeFileSync(path.join(usa, name), bytes);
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
  ];
  for (const c of cases) {
    const native = await assertSameAsCommandLine(exampleWith(c.added), [], c.screenshot);
    assert.strictEqual(native.pack !== null, c.packed, c.what);
    assert.notStrictEqual(native.err.length, 0, c.what);
  }
});

test('Cancel ends a --best run at once and offers no pack', async () => {
  const page = await browser.newPage({ acceptDownloads: true });
  let downloads = 0;
  page.on('download', () => ++downloads);
  await page.goto('file://' + PAGE);
  // Half a minute of noise: a --best run far longer than the click that cancels it.
  const noise = Buffer.alloc(44 + 2 * 661500);
  noise.write('RIFF', 0);
  noise.writeUInt32LE(noise.length - 8, 4);
  noise.write('WAVEfmt ', 8);
  noise.writeUInt32LE(16, 16);
  noise.writeUInt16LE(1, 20);
  noise.writeUInt16LE(1, 22);
  noise.writeUInt32LE(22050, 24);
  noise.writeUInt32LE(44100, 28);
  noise.writeUInt16LE(2, 32);
  noise.writeUInt16LE(16, 34);
  noise.write('data', 36);
  noise.writeUInt32LE(noise.length - 44, 40);
  for (let i = 44, seed = 1; i < noise.length; i += 2) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    noise.writeInt16LE((seed >> 8) % 20000 - 10000, i);
  }
  const usa = exampleWith({ 'SOUND/NOISE.WAV': noise });
  await page.setInputFiles('#folder', usa);
  await page.check('#best');
  await page.click('#pack');
  await page.click('#cancel');
  assert.strictEqual(await page.textContent('#status'), 'Cancelled: no pack was made.');
  assert.ok(await page.isHidden('#cancel'));
  assert.ok(await page.isEnabled('#pack'));
  // The page packs again after a cancel, and only that run's pack comes.
  await page.uncheck('#best');
  const download = page.waitForEvent('download', { timeout: 120000 });
  await page.click('#pack');
  const pack = fs.readFileSync(await (await download).path());
  assert.ok(pack.equals(nativeRun(usa, []).pack));
  assert.strictEqual(downloads, 1);
  await page.close();
});
