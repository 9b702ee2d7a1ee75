// The page: gathers the chosen or dropped folder, runs tonebin on it in a
// worker, shows what the run prints and hands the pack over as a download.
'use strict';
(function () {
  const element = (id) => document.getElementById(id);
  // The run's folder: the chosen folder and the old pack sit in it by their
  // own names, so messages name them as the command line would, run there.
  const RUN_FOLDER = '/run';
  const OUTPUT = '/pack/SOUND.PAK';

  let folder = [];       // the chosen folder's files: {path, file}, path from the folder's own name
  window.tonebinChosenFolder = () => folder;  // the pack side compares a pack with it
  let running = null;    // the worker of the run under way
  let packUrl = null;

  function workerUrl() {
    const source = ['tonebin-module', 'worker-common', 'tonebin-worker'].map((id) => element(id).textContent).join('\n');
    return URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }
  const WORKER_URL = workerUrl();

  // A line the run printed, marked with its stream ('out' or 'err').
  function showLine(stream, text) {
    const line = document.createElement('span');
    line.className = stream;
    line.textContent = text;
    element('messages').append(line, '\n');
  }

  function setStatus(text) {
    element('status').textContent = text;
  }

  function showFolder() {
    const root = folder.length > 0 ? folder[0].path.split('/')[0] : '';
    element('chosen').textContent =
      folder.length === 0 ? 'No folder yet.' : root + ': ' + folder.length + (folder.length === 1 ? ' file' : ' files');
    element('pack').disabled = folder.length === 0 || running !== null;
  }

  function chooseFolder(files) {
    folder = files;
    showFolder();
    setStatus(folder.length > 0 ? 'Ready to pack.' : 'That folder holds no files.');
  }

  // Every file below a dropped folder, its path from the folder's own name.
  async function filesBelow(entry) {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      return [{ path: entry.fullPath.replace(/^\//, ''), file }];
    }
    const reader = entry.createReader();
    const found = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) found.push(...(await filesBelow(child)));
    }
    return found;
  }

  // The old pack's name in the run's folder, beside the chosen folder.
  function reusedName(root) {
    const reused = element('reuse').files[0];
    if (!reused) return null;
    return reused.name === root ? 'old/' + reused.name : reused.name;
  }

  function runArguments(root) {
    const args = [];
    for (const option of ['best', 'convert', 'strict']) {
      if (element(option).checked) args.push('--' + option);
    }
    const reused = reusedName(root);
    if (reused) args.push('--reuse', reused);
    args.push(root, OUTPUT);
    return args;
  }

  function offerPack(pack) {
    if (packUrl) URL.revokeObjectURL(packUrl);
    packUrl = URL.createObjectURL(pack);
    const link = element('download');
    link.href = packUrl;
    link.hidden = false;
    link.click();
  }

  function finish(status, pack) {
    running.terminate();
    running = null;
    element('cancel').hidden = true;
    showFolder();
    if (pack) {
      offerPack(pack);
      setStatus('Packed: SOUND.PAK is downloading.');
    } else {
      setStatus('No pack was made (tonebin ended with status ' + status + ').');
    }
  }

  // Files read and handed to the worker per message. The page reads them and
  // hands over their bytes, which moves them at no cost: handing over the
  // files themselves costs the main thread a millisecond or more each.
  const FILES_PER_MESSAGE = 100;

  async function pack() {
    const root = folder[0].path.split('/')[0];
    const args = runArguments(root);
    element('messages').textContent = '';
    element('download').hidden = true;
    const files = folder.map(({ path, file }) => ({ name: path, data: file }));
    const reused = reusedName(root);
    if (reused) files.push({ name: reused, data: element('reuse').files[0] });
    running = new Worker(WORKER_URL);
    element('pack').disabled = true;
    element('cancel').hidden = false;
    setStatus('Packing…');
    running.onmessage = ({ data }) => {
      if (data.kind === 'line') showLine(data.stream, data.text);
      else finish(data.status, data.pack);
    };
    running.onerror = (event) => {
      showLine('err', 'the page stopped: ' + event.message);
      finish(-1, null);
    };
    const worker = running;
    for (let first = 0; first < files.length; first += FILES_PER_MESSAGE) {
      const part = files.slice(first, first + FILES_PER_MESSAGE);
      const read = await Promise.all(part.map(({ name, data }) => data.arrayBuffer().then((bytes) => ({ name, bytes }), () => ({ name, bytes: null }))));
      if (running !== worker) return;  // cancelled meanwhile
      worker.postMessage({ kind: 'files', files: read }, read.filter((file) => file.bytes).map((file) => file.bytes));
    }
    if (running === worker) worker.postMessage({ kind: 'run', args, folder: RUN_FOLDER, output: OUTPUT });
  }

  function cancel() {
    running.terminate();
    running = null;
    element('cancel').hidden = true;
    showFolder();
    setStatus('Cancelled: no pack was made.');
  }

  element('folder').addEventListener('change', (event) => {
    chooseFolder([...event.target.files].map((file) => ({ path: file.webkitRelativePath, file })));
  });
  const drop = element('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const entry = event.dataTransfer.items.length > 0 ? event.dataTransfer.items[0].webkitGetAsEntry() : null;
    if (!entry || !entry.isDirectory) {
      setStatus('Drop a folder: the one that holds SOUND and VOICE.');
      return;
    }
    chooseFolder(await filesBelow(entry));
  });
  element('pack').addEventListener('click', pack);
  element('cancel').addEventListener('click', cancel);
  setStatus('Choose or drop the USA folder.');
})();
