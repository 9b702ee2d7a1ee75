// The page's own words for what a run did, made from the account the module
// gives (the facts: counts, reasons, formats, how it ended), never from the
// lines it printed, which the page shows as they are below its words.
'use strict';

const Words = (() => {
  const KB = 1024;
  const MB = 1048576;

  // The option the words advise for files in other formats, as the page labels it.
  const CONVERT_OPTION = '"Convert other formats"';

  // "1 sound", "2 sounds".
  function countOf(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  // A file's size as a person reads it: "8 KB" below a tenth of a megabyte, "0.1 MB" from there.
  function sizeWords(bytes) {
    return bytes < 100 * KB ? Math.max(1, Math.round(bytes / KB)) + ' KB' : (bytes / MB).toFixed(1) + ' MB';
  }

  // What a skipped file's header says: "48 kHz, 24-bit", "96 kHz, 32-bit float, 6 channels".
  function formatWords(format) {
    const encodings = { pcm: format.bits + '-bit', float: format.bits + '-bit float', alaw: 'A-law', mulaw: 'mu-law', other: 'compressed' };
    const words = [Number((format.rate / 1000).toFixed(3)) + ' kHz', encodings[format.encoding]];
    if (format.channels > 2) words.push(format.channels + ' channels');
    return words.join(', ');
  }

  // The skipped files in groups by what would take them, each group in words
  // with its subject: "2 need …", or for the only file skipped, "it needs …".
  function skippedGroups(skipped) {
    const groups = [
      { files: skipped.filter((file) => file.convert_takes), one: 'needs ' + CONVERT_OPTION, many: 'need ' + CONVERT_OPTION, formats: true },
      { files: skipped.filter((file) => !file.convert_takes && file.reason === 'not_wav'), one: 'is not a WAV file', many: 'are not WAV files' },
      { files: skipped.filter((file) => !file.convert_takes && file.reason === 'encoding' && !(file.format && file.data_found)),
        one: 'is cut short or holds no sound', many: 'are cut short or hold no sound' },
      { files: skipped.filter((file) => !file.convert_takes && file.reason === 'encoding' && file.format && file.data_found),
        one: 'holds its sound in a form no option reads', many: 'hold their sound in a form no option reads', formats: true },
      { files: skipped.filter((file) => !file.convert_takes && file.reason === 'rate'),
        one: 'has a rate no option reads', many: 'have a rate no option reads', formats: true },
    ];
    return groups.filter((group) => group.files.length > 0).map((group) => {
      const count = group.files.length;
      const subject = skipped.length === 1 ? 'it' : String(count);
      const formats = [...new Set(group.files.filter((file) => file.format).map((file) => formatWords(file.format)))];
      const shown = group.formats && formats.length > 0 ? ' (' + formats.join('; ') + ')' : '';
      return subject + ' ' + (count === 1 ? group.one : group.many) + shown;
    });
  }

  // "3 files were skipped: 2 need …, 1 is not a WAV file."
  function skippedWords(skipped) {
    if (skipped.length === 0) return '';
    return countOf(skipped.length, 'file was', 'files were') + ' skipped: ' + skippedGroups(skipped).join(', ') + '.';
  }

  // What a packed run's warnings and --reuse story come to, sentence by sentence.
  function packedNotes(account, reused) {
    const notes = [];
    if (account.silent > 0) {
      notes.push(account.silent === 1 ? '1 sound holds no samples: the game plays nothing for it.'
        : account.silent + ' sounds hold no samples: the game plays nothing for them.');
    }
    if (account.case_twin_names > 0) {
      notes.push(account.case_twin_names === 1 ? '1 name is given by several files that differ only in case: the game loads only one of them.'
        : account.case_twin_names + ' names are each given by several files that differ only in case: the game loads only one of each.');
    }
    if (reused) {
      notes.push(countOf(account.reused, 'sound', 'sounds') + ' kept ' + (account.reused === 1 ? 'its' : 'their') + ' codes from ' + reused + '.');
      if (account.lost > 0) notes.push(countOf(account.lost, 'entry', 'entries') + ' of ' + reused + ' ' + (account.lost === 1 ? 'is' : 'are') + ' not in the new pack.');
    }
    return notes;
  }

  // Why a run made no pack, from how it ended and what about.
  function failureWords(account, reused) {
    const subject = account.subject;
    switch (account.end) {
      case 'files_skipped':
        return '"Stop if any file is skipped" is ticked, and ' + skippedWords(account.skipped);
      case 'no_folder': {
        const at = subject.lastIndexOf('/');
        return subject.slice(0, at) + ' has no ' + subject.slice(at + 1) + ' folder: a pack needs both SOUND and VOICE (an empty one will do).';
      }
      case 'unreadable': return subject + " couldn't be read.";
      case 'too_large': return subject + ' is too large to be a sound (2 GiB or more).';
      case 'out_of_memory': return 'the page ran out of memory' + (subject ? ' reading ' + subject : '') + '.';
      case 'name_too_long': return 'the name ' + subject + ' is longer than a pack holds: give the file a shorter name.';
      case 'pack_too_big': return 'with ' + subject + ' the pack would be larger than a pack can be.';
      case 'unwritable': return "the pack couldn't be written.";
      case 'old_pack_refused': return 'the old pack ' + (reused || subject) + " can't be used (what the command line printed says why).";
      default: return 'the run ended without saying why.';
    }
  }

  // "the page stopped (why)", where an action of the page ended before its run
  // could say what it did; `why` may be missing.
  function stoppedWords(why) {
    return 'the page stopped' + (why ? ' (' + why + ')' : '');
  }

  // The line the page adds under a program's lines where it stopped the run.
  function stoppedLine(why) {
    return 'the page stopped: ' + why;
  }

  // The words for a packing run's end: {text, empty}, `empty` for a pack
  // written with no sound in it, which is offered only when asked for.
  // `account` is null where the run stopped before it could give one
  // (`stopped` says why); `reused` names the old pack, if one was chosen.
  function packWords(account, { reused, stopped }) {
    if (!account) return { text: 'No pack was made: ' + stoppedWords(stopped) + '.', empty: false };
    if (account.end !== 'packed') return { text: 'No pack was made: ' + failureWords(account, reused), empty: false };
    if (account.sounds === 0) {
      const skipped = account.skipped;
      const why = skipped.length === 0 ? 'SOUND and VOICE hold no WAV file.'
        : (skipped.length === 1 ? 'the one file there was skipped: ' : 'all ' + skipped.length + ' files were skipped: ') + skippedGroups(skipped).join(', ') + '.';
      const advice = skipped.some((file) => file.convert_takes) ? ' Tick ' + CONVERT_OPTION + ' and pack again.' : '';
      return { text: 'No sound was packed: ' + why + ' The pack would be empty, so it is not downloaded.' + advice, empty: true };
    }
    const packed = 'Packed ' + countOf(account.sounds, 'sound', 'sounds') + ' into SOUND.PAK (' + sizeWords(account.pack_bytes) + ').';
    return { text: [packed, skippedWords(account.skipped), ...packedNotes(account, reused)].filter(Boolean).join(' '), empty: false };
  }

  // The words for an extract of what is intact: {text, leftOut}, `leftOut` a
  // line for each entry left out, with why. `account` is null where tonepak
  // took nothing from the file (its messages say why).
  function salvageWords(account, packName, zipName) {
    if (!account) return { text: 'No zip was made: tonepak found nothing it could take out of ' + packName + '.', leftOut: [] };
    const leftOut = account.left_out.map((entry) => entry.name + ': ' + entry.reason);
    if (account.records_cut > 0) {
      leftOut.push(countOf(account.records_cut, 'entry', 'entries') + " that can't be named: the table runs past the end of the pack");
    }
    const left = account.left_out.length + account.records_cut;
    const told = left === 0 ? '' : ' ' + countOf(left, 'entry was', 'entries were') + ' left out:';
    const text = account.extracted === 0 ? 'No zip was made: no sound of ' + packName + ' is intact.' + told
      : 'Extracted the ' + countOf(account.extracted, 'intact sound', 'intact sounds') + ' of ' + packName + ': ' + zipName + ' is downloading.' + told;
    return { text, leftOut };
  }

  return { packWords, salvageWords, stoppedWords, stoppedLine };
})();
