// The page's worker: runs tonebin on the files the page hands over, in a file
// system of its own that ends with the worker, and hands back each line the
// run printed, its exit status and the pack it made.
'use strict';

// The files as they come, each {name, bytes}; bytes null for a file the page couldn't read.
const files = [];

self.onmessage = ({ data }) => {
  if (data.kind === 'files') {
    files.push(...data.files);
  } else {
    run(data);
  }
};

async function run(data) {
  const out = lineWriter('out');
  const err = lineWriter('err');
  // Streams given as functions are devices, not terminals: the run prints
  // its lines as it does into a pipe.
  const tonebin = await createTonebin({ noInitialRun: true, stdin: () => null, stdout: out, stderr: err });
  // The page reads every file before the run: read one at a time as the run
  // asks for them, each read waits on the browser (slower by a quarter for a
  // folder of small files). The file system takes the bytes as they are,
  // without a copy.
  let unreadable = false;
  for (const file of files) {
    const path = data.folder + '/' + file.name;
    const bytes = file.bytes;
    if (bytes === null) {
      self.postMessage({ kind: 'line', stream: 'err', text: "can't read " + file.name });
      unreadable = true;
      continue;
    }
    tonebin.FS.mkdirTree(parentOf(path));
    tonebin.FS.writeFile(path, new Uint8Array(bytes), { canOwn: true });
  }
  if (unreadable) {
    self.postMessage({ kind: 'done', status: 1, pack: null });
    return;
  }
  tonebin.FS.chdir(data.folder);
  tonebin.FS.mkdirTree(parentOf(data.output));
  let status;
  try {
    status = tonebin.callMain(data.args);
  } catch (error) {
    err(null);
    self.postMessage({ kind: 'line', stream: 'err', text: 'tonebin stopped: ' + error });
    status = -1;
  }
  out(null);
  err(null);
  // Made into a file here, where copying it holds up no page.
  let pack = null;
  if (tonebin.FS.analyzePath(data.output).exists) {
    pack = new Blob([tonebin.FS.readFile(data.output)], { type: 'application/octet-stream' });
  }
  self.postMessage({ kind: 'done', status, pack });
}
