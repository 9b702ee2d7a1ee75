// The page: gathers the chosen or dropped folder, runs tonebin on it in a
// worker, says in words what the run did, shows what it printed and hands
// the pack over as a download.
'use strict';
const PackingSide = (() => {
  const { element } = PageCommon;
  // The run's folder: the chosen folder and the old pack sit in it by their
  // own names, so messages name them as the command line would, run there.
  const RUN_FOLDER = '/run';
  const OUTPUT = '/pack/SOUND.PAK';

  let chosen = null;     // the chosen or dropped folder as the walk sees it (walkedFolder)
  let listFolder = null; // for a dropped folder, walks it afresh: each Pack takes it as it is then
  let walk = null;       // tonebin's walk and options (tonebinModule), once loaded: no folder is taken before
  let running = null;    // the run under way (PageCommon.workerRun)
  let emptyPack = null;  // a pack made with no sound in it, offered only when asked for

  const WORKER_URL = PageCommon.workerUrl(['tonebin-module', 'worker-messages', 'worker-common', 'tonebin-worker']);

  function showLine(stream, text) {
    PageCommon.appendLine(element('messages'), stream, text);
  }

  function setStatus(text) {
    element('status').textContent = text;
  }

  // The folder as the walk sees it: the files it reads, the files the browser
  // listed but can't open, and which names a browser leaves out.
  function showFolder() {
    const sounds = chosen ? chosen.sounds.length : 0;
    element('chosen').textContent = chosen === null
      ? 'No folder yet.'
      : walk.printable(chosen.root) + ': ' + sounds + (sounds === 1 ? ' WAV file' : ' WAV files') + ' in SOUND and VOICE';
    element('hidden-names').hidden = chosen === null;
    element('pack').disabled = chosen === null || running !== null;
    const unopened = chosen ? chosen.unopened : [];
    element('unopened').hidden = unopened.length === 0;
    element('unopened').textContent = unopened.map(({ folder, name, garbled }) => (garbled
      ? 'Left out: a file in ' + walk.printable(folder) + ' whose name isn\'t valid UTF-8 (the browser shows it as \u201C' +
        walk.printable(name) + '\u201D). The command line packs it if it is a WAV file.'
      : 'Left out: ' + walk.printable(folder + '/' + name) + ', which the browser can\'t open.')).join('\n');
  }

  // A folder chosen in the browser shows no empty folder: one of SOUND and
  // VOICE that shows no file may be empty or missing, which the run tells
  // apart. A dropped folder shows its empty folders.
  function soundsUnseen() {
    return PageCommon.SOUND_FOLDERS.filter((sounds) => !chosen.folders.includes(chosen.root + '/' + sounds));
  }

  // `found`: the folder as the walk sees it (walkedFolder), null for a
  // chosen folder that shows no file; `listAgain` walks a dropped folder
  // afresh. SOUND or VOICE itself is refused, the folder chosen before kept.
  function chooseFolder(found, listAgain = null) {
    if (found && PageCommon.soundFolderAlone(found)) {
      const take = listAgain ? 'drop' : 'choose';
      if (running === null) setStatus('This is the ' + found.root + ' folder: ' + take + ' the folder that holds SOUND and VOICE.');
      return;
    }
    listFolder = listAgain;
    chosen = found;
    showFolder();
    if (running !== null) return;  // the run under way keeps its status
    if (chosen === null) {
      setStatus('That folder holds no files.');
      return;
    }
    const unseen = soundsUnseen();
    setStatus('Ready to pack.' + (unseen.length === 0 ? '' : ' No file in ' + unseen.join(' or ') +
      ': if it is there but empty, drop the folder on the page instead of choosing it (the browser does not show an empty folder chosen).'));
  }

  // tonebin's options that the page offers, each by its flag's name: a box
  // for one that takes no value, a file for one that takes a path (the page
  // has no other paths to give).
  const offered = () => walk.options.filter((option) => option.page !== null);
  const inputOf = (option) => element(option.name.slice(2));

  // The form's options, each with its flag beside its words, as the module
  // declares them: a new option of tonebin's is on the page with no word of
  // its own here.
  function showOptions() {
    for (const option of offered()) {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.id = option.name.slice(2);
      const flag = document.createElement('span');
      flag.className = 'flag';
      flag.textContent = '(' + option.name + ')';
      if (option.value === 'none') {
        input.type = 'checkbox';
        input.checked = option.page.ticked;
        label.append(input, ' ' + option.page.label + ' ', flag);
      } else {
        input.type = 'file';
        const extension = /\.[^.]+$/.exec(option.value_word);
        if (extension) input.accept = [extension[0].toLowerCase(), extension[0].toUpperCase()].join(',');
        label.append(option.page.label + ' ', flag, ': ', input);
      }
      if (option.page.hint) {
        const hint = document.createElement('span');
        hint.className = 'hint';
        hint.textContent = option.page.hint;
        label.append(' ', hint);
      }
      element('options').append(label);
    }
  }

  // The files chosen for options that take a path ({option, file, placed}):
  // each sits beside the chosen folder by its own name, or aside in a folder
  // named for what it is (OLD.PAK: 'old').
  function chosenFiles(root) {
    const taken = [root];
    const files = [];
    for (const option of offered().filter(({ value }) => value !== 'none')) {
      const file = inputOf(option).files[0];
      if (!file) continue;
      const placed = PageCommon.placedName(file.name, taken, option.value_word.replace(/\..*$/, '').toLowerCase());
      taken.push(placed);
      files.push({ option: option.name, file, placed });
    }
    return files;
  }

  function runArguments(root, files) {
    const args = offered().filter((option) => option.value === 'none' && inputOf(option).checked).map(({ name }) => name);
    for (const { option, placed } of files) args.push(option, placed);
    args.push(root, OUTPUT);
    return args;
  }

  function offerPack(pack) {
    element('download-empty').hidden = true;
    PageCommon.offerDownload(element('download'), pack, 'SOUND.PAK');
  }

  function showProgress(text, done, total) {
    element('progress-line').hidden = false;
    element('progress-bar').max = Math.max(total, 1);
    element('progress-bar').value = done;
    element('progress').textContent = text;
  }

  // Says what the run did, from the account the packing run gave, and
  // offers the pack it made; a pack of no sound only when asked.
  // `unreadable`: the run never started, as a file named in its lines
  // couldn't be read.
  function finish({ result: pack, account, unreadable, stopped }, oldPack) {
    if (unreadable.length > 0) {
      setStatus('No pack was made: ' + PageCommon.unreadSentence(unreadable));
      element('lines').open = true;  // where the file is named
      return;
    }
    const words = Words.packWords(account, { reused: oldPack, stopped });
    setStatus(words.text);
    if (pack && words.empty) {
      emptyPack = pack;
      element('download-empty').hidden = false;
    } else if (pack) {
      offerPack(pack);
    }
  }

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
  // `helperOf(bytes)` gives a read sound's helper, or -1 where only the
  // packing run reads it.
  function soundShares(sounds, count) {
    const helpers = count > 1 ? Math.min(count, sounds) : 0;
    const load = new Array(helpers).fill(0);
    const helperOf = (bytes) => {
      if (helpers === 0 || !bytes) return -1;
      const lightest = load.indexOf(Math.min(...load));
      load[lightest] += bytes.byteLength;
      return lightest;
    };
    return { helperOf, helpers };
  }

  // A packing run: every worker it starts ends with it. Where it stops
  // before the packing run's end, the page says so, in the run's lines too.
  function startRun() {
    const run = PageCommon.workerRun({
      ended: () => {
        if (running === run) running = null;
        element('cancel').hidden = true;
        showFolder();
      },
      stopped: (why) => {
        showLine('err', Words.stoppedLine(why));
        setStatus(Words.packWords(null, { stopped: why }).text);
      },
    });
    run.oldPack = null;
    return run;
  }

  // The workers of a run: the one that packs, and with several workers for
  // --best, the helpers that code first, each of which hands its files and
  // codings straight to the one that packs over a channel of their own, so
  // none of it crosses the page.
  function startWorkers(run, helpers) {
    const leader = run.startWorker(WORKER_URL, {
      line: (data) => showLine(data.stream, data.text),
      progress: (data) => showProgress((helpers > 0 ? 'packing: ' : '') + data.done + ' of ' + data.total + ' files', data.done, data.total),
      done: (data) => {
        element('status').dataset.taken = data.taken;
        run.end();
        finish(data, run.oldPack);
      },
    });
    const coded = new Array(helpers).fill(null).map(() => ({ done: 0, total: 0 }));
    const showCoded = () => {
      const done = coded.reduce((sum, helper) => sum + helper.done, 0);
      const total = coded.reduce((sum, helper) => sum + helper.total, 0);
      showProgress(done + ' of ' + total + ' files coded', done, total);
    };
    const helperWorkers = coded.map((count) => run.startWorker(WORKER_URL, {
      progress: (data) => {
        Object.assign(count, { done: data.done, total: data.total });
        showCoded();
      },
    }));
    return { leader, helpers: helperWorkers, channels: coded.map(() => new MessageChannel()) };
  }

  // The files the options name (the old pack), each read once: every helper
  // runs with the same options as the packing run (the old pack's entries
  // judged as it will), so each gets a copy, made one per task. One the page
  // can't read goes only to the packing run, which names it. False once
  // cancelled.
  async function handOverChosenFiles(run, workers, files) {
    const read = await PageCommon.readFiles(files.map(({ file, placed }) => ({ name: placed, data: file })));
    for (const { name, bytes } of read) {
      for (const helper of bytes ? workers.helpers : []) {
        if (!run.going()) return false;
        const copy = bytes.slice(0);
        helper.postMessage(Messages.files([{ name, bytes: copy }]), [copy]);
        await PageCommon.nextTask();
      }
    }
    if (!run.going()) return false;
    workers.leader.postMessage(Messages.files(read), PageCommon.movableBytes(read));
    return true;
  }

  // Each read sound goes to the helper with the least so far (and any the
  // page couldn't read to the packing run).
  function handOverFolder(run, workers, files, helperOf) {
    return PageCommon.handOverFiles(files, (read) => {
      const destination = read.map((file) => helperOf(file.bytes));
      for (let helper = -1; helper < workers.helpers.length; ++helper) {
        const part = read.filter((file, i) => destination[i] === helper);
        if (part.length > 0) (helper < 0 ? workers.leader : workers.helpers[helper]).postMessage(Messages.files(part), PageCommon.movableBytes(part));
      }
    }, run.going);
  }

  // A helper's share may hold no sound of SOUND or VOICE, both of which the
  // walk needs: it is given both, which the packing run only has where the
  // browser shows them.
  function startRuns(workers, job, root) {
    const helperFolders = [...job.emptyFolders, ...PageCommon.SOUND_FOLDERS.map((sounds) => root + '/' + sounds)];
    workers.helpers.forEach((helper, i) => {
      const packer = workers.channels[i].port1;
      helper.postMessage(Messages.code({ ...job, emptyFolders: helperFolders, packer }), [packer]);
    });
    const helperPorts = workers.channels.map((channel) => channel.port2);
    workers.leader.postMessage(Messages.pack({ ...job, helpers: helperPorts }), helperPorts);
  }

  // A dropped folder as it is now, as the command line would walk it when
  // run: sounds saved again since the drop are taken, not refused as
  // changed. False, with the reason shown, where it can't be listed again.
  async function listDroppedAgain(run) {
    let found = null;
    let failure = null;
    try {
      found = await listFolder();
    } catch (error) {
      failure = error;
    }
    if (!run.going()) return false;  // cancelled meanwhile
    if (failure) {
      run.end();
      setStatus("Couldn't read the dropped folder again (" + failure.message + '): drop it again.');
      return false;
    }
    chooseFolder(found, listFolder);
    return true;
  }

  async function pack() {
    const run = startRun();
    running = run;
    element('pack').disabled = true;
    element('cancel').hidden = false;
    element('messages').textContent = '';
    element('lines').hidden = false;
    element('download').hidden = true;
    element('download-empty').hidden = true;
    emptyPack = null;
    element('progress-line').hidden = true;
    if (listFolder) {
      setStatus('Reading the dropped folder…');
      if (!(await listDroppedAgain(run))) return;
    }
    setStatus('Packing…');
    const root = chosen.root;
    const files = chosenFiles(root);
    // The summary names the old pack by its own name.
    const old = files.find(({ option }) => option === '--reuse');
    if (old) run.oldPack = old.file.name;
    // Only the sounds are read, and SOUND and VOICE made, as the browser shows them.
    const job = { args: runArguments(root, files), folder: RUN_FOLDER, emptyFolders: chosen.folders, output: OUTPUT };
    const sounds = chosen.sounds.map(({ path, file }) => ({ name: path, data: file }));
    // Helpers pay only for the search: the run that packs reads and converts
    // every file again, and the plain coder costs less than that.
    const { helperOf, helpers } = soundShares(sounds.length, job.args.includes('--best') ? workerCount() : 1);
    const workers = startWorkers(run, helpers);
    if (files.length > 0 && !(await handOverChosenFiles(run, workers, files))) return;  // cancelled meanwhile
    if (!(await handOverFolder(run, workers, sounds, helperOf))) return;
    // A mark for the benchmark: where the time of a run goes.
    performance.mark('tonebin-handed-over');
    startRuns(workers, job, root);
  }

  function cancel() {
    running.end();
    setStatus('Cancelled: no pack was made.');
  }

  // What failed in Pack: the run's end, where it got as far as starting
  // one (which it ends). Other actions leave a run under way to go on.
  function packFailed(why) {
    if (running) running.stop(why);
    else setStatus(Words.packWords(null, { stopped: why }).text);
  }
  const failed = (words) => (why) => setStatus(words + ' (' + why + ').');

  element('folder').addEventListener('change', PageCommon.guarded(async (event) => {
    chooseFolder(PageCommon.walkChosen([...event.target.files], await PageCommon.tonebinModule));
  }, failed("Couldn't take the chosen folder")));
  PageCommon.takeDrops(element('drop'), PageCommon.guarded(async (dropped) => {
    if (!dropped || !dropped.listFolder) {
      setStatus('Drop a folder: the one that holds SOUND and VOICE.');
      return;
    }
    setStatus('Reading the dropped folder…');
    try {
      chooseFolder(await dropped.listFolder(), dropped.listFolder);
    } catch (error) {
      setStatus("Couldn't read the dropped folder (" + error.message + '): choose it instead.');
    }
  }, failed("Couldn't take the dropped folder")));
  element('pack').addEventListener('click', PageCommon.guarded(pack, packFailed));
  element('cancel').addEventListener('click', PageCommon.guarded(cancel, failed("Couldn't cancel")));
  element('download-empty').addEventListener('click', PageCommon.guarded(() => offerPack(emptyPack),
    failed("Couldn't offer the empty pack")));
  // Ready once the walk can be asked which files to read.
  PageCommon.tonebinModule.then((loaded) => {
    walk = loaded;
    showOptions();
    setStatus('Choose or drop the USA folder.');
  });

  // The chosen folder as the walk sees it (walkedFolder), for the pack side
  // to compare a pack with; null for none.
  return { chosenFolder: () => chosen };
})();
