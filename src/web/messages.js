// The messages between the page and its workers, and from a helper to the
// worker that packs: each kind once, with its fields, one shape per kind.
// Every message is made by its function here and read through `reader`, so
// neither side can send or await a kind the other doesn't know.
'use strict';
const Messages = (() => {
  const fields = {
    // Page to either worker: files read for the run, each {name, bytes};
    // bytes null, and `unread` saying why (whyUnread), where the page couldn't read one.
    files: (files) => ({ files }),
    // Page to the worker that packs: run tonebin with `args` in `folder`,
    // where the files and `emptyFolders` are placed, the pack written at
    // `output`; `helpers` the ports each helper hands its share over on.
    pack: ({ args, folder, emptyFolders, output, helpers }) => ({ args, folder, emptyFolders, output, helpers }),
    // Page to a helper: the same run over its share, only for its codings,
    // handed to the worker that packs on `packer`.
    code: ({ args, folder, emptyFolders, output, packer }) => ({ args, folder, emptyFolders, output, packer }),
    // Helper to the worker that packs: its files, untouched, and the codings
    // it made, each {input: [buffer of each piece], result: buffer}.
    coded: ({ files, results }) => ({ files, results }),
    // Page to the pack side's worker: run each command ([arg, ...]) in turn
    // in `folder`, keeping what the last left at `keep` ({file}, {zip} or null).
    commands: ({ commands, folder, emptyFolders, keep }) => ({ commands, folder, emptyFolders, keep }),
    // Either worker to the page: a whole line a program printed on `stream` ('out' or 'err').
    line: ({ stream, text }) => ({ stream, text }),
    // Packing worker to the page: files done of those walked.
    progress: ({ done, total }) => ({ done, total }),
    // Pack side's worker to the page: a command starts (its lines follow), or ended with `status`.
    command: (args) => ({ args }),
    ended: (status) => ({ status }),
    // Either worker to the page, last: each command's exit status (tonebin's
    // one), the file made (the pack, the report page or the zip; null for
    // none), the last command's account (null where it gave none), the files
    // that couldn't be read (`unread` of each: then nothing ran), why the
    // program stopped where it threw (null otherwise), and how many codings
    // the run took from helpers.
    done: ({ statuses, result = null, account = null, unreadable = [], stopped = null, taken = 0 }) =>
      ({ statuses, result, account, unreadable, stopped, taken }),
  };

  const made = {};
  for (const [kind, shape] of Object.entries(fields)) made[kind] = (...given) => ({ kind, ...shape(...given) });

  // A reader of messages that gives each to the handler of its kind
  // (`handlers`: {kind: (message) => ...}). A handler for a kind not declared
  // here throws at once; a message no handler takes throws as it comes.
  function reader(handlers) {
    for (const kind of Object.keys(handlers)) {
      if (!(kind in fields)) throw new Error('no message of kind ' + kind);
    }
    return (message) => {
      const handler = handlers[message.kind];
      if (!handler) throw new Error('a message of kind ' + message.kind + ' came where none was awaited');
      return handler(message);
    };
  }

  return { ...made, reader };
})();
