// What both of the page's workers share: the lines a program prints, and
// the folders of the files handed over.
'use strict';

// Takes an output stream's bytes one at a time (null: flush) and hands on
// each whole line, decoded from UTF-8 as a terminal would show it, unless
// the run's lines are not to be shown.
function lineWriter(stream, silenced = () => false) {
  const decoder = new TextDecoder();
  let bytes = [];
  const flush = () => {
    if (bytes.length === 0) return;
    if (!silenced()) self.postMessage({ kind: 'line', stream, text: decoder.decode(new Uint8Array(bytes)) });
    bytes = [];
  };
  return (code) => {
    if (code === null || code === 10) flush();
    else bytes.push(code);
  };
}

function parentOf(path) {
  return path.slice(0, path.lastIndexOf('/')) || '/';
}
