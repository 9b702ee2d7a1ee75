// What both of the page's workers share: the lines a program prints, and
// the files the page hands over.
'use strict';

// A failure inside a run's promise reaches the page as an uncaught error
// does (the worker's error event), so the page always learns the run ended.
self.addEventListener('unhandledrejection', (event) => {
  throw event.reason;
});

const WorkerCommon = (() => {
  // Takes an output stream's bytes one at a time (null: flush) and hands on
  // each whole line, decoded from UTF-8 as a terminal would show it, unless
  // the run's lines are not to be shown.
  function lineWriter(stream, silenced = () => false) {
    const decoder = new TextDecoder();
    let bytes = [];
    const flush = () => {
      if (bytes.length === 0) return;
      if (!silenced()) self.postMessage(Messages.line({ stream, text: decoder.decode(new Uint8Array(bytes)) }));
      bytes = [];
    };
    return (code) => {
      if (code === null || code === 10) flush();
      else bytes.push(code);
    };
  }

  // A line of the worker's own on standard error, where a program stopped.
  function errorLine(text) {
    self.postMessage(Messages.line({ stream: 'err', text }));
  }

  function parentOf(path) {
    return path.slice(0, path.lastIndexOf('/')) || '/';
  }

  // Names each handed-over file the page couldn't read ({name, bytes: null,
  // unread}), as a run names a file it can't open; returns their `unread`.
  function reportUnreadable(files) {
    const unreadable = files.filter((file) => file.bytes === null);
    for (const file of unreadable) errorLine("can't read " + file.unread.shown);
    return unreadable.map((file) => file.unread);
  }

  // Puts the handed-over files and empty folders into a module's file system
  // below `folder`. The file system takes the bytes as they are, without a
  // copy: a program that only reads them may share them with the next. Each
  // folder is made once: making one that is there costs an exception for
  // each folder of its path, most of the time of placing a game's sounds.
  function placeFiles(FS, folder, files, emptyFolders) {
    const made = new Set();
    const makeFolder = (path) => {
      if (made.has(path)) return;
      FS.mkdirTree(path);
      made.add(path);
    };
    for (const empty of emptyFolders) makeFolder(folder + '/' + empty);
    for (const file of files) {
      const path = folder + '/' + file.name;
      makeFolder(parentOf(path));
      FS.writeFile(path, file.bytes, { canOwn: true });
    }
  }

  return { lineWriter, errorLine, parentOf, reportUnreadable, placeFiles };
})();
