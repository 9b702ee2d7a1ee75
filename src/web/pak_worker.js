// The pack side's worker: runs tonepak commands on the files the page hands
// over, each in a fresh tonepak with those files, and hands back each line
// printed, each exit status, the last one's account of what it did (the
// facts the page puts in words, where the command gives them) and the page
// or the zip it made.
'use strict';

// The files as they come, each {name, bytes}; bytes null for a file the page couldn't read.
const files = [];

const readMessage = Messages.reader({
  files: ({ files: more }) => files.push(...more),
  commands: runAll,
});
self.onmessage = ({ data }) => readMessage(data);

// One tonepak run in the folder, over files shared without a copy (tonepak
// only reads them): the run, its exit status and its account, or null.
async function runTonepak(args, folder, emptyFolders) {
  const out = WorkerCommon.lineWriter('out');
  const err = WorkerCommon.lineWriter('err');
  const tonepak = await createTonepak({ noInitialRun: true, stdin: () => null, stdout: out, stderr: err });
  let account = null;
  tonepak.pageHooks = { account: (json) => (account = JSON.parse(json)) };
  WorkerCommon.placeFiles(tonepak.FS, folder, files, emptyFolders);
  tonepak.FS.chdir(folder);
  let status;
  try {
    status = tonepak.callMain(args);
  } catch (error) {
    err(null);
    WorkerCommon.errorLine('tonepak stopped: ' + error);
    status = -1;
  }
  out(null);
  err(null);
  return { tonepak, status, account };
}

// Every folder and file below `folder`, named from it, folders first and
// each level in name order, ready for the zip.
function entriesBelow(FS, folder, prefix) {
  const names = FS.readdir(folder).filter((name) => name !== '.' && name !== '..').sort();
  const found = [];
  const below = [];
  for (const name of names) {
    const path = folder + '/' + name;
    if (FS.isDir(FS.stat(path).mode)) {
      found.push({ name: prefix + name + '/', bytes: null });
      below.push(...entriesBelow(FS, path, prefix + name + '/'));
    } else {
      found.push({ name: prefix + name, bytes: FS.readFile(path) });
    }
  }
  return [...found, ...below];
}

// Each command's lines follow its `command` message; `done` carries the
// statuses, the last command's account and what it left at `keep`: the file
// itself, or every file below the folder as one zip.
async function runAll(job) {
  const unreadable = WorkerCommon.reportUnreadable(files);
  if (unreadable.length > 0) {
    self.postMessage(Messages.done({ statuses: [], unreadable }));
    return;
  }
  for (const file of files) file.bytes = new Uint8Array(file.bytes);
  const statuses = [];
  let last = null;
  for (const args of job.commands) {
    self.postMessage(Messages.command(args));
    last = await runTonepak(args, job.folder, job.emptyFolders);
    statuses.push(last.status);
    self.postMessage(Messages.ended(last.status));
  }
  let result = null;
  const keep = job.keep;
  // A report is written even where a sound couldn't be measured (status 1).
  if (keep && keep.file && last.tonepak.FS.analyzePath(keep.file).exists) {
    result = new Blob([last.tonepak.FS.readFile(keep.file)], { type: 'text/html' });
  } else if (keep && keep.zip && last.tonepak.FS.analyzePath(keep.zip).exists) {
    // What was extracted goes in even when some could not be: tonepak has said which.
    const entries = entriesBelow(last.tonepak.FS, keep.zip, '');
    if (entries.some((entry) => entry.bytes !== null)) {
      result = Zip.storedZip(entries, new Date());
      if (result === null) WorkerCommon.errorLine('no zip: too many or too large sounds for one');
    }
  }
  self.postMessage(Messages.done({ statuses, result, account: last.account }));
}
