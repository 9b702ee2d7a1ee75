// One browser and one page for a test file, loaded afresh for each test (or
// each worker count of one): a load starts from the page's own state and
// then serves the cases of a table one after the other, as a person goes on
// using the page. Starting a browser context for each case cost more than
// most cases do.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const { chromium } = require('playwright-core');
const { workersCounted } = require('./held_runs.js');

// Chromium drops a page's downloads past ten in a second: a load serves at
// most ten, however fast its runs end.
const DOWNLOADS_PER_LOAD = 10;

// The browser and its page; `problems` (the page's errors) and `downloads`
// (how many it offered) count from the last load.
async function startSession() {
  const browser = await chromium.launch({ executablePath: process.env.TONEBIN_CHROMIUM, args: ['--no-sandbox'] });
  const page = await browser.newPage({ acceptDownloads: true });
  const session = { browser, page, problems: [], downloads: 0 };
  page.on('pageerror', (error) => session.problems.push(String(error)));
  page.on('download', () => ++session.downloads);
  return session;
}

// The page at `address`, loaded afresh once the workers of the load before
// are heard to be gone, so that the tests count only this load's.
async function load(session, address) {
  await session.page.goto(address);
  await workersCounted(session.page, 0, 'the workers of the load before');
  session.problems = [];
  session.downloads = 0;
}

// The download that `act` makes the page offer, as a person takes it: its
// name and bytes. The deadline only bounds a failure.
async function downloadOf(session, act) {
  assert.ok(session.downloads < DOWNLOADS_PER_LOAD, `a load serves at most ${DOWNLOADS_PER_LOAD} downloads`);
  const offered = session.page.waitForEvent('download', { timeout: 120000 });
  await act();
  const taken = await offered;
  return { name: taken.suggestedFilename(), bytes: fs.readFileSync(await taken.path()) };
}

module.exports = { startSession, load, downloadOf };
