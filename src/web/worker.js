// The page's worker: runs tonebin on the files the page hands over, in a file
// system of its own that ends with the worker. The worker that packs hands
// back each line the run printed, its exit status, the run's account of what
// it did (the facts the page puts in words) and the pack it made. A
// helper (where the page splits a run between workers) runs tonebin on its
// share of the sounds first, only for their codings, and hands those back
// with its files for the worker that packs.
'use strict';

// Progress goes to the page ten times a second at most, and always the last count.
const PROGRESS_EVERY_MS = 100;
let progressPosted = -Infinity;
function postProgress(done, total) {
  const now = performance.now();
  if (done < total && now - progressPosted < PROGRESS_EVERY_MS) return;
  progressPosted = now;
  self.postMessage(Messages.progress({ done, total }));
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  // Four bytes at a time where both views allow it.
  let words = 0;
  if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
    words = a.length >>> 2;
    const x = new Int32Array(a.buffer, a.byteOffset, words);
    const y = new Int32Array(b.buffer, b.byteOffset, words);
    for (let i = 0; i < words; ++i) if (x[i] !== y[i]) return false;
  }
  for (let i = words * 4; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// A bucket for an input: its pieces' sizes and a few of its bytes. Only the
// whole input, compared byte for byte, decides that a result is taken.
function bucketOf(pieces) {
  let hash = 2166136261;
  for (const piece of pieces) {
    const step = Math.max(1, Math.floor(piece.length / 64));
    for (let i = 0; i < piece.length; i += step) hash = Math.imul(hash ^ piece[i], 16777619);
  }
  return pieces.map((piece) => piece.length).join(',') + ':' + (hash >>> 0);
}

// The results this worker's run may take ({input: [bytes of each piece], result}), and, for a
// helper, those it makes, kept for the worker that packs.
function sharedResults(module, helper) {
  const buckets = new Map();
  const made = [];
  let found = null;
  let taken = 0;
  const add = (entry) => {
    const bucket = bucketOf(entry.input);
    if (!buckets.has(bucket)) buckets.set(bucket, []);
    buckets.get(bucket).push(entry);
  };
  const piecesAt = (address, count) => {
    const pieces = [];
    for (let i = 0; i < count; ++i) {
      const data = module.HEAPU32[(address >>> 2) + 2 * i];
      pieces.push(module.HEAPU8.subarray(data, data + module.HEAPU32[(address >>> 2) + 2 * i + 1]));
    }
    return pieces;
  };
  return {
    made,
    add,
    taken: () => taken,
    find(address, count) {
      const pieces = piecesAt(address, count);
      const entry = (buckets.get(bucketOf(pieces)) || []).find((e) => e.input.every((piece, i) => sameBytes(piece, pieces[i])));
      found = entry ? entry.result : null;
      if (found) ++taken;
      return found ? found.length : -1;
    },
    copyFound(destination) {
      module.HEAPU8.set(found, destination);
      found = null;
    },
    share(address, count, result, size) {
      if (!helper) return;
      const entry = { input: piecesAt(address, count).map((piece) => piece.slice()), result: module.HEAPU8.slice(result, result + size) };
      made.push(entry);
      add(entry);
    },
  };
}

// The files as they come, each {name, bytes}; bytes null for a file the page couldn't read.
const files = [];
// Results handed over from the helpers, for the run that packs.
const handedOver = [];
let helping = false;
// Streams given as functions are devices, not terminals: the run prints its
// lines as it does into a pipe.
// A helper's lines are the packing run's too: only that run shows them.
const out = WorkerCommon.lineWriter('out', () => helping);
const err = WorkerCommon.lineWriter('err', () => helping);
// The module loads as the page hands the files over (and the packing run
// waits for every helper's files and codings).
const module = createTonebin({ noInitialRun: true, stdin: () => null, stdout: out, stderr: err });

// Each helper's files and codings, as it hands them over on its port.
function handedOverBy(port) {
  return new Promise((resolve) => {
    const read = Messages.reader({ coded: resolve });
    port.onmessage = ({ data }) => read(data);
  });
}

const readMessage = Messages.reader({
  files: ({ files: more }) => files.push(...more),
  code: async (job) => {
    helping = true;
    run(job, await module);
  },
  pack: async (job) => {
    for (const helped of await Promise.all(job.helpers.map(handedOverBy))) {
      files.push(...helped.files);
      handedOver.push(...helped.results);
    }
    run(job, await module);
  },
});
self.onmessage = ({ data }) => readMessage(data);

function run(job, tonebin) {
  const results = helping || handedOver.length > 0 ? sharedResults(tonebin, helping) : null;
  for (const entry of handedOver) results.add({ input: entry.input.map((piece) => new Uint8Array(piece)), result: new Uint8Array(entry.result) });
  // A helper's run is only for its codings: the run that packs gives the account.
  let account = null;
  tonebin.pageHooks = { progress: postProgress, results, account: helping ? null : (json) => (account = JSON.parse(json)) };
  // The page reads every file before the run: read one at a time as the run
  // asks for them, each read waits on the browser (slower by a quarter for a
  // folder of small files).
  const unreadable = WorkerCommon.reportUnreadable(files);
  if (unreadable.length > 0) {
    self.postMessage(Messages.done({ statuses: [1], unreadable }));
    return;
  }
  WorkerCommon.placeFiles(tonebin.FS, job.folder, files.map(({ name, bytes }) => ({ name, bytes: new Uint8Array(bytes) })), job.emptyFolders);
  tonebin.FS.chdir(job.folder);
  tonebin.FS.mkdirTree(WorkerCommon.parentOf(job.output));
  let status;
  let stopped = null;
  try {
    status = tonebin.callMain(job.args);
  } catch (error) {
    err(null);
    stopped = String(error);
    if (!helping) WorkerCommon.errorLine('tonebin stopped: ' + stopped);
    status = -1;
  }
  out(null);
  err(null);
  if (helping) {
    // The files go on, untouched, to the worker that packs.
    const made = results.made.map(({ input, result }) => ({ input: input.map((piece) => piece.buffer), result: result.buffer }));
    const moved = [...files.map((file) => file.bytes), ...made.flatMap(({ input, result }) => [...input, result])];
    job.packer.postMessage(Messages.coded({ files, results: made }), moved);
    return;
  }
  // Made into a file here, where copying it holds up no page.
  let pack = null;
  if (tonebin.FS.analyzePath(job.output).exists) {
    pack = new Blob([tonebin.FS.readFile(job.output)], { type: 'application/octet-stream' });
  }
  // How many codings the helpers spared this run: the page's tests look.
  self.postMessage(Messages.done({ statuses: [status], result: pack, account, stopped, taken: results ? results.taken() : 0 }));
}
