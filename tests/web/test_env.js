// What every page test file takes from CTest and shares: the page, the
// native programs to hold it against, the bundled example; scratch folders,
// all below one that goes when the test file ends; a text's lines.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const PAGE = process.env.TONEBIN_PAGE;
const NATIVE = process.env.TONEBIN_NATIVE;
const TONEPAK = path.join(path.dirname(NATIVE), 'tonepak');
const EXAMPLES = process.env.TONEBIN_EXAMPLES;

const scratchRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'tonebin-web-'));
process.on('exit', () => fs.rmSync(scratchRoot, { recursive: true, force: true }));

// A new empty folder of this test file's own.
function scratch() {
  return fs.mkdtempSync(path.join(scratchRoot, 'case-'));
}

// The lines of a program's output, without the empty ones.
const lines = (text) => text.split('\n').filter((line) => line !== '');

module.exports = { PAGE, NATIVE, TONEPAK, EXAMPLES, scratch, lines };
