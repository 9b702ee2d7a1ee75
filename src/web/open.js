// The page's pack side: opens a pack with tonepak in a worker, shows its list
// and check, shows its report page here, extracts its sounds into one zip
// (of a damaged pack, those that are intact), and compares it with the chosen
// folder or a second pack.
'use strict';
(function () {
  const element = (id) => document.getElementById(id);
  // The folder tonepak runs in: the packs and the chosen folder sit in it by
  // their own names, so its messages name them as the command line would.
  const RUN_FOLDER = '/run';
  const REPORT = 'report.html';
  const EXTRACTED = 'out';

  let pak = null;      // the chosen pack
  let whole = null;    // whether it passes the check: null until known
  let running = null;  // the worker of the commands under way
  let reportUrl = null;
  let zipUrl = null;

  const WORKER_URL = URL.createObjectURL(new Blob(
    ['tonepak-module', 'worker-common', 'zip', 'pak-worker'].map((id) => element(id).textContent + '\n'),
    { type: 'text/javascript' }));

  function setStatus(text) {
    element('pak-status').textContent = text;
  }

  // A block for one command: the command line, then its lines, each marked
  // with its stream; when it ends, whether it found problems (its exit status
  // kept as data, not shown).
  function commandBlock(args) {
    const block = document.createElement('div');
    block.className = 'command';
    block.dataset.command = args[0];
    const line = document.createElement('p');
    line.className = 'command-line';
    const typed = document.createElement('code');
    typed.textContent = 'tonepak ' + args.map((arg) => (/^[\w./-]+$/.test(arg) ? arg : "'" + arg.replace(/'/g, "'\\''") + "'")).join(' ');
    line.append(typed);
    const messages = document.createElement('pre');
    messages.className = 'messages';
    block.append(line, messages);
    return {
      block,
      line: (stream, text) => {
        const span = document.createElement('span');
        span.className = stream;
        span.textContent = text;
        messages.append(span, '\n');
      },
      ended: (status) => {
        block.dataset.status = String(status);
        const ended = document.createElement('span');
        ended.className = status === 0 ? 'ended' : 'ended failed';
        ended.textContent = status === 0 ? 'finished' : 'found problems';
        line.append(' ', ended);
      },
    };
  }

  // Runs the commands ({args}, or {args, quiet} where `quiet` takes the
  // lines instead of a block) in a new worker over the files ({name, data}),
  // each command's lines in a block of `into`, with the empty folders of a
  // chosen folder; resolves with {statuses, result, account}, `account` the
  // last command's (where it gives one), or null when another run took its
  // place or a file can't be read any more (the page has said so).
  async function run(commands, files, into, keep, emptyFolders = []) {
    if (running) running.terminate();
    const worker = new Worker(WORKER_URL);
    running = worker;
    showBusy();
    const finished = new Promise((resolve) => {
      let ran = 0;
      let current = null;
      worker.onmessage = ({ data }) => {
        if (data.kind === 'command') {
          const command = commands[ran++];
          current = command.quiet || commandBlock(command.args);
          if (!command.quiet) into.append(current.block);
        } else if (data.kind === 'line') {
          if (current) current.line(data.stream, data.text);
          else pageLine(into, data.text);
        } else if (data.kind === 'ended') {
          current.ended(data.status);
          current = null;
        } else {
          resolve(data);
        }
      };
      worker.onerror = (event) => {
        pageLine(into, 'the page stopped: ' + event.message);
        resolve({ statuses: [-1], result: null });
      };
    });
    const wanted = () => running === worker;
    if (!(await handOverFiles(files, (read) => worker.postMessage({ kind: 'files', files: read }, movableBytes(read)), wanted))) return null;
    worker.postMessage({ kind: 'run', commands: commands.map((command) => command.args), folder: RUN_FOLDER, emptyFolders, keep });
    const done = await finished;
    if (running !== worker) return null;
    worker.terminate();
    running = null;
    showBusy();
    if (done.unreadable) {
      setStatus('Not done: ' + unreadSentence(done.unreadable));
      return null;
    }
    return done;
  }

  // A message of the page's own, not of a command.
  function pageLine(into, text) {
    const line = document.createElement('pre');
    line.className = 'messages';
    line.innerHTML = '<span class="err"></span>';
    line.firstChild.textContent = text;
    into.append(line);
  }

  // What a pack the check refuses can't do, tonepak refuses too: only what is
  // intact can be taken out of it.
  function showBusy() {
    element('pak-cancel').hidden = running === null;
    const idle = running === null && pak !== null;
    for (const id of ['pak-report', 'pak-extract', 'pak-compare-folder']) element(id).disabled = !idle || whole !== true;
    element('pak-compare-pack').disabled = !idle || whole !== true || !element('pak-other').files[0];
    element('pak-salvage').hidden = whole !== false;
    element('pak-salvage').disabled = !idle;
  }

  // The chosen folder of the packing side: {files: [{path, file}], emptyFolders: [path]},
  // each path from the folder's own name.
  function chosenFolder() {
    return window.tonebinChosenFolder();
  }

  // An output's name in the run folder that none of the files handed over
  // ({name}) takes: the pack or the folder may be called anything.
  function outputName(wanted, files) {
    const taken = new Set(files.map(({ name }) => name.split('/')[0]));
    let name = wanted;
    for (let n = 2; taken.has(name); ++n) name = wanted.replace(/(\.[^.]*)?$/, '-' + n + '$1');
    return name;
  }

  // The names in the list, ticked or not, from the JSON of tonepak list.
  function showNames(json) {
    const names = element('pak-names');
    names.textContent = '';
    let entries = [];
    try {
      entries = JSON.parse(json).entries;
    } catch (error) {
      entries = [];
    }
    for (const entry of entries) {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.value = entry.name;
      label.append(box, ' ', entry.name);
      names.append(label);
    }
    element('pak-pick').hidden = entries.length === 0;
  }

  function clearView() {
    element('pak-run').textContent = '';
    element('pak-view').hidden = true;
    element('pak-view').src = 'about:blank';
    element('pak-download').hidden = true;
    element('pak-left-out').hidden = true;
    element('pak-left-out').textContent = '';
  }

  async function open(file) {
    pak = file;
    whole = null;
    element('pak-chosen').textContent = file.name + ': ' + file.size + ' bytes';
    element('pak-lines').textContent = '';
    element('pak-names').textContent = '';
    element('pak-pick').hidden = true;
    clearView();
    setStatus('Opening ' + file.name + '…');
    // The names to tick come from the JSON of list, which the page doesn't show.
    let json = '';
    const names = { line: (stream, text) => (json += stream === 'out' ? text + '\n' : ''), ended: () => {} };
    const commands = [{ args: ['list', file.name] }, { args: ['check', file.name] }, { args: ['list', '--json', file.name], quiet: names }];
    const done = await run(commands, [{ name: file.name, data: file }], element('pak-lines'), null);
    if (!done) return;
    showNames(json);
    whole = done.statuses[1] === 0;
    showBusy();
    setStatus(whole ? file.name + ' passes the check.'
      : file.name + ' fails the check: it is damaged, or not a pack. "Extract what is intact" takes out each sound that is whole.');
  }


  function showReport(page) {
    reportUrl = replaceUrl(reportUrl, page);
    const view = element('pak-view');
    view.src = reportUrl;
    view.hidden = false;
  }

  // The report of the pack, named `packName` in the run folder: `args` are
  // the report's options and paths but the page's (the pack's, then the
  // folder or the second pack); `files` go beside the pack; the commands
  // `before` run first.
  async function report(what, packName, args, files, before, emptyFolders) {
    clearView();
    setStatus(what + '…');
    const given = [{ name: packName, data: pak }, ...files];
    const page = outputName(REPORT, given);
    const commands = [...before, ['report', ...args, page]].map((args) => ({ args }));
    const done = await run(commands, given, element('pak-run'), { file: page }, emptyFolders);
    if (!done) return;
    const clean = done.statuses.every((status) => status === 0);
    if (done.result) showReport(done.result);
    if (!done.result) setStatus(what + ": no page was made; tonepak's messages below say why.");
    else setStatus(what + (clean ? ': the page is below.' : ': the page is below, after the problems tonepak found.'));
  }

  // The folder is read with --convert or without, as the choice beside the button says.
  function convert() {
    return element('pak-convert').checked ? ['--convert'] : [];
  }

  function compareFolder() {
    const { files: folder, emptyFolders } = chosenFolder();
    if (folder.length === 0) {
      setStatus('Choose or drop the USA folder above first.');
      return;
    }
    const root = folder[0].path.split('/')[0];
    // Apart from the folder, should it have the pack's name.
    const packName = pak.name === root ? 'pack/' + pak.name : pak.name;
    const files = folder.map(({ path, file }) => ({ name: path, data: file }));
    const paths = [...convert(), packName, root];
    report('Compared with ' + root, packName, paths, files, [['compare', ...paths]], emptyFolders);
  }

  function comparePack() {
    const other = element('pak-other').files[0];
    const name = other.name === pak.name ? 'other/' + other.name : other.name;
    report('Compared with ' + name, pak.name, [pak.name, name], [{ name, data: other }], []);
  }

  function offerZip(zip, zipName) {
    zipUrl = replaceUrl(zipUrl, zip);
    const link = element('pak-download');
    link.href = zipUrl;
    link.download = zipName;
    link.textContent = 'Download ' + zipName;
    link.hidden = false;
    link.click();
  }

  // Extracts the ticked sounds, or every one, into a zip; with `salvage`,
  // each sound of a damaged pack that is intact, saying which were left out and why.
  async function extract(salvage) {
    clearView();
    const chosen = salvage ? [] : [...element('pak-names').querySelectorAll('input:checked')].map((box) => box.value);
    setStatus('Extracting…');
    const given = [{ name: pak.name, data: pak }];
    const into = outputName(EXTRACTED, given);
    const args = ['extract', ...(salvage ? ['--salvage'] : []), pak.name, into, ...chosen];
    const done = await run([{ args }], given, element('pak-run'), { zip: into });
    if (!done) return;
    const zipName = pak.name.replace(/\.pak$/i, '') + '.zip';
    if (done.result) offerZip(done.result, zipName);
    if (salvage) {
      const words = salvageWords(done.account, pak.name, zipName);
      setStatus(words.text);
      for (const line of words.leftOut) {
        const item = document.createElement('li');
        item.textContent = line;
        element('pak-left-out').append(item);
      }
      element('pak-left-out').hidden = words.leftOut.length === 0;
    } else if (done.result) {
      setStatus((chosen.length > 0 ? chosen.length + ' sounds' : 'Every sound') + ' extracted: ' + zipName + ' is downloading.');
    } else {
      setStatus("No zip was made: tonepak's messages below say why.");
    }
  }

  element('pak').addEventListener('change', (event) => {
    if (event.target.files[0]) open(event.target.files[0]);
  });
  element('pak-other').addEventListener('change', showBusy);
  takeDrops(element('pak-drop'), (dropped) => {
    if (dropped && dropped.file) open(dropped.file);
    else setStatus('Drop a pack: a file, not a folder.');
  });
  element('pak-cancel').addEventListener('click', () => {
    running.terminate();
    running = null;
    showBusy();
    setStatus('Cancelled.');
  });
  element('pak-report').addEventListener('click', () => report('Listen and look', pak.name, [pak.name], [], []));
  element('pak-extract').addEventListener('click', () => extract(false));
  element('pak-salvage').addEventListener('click', () => extract(true));
  element('pak-compare-folder').addEventListener('click', compareFolder);
  element('pak-compare-pack').addEventListener('click', comparePack);
  showBusy();
})();
