// The page's runs and workers as the tests watch them. A run is held at a
// known point, so that a test acts on a run surely under way however busy
// the machine: a worker's end of its run (its 'done' message) is kept from
// the page until the test lets it through. Until then the page sees the run
// going on and every worker of it stays.
'use strict';
const assert = require('node:assert');

// From now on, each worker's end of a run waits, held, for `releaseRunEnds`.
// The page's own workers are wrapped where it makes them: nothing of the
// page is changed for the test. Again on the same load, the ends are held
// again.
async function holdRunEnds(page) {
  await page.evaluate(() => {
    if (window.tonebinRunEnds) {
      window.tonebinRunEnds.holding = true;
      return;
    }
    const runEnds = { held: [], holding: true };
    window.tonebinRunEnds = runEnds;
    window.Worker = class extends window.Worker {
      set onmessage(handler) {
        super.onmessage = (event) => {
          if (runEnds.holding && event.data.kind === 'done') runEnds.held.push(() => handler.call(this, event));
          else handler.call(this, event);
        };
      }
    };
  });
}

// Waits until `count` ends are held: each of those runs has done all its work.
async function runEndsHeld(page, count) {
  await page.waitForFunction((count) => window.tonebinRunEnds.held.length === count, count, { timeout: 120000 });
}

// Hands the held ends to the page, late, each in a task of its own as a
// worker's message already on its way when it was ended would come, and
// holds no more.
async function releaseRunEnds(page) {
  await page.evaluate(async () => {
    const runEnds = window.tonebinRunEnds;
    runEnds.holding = false;
    for (const end of runEnds.held.splice(0)) setTimeout(end, 0);
    // What the page does on them, its promises too, is done before the test looks.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

// Waits until Playwright counts `count` workers of the page: it hears of a
// worker's start or end a moment after the page, later on a busy machine.
// Each start and end it hears of is awaited; the deadline only bounds a
// failure.
async function workersCounted(page, count, what) {
  if (page.workers().length === count) return;
  await new Promise((resolve, reject) => {
    const ended = () => {
      clearTimeout(deadline);
      page.off('worker', started);
      for (const worker of page.workers()) worker.off('close', counted);
    };
    const counted = () => {
      if (page.workers().length !== count) return;
      ended();
      resolve();
    };
    const started = (worker) => {
      worker.on('close', counted);
      counted();
    };
    const deadline = setTimeout(() => {
      ended();
      reject(new assert.AssertionError({ message: `${what}: ${page.workers().length} workers, not ${count}` }));
    }, 30000);
    page.on('worker', started);
    for (const worker of page.workers()) worker.on('close', counted);
  });
}

module.exports = { holdRunEnds, runEndsHeld, releaseRunEnds, workersCounted };
