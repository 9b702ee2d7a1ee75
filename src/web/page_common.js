// What the page's two sides share: reading files for a worker, taking a
// dropped folder or pack, and the links that offer what a run made.
'use strict';

// Files read and handed to a worker per message. The page reads them and
// hands over their bytes, which moves them at no cost: handing over the
// files themselves costs the page a millisecond or more each.
const FILES_PER_MESSAGE = 50;
const MESSAGES_READ_AHEAD = 4;

// The bytes of each file ({name, data}), as {name, bytes}: bytes null where
// the browser can't read it (it has changed since it was chosen, or is gone).
function readFiles(files) {
  return Promise.all(files.map(({ name, data }) => data.arrayBuffer().then((bytes) => ({ name, bytes }), () => ({ name, bytes: null }))));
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

// What the page says when a file it was given can't be read any more.
const UNREADABLE = 'a file named below changed or went after it was chosen; choose it again.';

// Points a link or frame at `blob` instead of what `oldUrl` held, which is let go.
function replaceUrl(oldUrl, blob) {
  if (oldUrl) URL.revokeObjectURL(oldUrl);
  return URL.createObjectURL(blob);
}

// Every file below a dropped folder's handle: {path, file}, the path from the
// folder's own name, and each folder that holds nothing as {path, file: null}.
async function filesBelowHandle(folder, path) {
  const below = [];
  for await (const child of folder.values()) below.push(child);
  if (below.length === 0) return [{ path, file: null }];
  const found = await Promise.all(below.map(async (child) =>
    child.kind === 'directory' ? filesBelowHandle(child, path + '/' + child.name) : [{ path: path + '/' + child.name, file: await child.getFile() }]));
  return found.flat();
}

// The same from a dropped folder's entry, where the browser gives no handle.
async function filesBelowEntry(entry) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    return [{ path: entry.fullPath.replace(/^\//, ''), file }];
  }
  const reader = entry.createReader();
  const found = [];
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) found.push(...(await filesBelowEntry(child)));
  }
  return found.length > 0 ? found : [{ path: entry.fullPath.replace(/^\//, ''), file: null }];
}

// A drop that misses the places that take one would have the browser open
// what was dropped in place of the page, ending any run under way.
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => event.preventDefault());

// Makes `target` take drops: `dropped(item)` gets the one thing dropped, as
// {listFolder} for a folder (a function that lists its files as they are
// now, again at each call), {file} for a file, or null for anything else.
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
      dropped({ listFolder: opened ? () => filesBelowHandle(opened, opened.name) : () => filesBelowEntry(entry) });
    } else {
      dropped(file ? { file } : null);
    }
  });
}
