// Each action of the page, on both sides, where the browser fails it: the
// page says in its own words what failed, ends what the action started and
// is ready for the action again. The browser's failures are made here by
// wrapping the page's `Worker` (nothing of the page changes for it): one
// the browser refuses to start, as where a page may start none, and one
// that dies with an error, as a worker that runs out of memory does.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { workersCounted } = require('./held_runs.js');
const { EXAMPLES, startPacking, loadWith, scratch, nativeRun } = require('./packing.js');

let session;
let page;
let pack;  // the example's pack, as the command line makes it
before(async () => {
  session = await startPacking();
  page = session.page;
  pack = path.join(scratch(), 'SOUND.PAK');
  fs.writeFileSync(pack, nativeRun(EXAMPLES, []).pack);
});
after(async () => {
  await session.browser.close();
});

// How the browser fails the page's workers from now on, each as the page
// starts it: `null` for not at all.
const FAILURES = {
  refused: { why: 'workers are refused here' },
  dies: { why: 'Uncaught Error: out of memory' },
};
async function failWorkers(failure) {
  await page.evaluate((failure) => {
    window.pageWorker ||= window.Worker;
    const Started = window.pageWorker;
    window.Worker = failure === null ? Started : class {
      constructor() {
        if (failure === 'refused') throw new DOMException('workers are refused here', 'SecurityError');
        return new Started(URL.createObjectURL(new Blob(["throw new Error('out of memory')"], { type: 'text/javascript' })));
      }
    };
  }, failure);
}

const text = (selector) => page.textContent(selector);
const errLines = (selector) => page.$$eval(selector + ' .err', (spans) => spans.map((span) => span.textContent));

// Blanks a status, so that a wait for what an action says can't take what was there before.
async function blank(selector) {
  await page.evaluate((selector) => (document.querySelector(selector).textContent = ''), selector);
}

async function statusBecomes(selector, pattern) {
  await page.waitForFunction(([selector, source]) => new RegExp(source).test(document.querySelector(selector).textContent),
    [selector, pattern.source], { timeout: 60000 });
}

test('Pack that the browser fails says no pack was made and why, and packs once the browser lets it', async () => {
  await loadWith(1);
  await page.setInputFiles('#folder', EXAMPLES);
  for (const [failure, { why }] of Object.entries(FAILURES)) {
    await failWorkers(failure);
    await blank('#status');
    await page.click('#pack');
    await statusBecomes('#status', /^No pack was made/);
    assert.strictEqual(await text('#status'), 'No pack was made: the page stopped (' + why + ').', failure);
    assert.deepStrictEqual((await errLines('#messages')).slice(-1), ['the page stopped: ' + why], failure);
    assert.ok(await page.isEnabled('#pack'), failure + ': Pack is ready again');
    assert.ok(await page.isHidden('#cancel'), failure);
    assert.ok(await page.isHidden('#download'), failure);
    await workersCounted(page, 0, failure + ': the workers of the failed run');
  }
  await failWorkers(null);
  await blank('#status');
  await page.click('#pack');
  await statusBecomes('#status', /^Packed \d+ sounds into SOUND.PAK/);
  assert.deepStrictEqual(session.problems, []);
});

// The example pack chosen afresh, which opens it.
async function choosePack() {
  await page.setInputFiles('#pak', []);
  await page.setInputFiles('#pak', pack);
}

// The pack side's actions, each on the example pack opened (or, for
// opening, chosen) with the example folder chosen on the packing side.
const PACK_ACTIONS = [
  { what: 'opening a pack', act: () => choosePack(), lines: '#pak-lines', done: /passes the check/ },
  { what: 'Listen and look', act: () => page.click('#pak-report'), lines: '#pak-run', done: /: the page is below/ },
  { what: 'Extract to zip', act: () => page.click('#pak-extract'), lines: '#pak-run', done: /extracted/ },
  { what: 'Compare with the folder', act: () => page.click('#pak-compare-folder'), lines: '#pak-run', done: /: the page is below/ },
  { what: 'Compare with a second pack', act: () => page.click('#pak-compare-pack'), lines: '#pak-run', done: /: the page is below/ },
];

test('each pack-side action that the browser fails says it was not done and why, and is done once the browser lets it', async () => {
  await loadWith(1);
  await page.setInputFiles('#folder', EXAMPLES);
  await page.setInputFiles('#pak-other', pack);
  for (const { what, act, lines, done } of PACK_ACTIONS) {
    for (const [failure, { why }] of Object.entries(FAILURES)) {
      const name = what + ', ' + failure;
      await failWorkers(null);
      await blank('#pak-status');
      await choosePack();
      await statusBecomes('#pak-status', /passes the check/);
      await failWorkers(failure);
      await blank('#pak-status');
      await act();
      await statusBecomes('#pak-status', /^Not done/);
      assert.strictEqual(await text('#pak-status'), 'Not done: the page stopped (' + why + ').', name);
      if (failure === 'dies') assert.deepStrictEqual((await errLines(lines)).slice(-1), ['the page stopped: ' + why], name);
      assert.ok(await page.isHidden('#pak-cancel'), name);
      assert.ok(await page.isHidden('#pak-download'), name);
      await workersCounted(page, 0, name + ': the workers of the failed action');
      await failWorkers(null);
      // Ready for it again: a pack whose opening failed is opened again first.
      if (what !== 'opening a pack') assert.ok(await page.isEnabled('#pak-report'), name + ': the buttons are ready again');
      await blank('#pak-status');
      await act();
      await statusBecomes('#pak-status', done);
    }
  }
  assert.deepStrictEqual(session.problems, []);
});

test('a message of a kind the page has not declared, or does not await, is refused where it is', async () => {
  await loadWith(1);
  const refusals = await page.evaluate(() => [
    () => Messages.reader({ lines: () => {} }),
    () => Messages.reader({ line: () => {} })(Messages.progress({ done: 1, total: 2 })),
  ].map((attempt) => {
    try {
      attempt();
      return 'taken';
    } catch (error) {
      return error.message;
    }
  }));
  assert.deepStrictEqual(refusals, ['no message of kind lines', 'a message of kind progress came where none was awaited']);
});
