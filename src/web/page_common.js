// What the page's two sides share: the walk's view of a chosen or dropped
// folder, reading files for a worker, the workers of an action, the names
// in a run's folder, taking a dropped folder or pack, the lines shown and
// the links that offer what a run made.
'use strict';
const PageCommon = (() => {
  const element = (id) => document.getElementById(id);

  // The folders of the game's folder that hold its sounds: a run reads only
  // files directly inside them, whose names its walk takes.
  const SOUND_FOLDERS = ['SOUND', 'VOICE'];

  // tonebin itself, asked on the page's thread: its walk, so that the page
  // reads the files a run here would and no other (which names in SOUND and
  // VOICE it takes, which sizes it reads, how it prints a name), and its
  // options as the page offers them ({name, value, value_word, help, page:
  // null or {label, hint, ticked}}, in the order of its help).
  const tonebinModule = createTonebin({ noInitialRun: true, stdin: () => null, print: () => {}, printErr: () => {} }).then((module) => ({
    takes: (name) => module.ccall('walk_takes_name', 'number', ['string'], [name]) === 1,
    readsSize: (bytes) => module.ccall('walk_reads_size', 'number', ['number'], [bytes]) === 1,
    printable: (name) => module.ccall('walk_printable_name', 'string', ['string'], [name]),
    options: JSON.parse(module.ccall('tonebin_page_options', 'string', [], [])),
  }));

  // A folder as the walk sees it, each path from the folder's own name:
  // `sounds`, the files the walk takes ({path, file}); `folders`, SOUND and
  // VOICE as far as the browser shows them, and the folders in them named as
  // the walk takes files (made in the run's file system: the run says it
  // can't read them, as on the command line); `unopened`, the files in them
  // that the browser lists but can't open ({folder, name, garbled}: a name
  // that isn't valid UTF-8 comes empty or garbled).
  function walkedFolder(root) {
    return { root, sounds: [], folders: [], unopened: [] };
  }

  // A chosen folder as the walk sees it, from the paths of the files the
  // browser lists below it; null for a folder that shows no file.
  function walkChosen(files, walk) {
    if (files.length === 0) return null;
    const folder = walkedFolder(files[0].webkitRelativePath.split('/')[0]);
    const folders = new Set();
    for (const file of files) {
      const [root, sounds, name, ...below] = file.webkitRelativePath.split('/');
      if (name === undefined || !SOUND_FOLDERS.includes(sounds)) continue;
      folders.add(root + '/' + sounds);
      if (!walk.takes(name)) continue;
      if (below.length === 0) folder.sounds.push({ path: file.webkitRelativePath, file });
      else folders.add(root + '/' + sounds + '/' + name);
    }
    folder.folders = [...folders];
    return folder;
  }

  // What a child of SOUND or VOICE ({name, isFolder, open}, `open()` giving
  // its File) is to the run: {sound: File}, {folder: true}, {unopened: true,
  // garbled}, or null for one the walk passes by, never opened. A name that
  // may be one the browser couldn't decode is opened to see.
  async function walkedChild(child, walk) {
    if (child.isFolder) return walk.takes(child.name) ? { folder: true } : null;
    const garbled = child.name === '' || child.name.includes('\uFFFD');
    if (!walk.takes(child.name) && !garbled) return null;
    try {
      const file = await child.open();
      return walk.takes(child.name) ? { sound: file } : null;
    } catch (error) {
      return { unopened: true, garbled };
    }
  }

  // A dropped folder as the walk sees it: only the folder itself, SOUND and
  // VOICE are listed, and only the files the walk takes are opened.
  // `childrenOf(folder)` lists a folder: [{name, isFolder, open, folder}].
  async function walkDropped(name, top, childrenOf) {
    const walk = await tonebinModule;
    const folder = walkedFolder(name);
    for (const sounds of await childrenOf(top)) {
      if (!sounds.isFolder || !SOUND_FOLDERS.includes(sounds.name)) continue;
      const path = name + '/' + sounds.name;
      folder.folders.push(path);
      const children = await childrenOf(sounds.folder);
      const walked = await Promise.all(children.map((child) => walkedChild(child, walk)));
      children.forEach((child, i) => {
        const childPath = path + '/' + child.name;
        if (!walked[i]) return;
        if (walked[i].sound) folder.sounds.push({ path: childPath, file: walked[i].sound });
        else if (walked[i].folder) folder.folders.push(childPath);
        else folder.unopened.push({ folder: path, name: child.name, garbled: walked[i].garbled });
      });
    }
    return folder;
  }

  async function handleChildren(handle) {
    const children = [];
    for await (const child of handle.values()) {
      children.push({ name: child.name, isFolder: child.kind === 'directory', open: () => child.getFile(), folder: child });
    }
    return children;
  }

  // The same from a dropped folder's entry, where the browser gives no handle.
  async function entryChildren(entry) {
    const reader = entry.createReader();
    const children = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) return children;
      for (const child of batch) {
        const open = () => new Promise((resolve, reject) => child.file(resolve, reject));
        children.push({ name: child.name, isFolder: child.isDirectory, open, folder: child });
      }
    }
  }

  // SOUND or VOICE chosen or dropped itself, not the folder that holds them.
  function soundFolderAlone(folder) {
    return SOUND_FOLDERS.includes(folder.root) && folder.folders.length === 0;
  }

  // Files read and handed to a worker per message. The page reads them and
  // hands over their bytes, which moves them at no cost: handing over the
  // files themselves costs the page a millisecond or more each.
  const FILES_PER_MESSAGE = 50;
  const MESSAGES_READ_AHEAD = 4;

  // The bytes of each file ({name, data}), as {name, bytes}; where the browser
  // can't read one, bytes is null and `unread` says why (see whyUnread).
  function readFiles(files) {
    return Promise.all(files.map(({ name, data }) => data.arrayBuffer().then(
      (bytes) => ({ name, bytes }),
      async () => ({ name, bytes: null, unread: await whyUnread(name, data) }))));
  }

  // Why a file couldn't be read: {shown, why, size}, `shown` its name as
  // tonebin prints it. 'changed' where not a byte of it can be read any more
  // (saved again or deleted since it was chosen: Chromium then reads none);
  // otherwise it is too large to read whole: 'too large' from 2 GiB, which
  // tonebin doesn't read either, 'too large for the browser' below that.
  async function whyUnread(name, file) {
    const walk = await tonebinModule;
    const readable = await file.slice(0, 1).arrayBuffer().then(() => true, () => false);
    const why = !readable ? 'changed' : walk.readsSize(file.size) ? 'too large for the browser' : 'too large';
    return { shown: walk.printable(name), why, size: file.size };
  }

  // The buffers of read files that can move to a worker.
  function movableBytes(read) {
    return read.filter((file) => file.bytes).map((file) => file.bytes);
  }

  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

  // Reads the files ({name, data}) for the workers a message at a time, a few
  // messages ahead of the one handed over so the browser reads meanwhile, and
  // gives each message's files to `hand(read, first)` in order, `first` the
  // index of its first file. Starting a file's read costs the page about a
  // millisecond: one message's reads are started per task, so no task is long.
  // Resolves false, handing nothing more, once `wanted()` is false.
  async function handOverFiles(files, hand, wanted) {
    const reading = [];
    let next = 0;
    for (let first = 0; first < files.length; first += FILES_PER_MESSAGE) {
      for (; reading.length < MESSAGES_READ_AHEAD && next < files.length; next += FILES_PER_MESSAGE) {
        reading.push(readFiles(files.slice(next, next + FILES_PER_MESSAGE)));
        await nextTask();
        if (!wanted()) return false;
      }
      const read = await reading.shift();
      if (!wanted()) return false;
      hand(read, first);
    }
    return true;
  }

  // What the page says of the files handed over that it couldn't read (each
  // one's `unread`), after "No pack was made: " or the like.
  function unreadSentence(unread) {
    const megabytes = (size) => (size / 1048576).toFixed(1) + ' MB';
    const sentences = unread.filter((file) => file.why !== 'changed').map((file) => (file.why === 'too large'
      ? file.shown + ' is too large to read: 2 GiB or more.'
      : file.shown + ' is too large for the browser to read (' + megabytes(file.size) + '); the command line reads it.'));
    if (unread.some((file) => file.why === 'changed')) {
      sentences.push('a file named below changed or went after it was chosen; choose it again.');
    }
    return sentences.join(' ');
  }

  // Points a link or frame at `blob` instead of what `oldUrl` held, which is let go.
  function replaceUrl(oldUrl, blob) {
    if (oldUrl) URL.revokeObjectURL(oldUrl);
    return URL.createObjectURL(blob);
  }

  // Offers `blob` as a download named `name` through `link`, in place of what
  // the link offered before.
  function offerDownload(link, blob, name) {
    link.href = replaceUrl(link.href.startsWith('blob:') ? link.href : null, blob);
    link.download = name;
    link.textContent = 'Download ' + name;
    link.hidden = false;
    link.click();
  }

  // A line a program printed, marked with its stream ('out' or 'err'), at the end of `messages`.
  function appendLine(messages, stream, text) {
    const line = document.createElement('span');
    line.className = stream;
    line.textContent = text;
    messages.append(line, '\n');
  }

  // The source of a worker: the page's scripts of these ids, one after another.
  function workerUrl(ids) {
    const source = ids.map((id) => element(id).textContent).join('\n');
    return URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }

  // What a thrown error or a worker's error says, for the page's words.
  function whatFailed(error) {
    return error && error.message ? error.message : String(error);
  }

  // The workers of one action, started with `startWorker(url, handlers)`: each
  // worker's messages go to the handler of their kind (Messages.reader) while
  // the action goes on. `end()` ends every worker of it at once (it is done,
  // cancelled or replaced), after which nothing of theirs reaches the page, and
  // then calls `ended()`. A worker's error, or a handler that throws, ends it
  // too and goes to `stopped(why)`, after `ended()`: so does a failure of the
  // action's own, given to `stop(why)`.
  function workerRun({ ended, stopped }) {
    const workers = [];
    let going = true;
    const end = () => {
      if (!going) return;
      going = false;
      for (const worker of workers) worker.terminate();
      ended();
    };
    const stop = (why) => {
      end();
      stopped(why);
    };
    // Tests hold a worker's end by wrapping the `onmessage` it is given.
    const startWorker = (url, handlers) => {
      const read = Messages.reader(handlers);
      const worker = new Worker(url);
      workers.push(worker);
      worker.onmessage = ({ data }) => {
        if (!going) return;
        try {
          read(data);
        } catch (error) {
          stop(whatFailed(error));
        }
      };
      worker.onerror = (event) => {
        if (going) stop(event.message);
      };
      return worker;
    };
    return { startWorker, end, stop, going: () => going };
  }

  // An action a person starts (a click, a choice, a drop): whatever it throws,
  // now or once it has awaited, goes to `failed(why)`, which says in the
  // page's words what failed and makes the page ready again.
  function guarded(action, failed) {
    return async (...args) => {
      try {
        await action(...args);
      } catch (error) {
        failed(whatFailed(error));
      }
    };
  }

  // The first name of a path in a run's folder: a file's own, or the folder it is in.
  function topName(path) {
    return path.split('/')[0];
  }

  // Where a file goes in a run's folder, so that it takes no name of what is
  // there already (`taken`, the paths placed so far, a folder's as its files'):
  // `wanted` itself where it is free. Otherwise a file handed over goes into a
  // folder named for what it is (`aside`: 'old', 'pack', 'other'), so that
  // messages name it by its own name, and one the run makes is numbered
  // instead ('out-2', 'report-2.html'). A folder `aside` that is taken too is
  // numbered the same way.
  function placedName(wanted, taken, aside = null) {
    const tops = new Set(taken.map(topName));
    const free = (name) => {
      let numbered = name;
      for (let n = 2; tops.has(numbered); ++n) numbered = name.replace(/(\.[^.]*)?$/, '-' + n + '$1');
      return numbered;
    };
    if (!tops.has(wanted)) return wanted;
    return aside ? free(aside) + '/' + wanted : free(wanted);
  }

  // A drop that misses the places that take one would have the browser open
  // what was dropped in place of the page, ending any run under way.
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => event.preventDefault());

  // Makes `target` take drops: `dropped(item)` gets the one thing dropped, as
  // {listFolder} for a folder (a function that walks it as it is now, again at
  // each call: see walkDropped), {file} for a file, or null for anything else.
  // Chromium lists a dropped folder only through its handle where the page was
  // opened from a file (its entries fail to read there), so the handle is
  // asked for first; it must be asked for before the drop's event ends.
  function takeDrops(target, dropped) {
    target.addEventListener('dragover', (event) => {
      event.preventDefault();
      target.classList.add('over');
    });
    target.addEventListener('dragleave', () => target.classList.remove('over'));
    target.addEventListener('drop', async (event) => {
      event.preventDefault();
      target.classList.remove('over');
      const item = event.dataTransfer.items[0];
      if (event.dataTransfer.items.length !== 1 || item.kind !== 'file') {
        dropped(null);
        return;
      }
      const file = event.dataTransfer.files[0];
      const handle = item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
      const entry = item.webkitGetAsEntry();
      const opened = handle ? await handle.catch(() => null) : null;
      if (opened ? opened.kind === 'directory' : entry && entry.isDirectory) {
        dropped({
          listFolder: opened ? () => walkDropped(opened.name, opened, handleChildren) : () => walkDropped(entry.name, entry, entryChildren),
        });
      } else {
        dropped(file ? { file } : null);
      }
    });
  }

  return {
    SOUND_FOLDERS, tonebinModule, walkChosen, soundFolderAlone, takeDrops, readFiles, movableBytes, nextTask, handOverFiles,
    unreadSentence, replaceUrl, offerDownload, appendLine, element, workerUrl, workerRun, guarded, placedName,
  };
})();
