// The page's pack side: opens a pack with tonepak in a worker, shows its list
// and check, shows its report page here, extracts its sounds into one zip
// (of a damaged pack, those that are intact), and compares it with the chosen
// folder or a second pack.
'use strict';
(() => {
  const { element } = PageCommon;
  // The folder tonepak runs in: the packs and the chosen folder sit in it by
  // their own names, so its messages name them as the command line would.
  const RUN_FOLDER = '/run';
  const REPORT = 'report.html';
  const EXTRACTED = 'out';

  let pak = null;      // the chosen pack
  let whole = null;    // whether it passes the check: null until known
  let running = null;  // the action under way (PageCommon.workerRun)
  let reportUrl = null;

  const WORKER_URL = PageCommon.workerUrl(['tonepak-module', 'worker-messages', 'worker-common', 'zip', 'pak-worker']);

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
      line: (stream, text) => PageCommon.appendLine(messages, stream, text),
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
  // chosen folder; resolves with the worker's `done` (Messages.done), or
  // null where it wasn't done: another action took its place, it was
  // cancelled, it stopped or a file can't be read any more (the page has
  // said so).
  async function run(commands, files, into, keep, emptyFolders = []) {
    if (running) running.end();
    let settle;
    const finished = new Promise((resolve) => (settle = resolve));
    const action = PageCommon.workerRun({
      ended: () => {
        if (running === action) running = null;
        settle(null);
        showBusy();
      },
      stopped: (why) => {
        pageLine(into, Words.stoppedLine(why));
        setStatus('Not done: ' + Words.stoppedWords(why) + '.');
      },
    });
    running = action;
    showBusy();
    let ran = 0;
    let current = null;
    const worker = action.startWorker(WORKER_URL, {
      command: () => {
        const command = commands[ran++];
        current = command.quiet || commandBlock(command.args);
        if (!command.quiet) into.append(current.block);
      },
      line: (data) => {
        if (current) current.line(data.stream, data.text);
        else pageLine(into, data.text);
      },
      ended: (data) => {
        current.ended(data.status);
        current = null;
      },
      done: (data) => {
        settle(data);
        action.end();
      },
    });
    const handOver = (read) => worker.postMessage(Messages.files(read), PageCommon.movableBytes(read));
    if (!(await PageCommon.handOverFiles(files, handOver, action.going))) return null;
    worker.postMessage(Messages.commands({ commands: commands.map((command) => command.args), folder: RUN_FOLDER, emptyFolders, keep }));
    const done = await finished;
    if (done && done.unreadable.length > 0) {
      setStatus('Not done: ' + PageCommon.unreadSentence(done.unreadable));
      return null;
    }
    return done;
  }

  // A message of the page's own, not of a command.
  function pageLine(into, text) {
    const line = document.createElement('pre');
    line.className = 'messages';
    PageCommon.appendLine(line, 'err', text);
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
    reportUrl = PageCommon.replaceUrl(reportUrl, page);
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
    const page = PageCommon.placedName(REPORT, given.map(({ name }) => name));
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

  async function compareFolder() {
    const folder = PackingSide.chosenFolder();
    if (!folder || folder.sounds.length === 0) {
      setStatus('Choose or drop the USA folder above first.');
      return;
    }
    // Apart from the folder, should it have the pack's name.
    const packName = PageCommon.placedName(pak.name, [folder.root], 'pack');
    const files = folder.sounds.map(({ path, file }) => ({ name: path, data: file }));
    const paths = [...convert(), packName, folder.root];
    await report('Compared with ' + folder.root, packName, paths, files, [['compare', ...paths]], folder.folders);
  }

  async function comparePack() {
    const other = element('pak-other').files[0];
    const name = PageCommon.placedName(other.name, [pak.name], 'other');
    await report('Compared with ' + name, pak.name, [pak.name, name], [{ name, data: other }], []);
  }

  // Extracts the ticked sounds, or every one, into a zip; with `salvage`,
  // each sound of a damaged pack that is intact, saying which were left out and why.
  async function extract(salvage) {
    clearView();
    const chosen = salvage ? [] : [...element('pak-names').querySelectorAll('input:checked')].map((box) => box.value);
    setStatus('Extracting…');
    const given = [{ name: pak.name, data: pak }];
    const into = PageCommon.placedName(EXTRACTED, [pak.name]);
    const args = ['extract', ...(salvage ? ['--salvage'] : []), pak.name, into, ...chosen];
    const done = await run([{ args }], given, element('pak-run'), { zip: into });
    if (!done) return;
    const zipName = pak.name.replace(/\.pak$/i, '') + '.zip';
    if (done.result) PageCommon.offerDownload(element('pak-download'), done.result, zipName);
    if (salvage) {
      const words = Words.salvageWords(done.account, pak.name, zipName);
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

  function cancel() {
    running.end();
    setStatus('Cancelled.');
  }

  // An action that throws ends the action under way, which says so; one
  // that threw before it started a worker says so here.
  const guarded = (action) => PageCommon.guarded(action, (why) => {
    if (running) {
      running.stop(why);
      return;
    }
    setStatus('Not done: ' + Words.stoppedWords(why) + '.');
    showBusy();
  });

  element('pak').addEventListener('change', guarded(async (event) => {
    if (event.target.files[0]) await open(event.target.files[0]);
  }));
  element('pak-other').addEventListener('change', guarded(showBusy));
  PageCommon.takeDrops(element('pak-drop'), guarded(async (dropped) => {
    if (dropped && dropped.file) await open(dropped.file);
    else setStatus('Drop a pack: a file, not a folder.');
  }));
  element('pak-cancel').addEventListener('click', guarded(cancel));
  element('pak-report').addEventListener('click', guarded(() => report('Listen and look', pak.name, [pak.name], [], [])));
  element('pak-extract').addEventListener('click', guarded(() => extract(false)));
  element('pak-salvage').addEventListener('click', guarded(() => extract(true)));
  element('pak-compare-folder').addEventListener('click', guarded(compareFolder));
  element('pak-compare-pack').addEventListener('click', guarded(comparePack));
  showBusy();
})();
