// Two versions of a game's pack compared on the page, both of one name: as
// they usually are, SOUND.PAK, or the name of the folder the second goes in
// beside the first. Each must be read as itself, in headless Chromium.
'use strict';
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { chromium } = require('playwright-core');
const { PAGE, NATIVE, TONEPAK, EXAMPLES, scratch, lines } = require('./test_env.js');

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: process.env.TONEBIN_CHROMIUM, args: ['--no-sandbox'] });
});
after(async () => {
  await browser.close();
});

// The native pack of `usa` at `pack`.
function packed(usa, pack) {
  fs.mkdirSync(path.dirname(pack), { recursive: true });
  const run = spawnSync(NATIVE, [usa, pack], { encoding: 'utf8' });
  assert.strictEqual(run.status, 0, run.stderr);
  return pack;
}

test('two packs of one name are compared as two, as tonepak report compares them', async () => {
  const root = scratch();
  const usa = path.join(root, 'USA');
  fs.cpSync(EXAMPLES, usa, { recursive: true });
  const oldPack = packed(usa, path.join(root, 'old', 'SOUND.PAK'));
  // The new version: one line gone, one added, one twice as long.
  const voice = path.join(usa, 'VOICE');
  fs.renameSync(path.join(voice, 'reply.wav'), path.join(voice, 'extra.wav'));
  const hello = fs.readFileSync(path.join(voice, 'hello.wav'));
  const data = hello.indexOf('data') + 8;
  const doubled = Buffer.concat([hello, hello.subarray(data)]);
  doubled.writeUInt32LE(doubled.length - 8, 4);
  doubled.writeUInt32LE(doubled.length - data, data - 4);
  fs.writeFileSync(path.join(voice, 'hello.wav'), doubled);
  const newPack = packed(usa, path.join(root, 'new', 'SOUND.PAK'));

  // The second goes beside the first in a folder of its own, named apart
  // from the first where that has the folder's name.
  const cases = [
    { name: 'SOUND.PAK', second: 'other/SOUND.PAK' },
    { name: 'other', second: 'other-2/other' },
  ];
  for (const { name, second } of cases) {
    const first = path.join(root, 'first', name);
    const other = path.join(root, 'second', name);
    for (const [from, to] of [[oldPack, first], [newPack, other]]) {
      fs.mkdirSync(path.dirname(to), { recursive: true });
      fs.copyFileSync(from, to);
    }
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(String(error)));
    await page.goto('file://' + PAGE);
    await page.setInputFiles('#pak', first);
    await page.waitForFunction(() => /passes the check/.test(document.getElementById('pak-status').textContent), null, { timeout: 60000 });
    await page.setInputFiles('#pak-other', other);
    await page.click('#pak-compare-pack');
    await page.waitForSelector('#pak-view:not([hidden])', { timeout: 60000 });
    const frame = page.frameLocator('#pak-view');
    await frame.locator('#title', { hasText: /^tonepak report: two voice sets$/ }).waitFor({ timeout: 60000 });
    await frame.locator('#status', { hasText: /^(verified|MISMATCH)/ }).waitFor({ timeout: 60000 });
    const summary = await frame.locator('#summary dt').evaluateAll((terms) =>
      Object.fromEntries(terms.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
    const flags = await frame.locator('#entries tbody tr').evaluateAll((rows) =>
      rows.map((row) => [row.cells[0].textContent, row.cells[7].textContent]).filter(([, flag]) => flag !== ''));

    // The page ran what the command line runs, the second pack beside the first.
    const command = await page.$eval('#pak-run [data-command="report"]', (block) => ({
      line: block.querySelector('code').textContent,
      status: Number(block.dataset.status),
      out: [...block.querySelectorAll('.out')].map((span) => span.textContent),
      err: [...block.querySelectorAll('.err')].map((span) => span.textContent),
    }));
    const folder = scratch();
    fs.copyFileSync(first, path.join(folder, name));
    fs.mkdirSync(path.dirname(path.join(folder, second)));
    fs.copyFileSync(other, path.join(folder, second));
    const native = spawnSync(TONEPAK, ['report', name, second, 'report.html'], { encoding: 'utf8', cwd: folder });
    assert.deepStrictEqual(command, {
      line: 'tonepak report ' + name + ' ' + second + ' report.html',
      status: native.status,
      out: lines(native.stdout),
      err: lines(native.stderr),
    });

    const packLine = (name, pack) => name + ': 7 entries, ' + fs.statSync(pack).size + ' bytes';
    assert.strictEqual(summary['old pack'], packLine(name, first), name);
    assert.strictEqual(summary['new pack'], packLine(second, other), name);
    assert.deepStrictEqual(flags.sort(), [
      ['VOICE/EXTRA.WAV', 'only in new'],
      ['VOICE/HELLO.WAV', 'flagged'],
      ['VOICE/REPLY.WAV', 'only in old'],
    ], name);
    await page.close();
    assert.deepStrictEqual(problems, [], name);
  }
});
