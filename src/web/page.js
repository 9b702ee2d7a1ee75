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
  let running = null;    // the run under way: {workers}, every worker it started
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

  function showProgress(text, done, total) {
    element('progress-line').hidden = false;
    element('progress-bar').max = Math.max(total, 1);
    element('progress-bar').value = done;
    element('progress').textContent = text;
  }

  // Ends every worker of the run at once.
  function stopRun() {
    for (const worker of running.workers) worker.terminate();
    running = null;
    element('cancel').hidden = true;
    showFolder();
  }

  function finish(status, pack) {
    stopRun();
    if (pack) {
      offerPack(pack);
      setStatus('Packed: SOUND.PAK is downloading.');
    } else {
      setStatus('No pack was made (tonebin ended with status ' + status + ').');
    }
  }

  // Files read and handed to the workers per message. The page reads them and
  // hands over their bytes, which moves them at no cost: handing over the
  // files themselves costs the main thread a millisecond or more each.
  const FILES_PER_MESSAGE = 100;
  const MESSAGES_READ_AHEAD = 4;
  // More workers than this gain little for the memory each takes.
  const MAX_WORKERS = 8;

  // Workers that code at once with --best: one per core, or as `?workers=N` asks.
  function workerCount() {
    const asked = Number(new URLSearchParams(location.search).get('workers'));
    const count = Number.isInteger(asked) && asked >= 1 ? asked : navigator.hardwareConcurrency || 1;
    return Math.min(count, MAX_WORKERS);
  }

  // With several workers, helpers code the sounds first, each its share, and
  // the worker that packs then runs tonebin on the whole folder, taking each
  // coding made for exactly the same samples; so messages, decisions and the
  // pack are the command line's whatever the count. Shares are balanced by
  // size as the files are read, each sound to the helper with the least so
  // far: asking the browser a file's size before reading it costs the page
  // about a fifth of a millisecond, half a second for a game's files.
  // `helperOf(index, bytes)` gives a file's helper, or -1 for a file only the
  // packing run reads.
  function soundShares(files, root, count) {
    const isSound = (name) => {
      const [top, sounds, file, below] = name.split('/');
      return top === root && (sounds === 'SOUND' || sounds === 'VOICE') && below === undefined && /\.wav$/i.test(file);
    };
    const sound = files.map((file) => isSound(file.name));
    const sounds = sound.filter(Boolean).length;
    const helpers = count > 1 ? Math.min(count, sounds) : 0;
    const load = new Array(helpers).fill(0);
    const helperOf = (index, bytes) => {
      if (helpers === 0 || !sound[index] || !bytes) return -1;
      const lightest = load.indexOf(Math.min(...load));
      load[lightest] += bytes.byteLength;
      return lightest;
    };
    return { helperOf, helpers };
  }

  function startWorker(run, onMessage) {
    const worker = new Worker(WORKER_URL);
    run.workers.push(worker);
    worker.onmessage = ({ data }) => {
      if (running === run) onMessage(data);
    };
    worker.onerror = (event) => {
      if (running !== run) return;
      showLine('err', 'the page stopped: ' + event.message);
      finish(-1, null);
    };
    return worker;
  }

  const readAll = (part) =>
    Promise.all(part.map(({ name, data }) => data.arrayBuffer().then((bytes) => ({ name, bytes }), () => ({ name, bytes: null }))));
  const movable = (files) => files.filter((file) => file.bytes).map((file) => file.bytes);

  async function pack() {
    const root = folder[0].path.split('/')[0];
    const args = runArguments(root);
    element('messages').textContent = '';
    element('download').hidden = true;
    const files = folder.map(({ path, file }) => ({ name: path, data: file }));
    const reused = reusedName(root);
    // Helpers pay only for the search: the run that packs reads and converts
    // every file again, and the plain coder costs less than that.
    const { helperOf, helpers } = soundShares(files, root, element('best').checked ? workerCount() : 1);
    const run = { workers: [] };
    running = run;
    element('pack').disabled = true;
    element('cancel').hidden = false;
    element('progress-line').hidden = true;
    setStatus('Packing…');
    const job = { args, folder: RUN_FOLDER, output: OUTPUT };
    const leader = startWorker(run, (data) => {
      if (data.kind === 'line') showLine(data.stream, data.text);
      else if (data.kind === 'progress') showProgress((helpers > 0 ? 'packing: ' : '') + data.done + ' of ' + data.total + ' files', data.done, data.total);
      else {
        element('status').dataset.taken = data.taken;
        finish(data.status, data.pack);
      }
    });
    const coded = new Array(helpers).fill(null).map(() => ({ done: 0, total: 0 }));
    const showCoded = () => {
      const done = coded.reduce((sum, helper) => sum + helper.done, 0);
      const total = coded.reduce((sum, helper) => sum + helper.total, 0);
      showProgress(done + ' of ' + total + ' files coded', done, total);
    };
    // Each helper hands its files and codings straight to the worker that
    // packs, over a channel of their own: none of it crosses the page.
    const channels = coded.map(() => new MessageChannel());
    const helperWorkers = coded.map((count) =>
      startWorker(run, (data) => {
        if (data.kind !== 'progress') return;
        Object.assign(count, { done: data.done, total: data.total });
        showCoded();
      }),
    );
    if (reused) {
      const pak = element('reuse').files[0];
      files.push({ name: reused, data: pak });
      // Each helper judges the old entries as the packing run will.
      for (const helper of helperWorkers) {
        const [copy] = await readAll([{ name: reused, data: pak }]);
        if (running !== run) return;
        helper.postMessage({ kind: 'files', files: [copy] }, movable([copy]));
      }
    }
    // A few messages' files are read ahead of the one handed over, so the
    // browser reads while the page hands over.
    const reading = [];
    for (let first = 0; first < files.length; first += FILES_PER_MESSAGE) {
      for (let ahead = first + reading.length * FILES_PER_MESSAGE; reading.length < MESSAGES_READ_AHEAD && ahead < files.length; ahead += FILES_PER_MESSAGE) {
        reading.push(readAll(files.slice(ahead, ahead + FILES_PER_MESSAGE)));
        // Starting a file's read costs the page about a millisecond: one
        // message's reads per task, so no task is long.
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (running !== run) return;
      }
      const read = await reading.shift();
      if (running !== run) return;  // cancelled meanwhile
      // An unreadable file goes to the packing run, which names it.
      const destination = read.map((file, i) => helperOf(first + i, file.bytes));
      for (let helper = -1; helper < helpers; ++helper) {
        const part = read.filter((file, i) => destination[i] === helper);
        if (part.length > 0) (helper < 0 ? leader : helperWorkers[helper]).postMessage({ kind: 'files', files: part }, movable(part));
      }
    }
    // A mark for the benchmark: where the time of a run goes.
    performance.mark('tonebin-handed-over');
    helperWorkers.forEach((helper, i) => helper.postMessage({ kind: 'code', ...job, packer: channels[i].port1 }, [channels[i].port1]));
    const helperPorts = channels.map((channel) => channel.port2);
    leader.postMessage({ kind: 'run', ...job, helpers: helperPorts }, helperPorts);
  }

  function cancel() {
    stopRun();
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
