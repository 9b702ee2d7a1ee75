'use strict';
// The report page: decodes every embedded sound as the game does, checks it
// against the checksum tonepak wrote beside it, and shows and plays it.
(function () {
  // ---- Status: the box at the top holds the page's verdict, or its error.

  const statusBox = document.getElementById('status');

  // good is true, false, or null for a verdict that is neither.
  function setStatus(text, good) {
    statusBox.textContent = text;
    statusBox.className = good === null ? '' : good ? 'good' : 'bad';
  }

  window.addEventListener('error', function (event) {
    setStatus('script error: ' + event.message + (event.lineno ? ' (line ' + event.lineno + ')' : ''), false);
  });

  // ---- Decoder: IMA ADPCM blocks, exactly as tonepak and the game decode them.

  const RATE = 22050;
  const STEP_TABLE = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385,
    24623, 27086, 29794, 32767];
  const MAX_STEP_INDEX = STEP_TABLE.length - 1;
  // Step-index change by a code's three magnitude bits.
  const INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 8];
  const MIN_SAMPLE = -32768;
  const MAX_SAMPLE = 32767;

  // A block codes 1 + up to 1024 samples. Its header holds the first sample
  // as little-endian int16 at byte 0, the step index in force at byte 2 and a
  // reserved zero byte at 3; the codes follow from byte 4, two to a byte, the
  // earlier in the low nibble. The predictor restarts from the stored sample
  // in each block, the step index from the header.
  const BLOCK_SAMPLES = 1025;
  const HEADER_FIRST_SAMPLE_AT = 0;
  const HEADER_STEP_INDEX_AT = 2;
  const HEADER_BYTES = 4;

  // The blocks of a sound of n samples: the index of each one's first sample,
  // the codes after it and the offset of its header; then the bytes of all.
  function imaBlocks(n) {
    const blocks = [];
    let first = 0;
    let offset = 0;
    while (first < n) {
      const codes = Math.min(n - first - 1, BLOCK_SAMPLES - 1);
      blocks.push({ first: first, codes: codes, offset: offset });
      first += 1 + codes;
      offset += HEADER_BYTES + ((codes + 1) >> 1);
    }
    return { blocks: blocks, size: offset };
  }

  function readBlockHeader(bytes, offset) {
    const low = bytes[offset + HEADER_FIRST_SAMPLE_AT];
    const high = bytes[offset + HEADER_FIRST_SAMPLE_AT + 1];
    return { firstSample: ((low | (high << 8)) << 16) >> 16, stepIndex: bytes[offset + HEADER_STEP_INDEX_AT] };
  }

  // Code i of the codes that start at byte codesAt.
  function codeAt(bytes, codesAt, i) {
    return (bytes[codesAt + (i >> 1)] >> (4 * (i & 1))) & 15;
  }

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  // The predictor's move by a code: step >> 3, plus step, step >> 1 and
  // step >> 2 for the magnitude bits 4, 2 and 1, as the coder adds them.
  function predictorDelta(stepIndex, code) {
    const step = STEP_TABLE[stepIndex];
    let delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    return code & 8 ? -delta : delta;
  }

  // One block's samples into out; false, writing nothing, for a step index
  // past the table, which tonepak refuses too.
  function decodeBlock(bytes, block, out) {
    const header = readBlockHeader(bytes, block.offset);
    if (header.stepIndex > MAX_STEP_INDEX) return false;
    let predictor = header.firstSample;
    let stepIndex = header.stepIndex;
    out[block.first] = predictor;
    const codesAt = block.offset + HEADER_BYTES;
    const codes = block.codes;
    const samplesAt = block.first + 1;
    for (let i = 0; i < codes; i++) {
      const code = codeAt(bytes, codesAt, i);
      predictor = clamp(predictor + predictorDelta(stepIndex, code), MIN_SAMPLE, MAX_SAMPLE);
      stepIndex = clamp(stepIndex + INDEX_TABLE[code & 7], 0, MAX_STEP_INDEX);
      out[samplesAt + i] = predictor;
    }
    return true;
  }

  // n samples from their coded bytes: { samples }, or { problem } for data
  // that tonepak's decoder would refuse.
  function decodeIma(bytes, n) {
    const layout = imaBlocks(n);
    if (bytes.length !== layout.size) return { problem: bytes.length + ' bytes where ' + n + ' samples take ' + layout.size };
    const samples = new Int16Array(n);
    for (const block of layout.blocks) {
      if (!decodeBlock(bytes, block, samples)) {
        return { problem: 'block ' + block.first / BLOCK_SAMPLES + ' has step index ' + readBlockHeader(bytes, block.offset).stepIndex };
      }
    }
    return { samples: samples };
  }

  // FNV-1a 32 of the samples as 16-bit little-endian bytes, as tonepak computes it.
  function fnv1a32(samples) {
    let hash = 0x811c9dc5;
    for (let i = 0; i < samples.length; i++) {
      const bits = samples[i] & 0xffff;
      hash = Math.imul(hash ^ (bits & 0xff), 16777619);
      hash = Math.imul(hash ^ (bits >> 8), 16777619);
    }
    return hash >>> 0;
  }

  // Every embedded sound, decoded here and held against tonepak's checksum.
  function verifyAll(data) {
    const verdict = { checked: 0, mismatched: 0 };
    for (const pack of data.packs) {
      for (const entry of pack.entries) {
        if (entry.coded === null) continue;
        const decoded = decodeIma(bytesOf(entry.coded), entry.samples);
        entry.decoded = decoded.samples || null;
        entry.problem = decoded.problem || null;
        entry.mismatch = !decoded.samples || fnv1a32(decoded.samples) !== entry.fnv;
        verdict.checked++;
        if (entry.mismatch) verdict.mismatched++;
      }
    }
    return verdict;
  }

  // ---- Data: the JSON document tonepak put into the page.

  function bytesOf(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function samplesOf(text) {
    const bytes = bytesOf(text);
    const samples = new Int16Array(bytes.length >> 1);
    for (let i = 0; i < samples.length; i++) samples[i] = ((bytes[2 * i] | (bytes[2 * i + 1] << 8)) << 16) >> 16;
    return samples;
  }

  // JSON has no infinities: tonepak writes them as "inf" and "-inf".
  function num(value) {
    if (value === 'inf') return Infinity;
    if (value === '-inf') return -Infinity;
    return value;
  }

  function fixed(value, digits) {
    if (value === null || value === undefined) return '';
    if (value === Infinity) return 'inf';
    if (value === -Infinity) return '-inf';
    return value.toFixed(digits);
  }

  function readData() {
    const dataElement = document.getElementById('report-data');
    const data = JSON.parse(dataElement.textContent);
    // Parsed once; the text would only hold memory.
    dataElement.remove();
    for (const pack of data.packs) {
      for (const entry of pack.entries) {
        for (const key of ['seconds', 'peak_dbfs', 'rms_dbfs', 'snr_db']) entry[key] = num(entry[key]);
      }
    }
    return data;
  }

  // One row per line: an entry, or in two packs a name on either side or both.
  function rowsOf(data, twoPacks) {
    const rows = [];
    if (twoPacks) {
      const [oldPack, newPack] = data.packs;
      for (const pair of data.pairs) {
        rows.push({ name: oldPack.entries[pair.old].name, a: oldPack.entries[pair.old], b: newPack.entries[pair.new],
          ratio: num(pair.duration_ratio), level: num(pair.level_difference_db), flag: pair.flagged ? 'flagged' : '' });
      }
      for (const i of data.only_old) rows.push({ name: oldPack.entries[i].name, a: oldPack.entries[i], b: null, flag: 'only in old' });
      for (const i of data.only_new) rows.push({ name: newPack.entries[i].name, a: null, b: newPack.entries[i], flag: 'only in new' });
    } else {
      for (const entry of data.packs[0].entries) rows.push({ name: entry.name, a: entry, b: null });
    }
    for (const row of rows) row.mismatch = Boolean((row.a && row.a.mismatch) || (row.b && row.b.mismatch));
    return rows;
  }

  // ---- Summary and table.

  function columnsOf(data, twoPacks) {
    const field = (side, key) => (row) => (row[side] ? row[side][key] : null);
    if (twoPacks) {
      return [
        { title: 'name', value: (row) => row.name, text: true },
        { title: 'old s', value: field('a', 'seconds'), digits: 3 },
        { title: 'new s', value: field('b', 'seconds'), digits: 3 },
        { title: 'duration new/old', value: (row) => row.ratio, digits: 3,
          bad: (row) => Math.abs(row.ratio - 1) > data.thresholds.duration_ratio },
        { title: 'level dB new-old', value: (row) => row.level, digits: 2,
          bad: (row) => Math.abs(row.level) > data.thresholds.level_db },
        { title: 'old peak dBFS', value: field('a', 'peak_dbfs'), digits: 2 },
        { title: 'new peak dBFS', value: field('b', 'peak_dbfs'), digits: 2 },
        { title: 'flag', value: (row) => row.flag, text: true, bad: (row) => row.flag !== '' },
      ];
    }
    return [
      { title: 'name', value: (row) => row.name, text: true },
      { title: 'seconds', value: field('a', 'seconds'), digits: 3 },
      { title: 'SNR dB', value: field('a', 'snr_db'), digits: 2 },
      { title: 'peak dBFS', value: field('a', 'peak_dbfs'), digits: 2 },
      { title: 'clipped', value: field('a', 'clipped'), digits: 0, bad: (row) => row.a.clipped > 0 },
      { title: 'source', value: field('a', 'source'), text: true },
    ];
  }

  // "1 entry", "2 entries": the count and the noun that goes with it.
  function countOf(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  function packLine(pack) {
    return pack.path + ': ' + countOf(pack.entries.length, 'entry', 'entries') + ', ' + pack.bytes + ' bytes';
  }

  function twoPackItems(data, rows) {
    const [oldPack, newPack] = data.packs;
    return [
      ['old pack', packLine(oldPack)],
      ['new pack', packLine(newPack)],
      ['lines in both', String(data.pairs.length)],
      ['only in old', String(data.only_old.length)],
      ['only in new', String(data.only_new.length)],
      ['flagged', rows.filter((row) => row.flag === 'flagged').length + ' where the duration differs by more than ' +
        Math.round(data.thresholds.duration_ratio * 100) + ' % or the RMS level by more than ' + data.thresholds.level_db + ' dB'],
    ];
  }

  function sourceItems(data) {
    const pack = data.packs[0];
    const seconds = pack.entries.reduce((sum, e) => sum + e.seconds, 0);
    const measured = pack.entries.filter((e) => e.snr_db !== null).sort((x, y) => x.snr_db - y.snr_db);
    return [
      ['pack', packLine(pack)],
      ['sources', data.usa === null ? 'none: the pack alone' : data.usa],
      ['total duration', seconds.toFixed(1) + ' s'],
      ['median SNR', measured.length ? fixed(measured[(measured.length - 1) >> 1].snr_db, 2) + ' dB over ' +
        countOf(measured.length, 'sound', 'sounds') : 'no sound measured'],
      ['worst', measured.slice(0, 5).map((e) => e.name + ' ' + fixed(e.snr_db, 1) + ' dB').join(', ')],
      ['clipping', countOf(pack.entries.filter((e) => e.clipped > 0).length, 'entry', 'entries') + ' with samples at full scale'],
      ['silent', countOf(pack.entries.filter((e) => e.peak_dbfs === -Infinity).length, 'entry', 'entries')],
    ];
  }

  function showSummary(data, twoPacks, rows) {
    const items = twoPacks ? twoPackItems(data, rows) : sourceItems(data);
    const withAudio = data.packs.reduce((sum, pack) => sum + pack.entries.filter((e) => e.coded !== null).length, 0);
    const entryCount = data.packs.reduce((sum, pack) => sum + pack.entries.length, 0);
    if (withAudio < entryCount) items.push(['audio', 'embedded for ' + withAudio + ' of ' + countOf(entryCount, 'entry', 'entries') + ', the worst first']);
    const list = document.createElement('dl');
    for (const [term, text] of items) {
      const dt = document.createElement('dt');
      dt.textContent = term;
      const dd = document.createElement('dd');
      dd.textContent = text;
      list.append(dt, dd);
    }
    document.getElementById('summary').append(list);
    document.getElementById('title').textContent = twoPacks ? 'tonepak report: two voice sets' : 'tonepak report';
  }

  // The table: sortable by each column, filtered by name and source.
  const table = { element: document.getElementById('entries'), filter: document.getElementById('filter'),
    rows: [], columns: [], headRow: null, sortColumn: -1, sortDown: false, selectedRow: null };

  function makeTableHead() {
    table.headRow = document.createElement('tr');
    table.columns.forEach((column, i) => {
      const th = document.createElement('th');
      th.textContent = column.title;
      if (column.text) th.classList.add('text');
      th.addEventListener('click', () => {
        table.sortDown = table.sortColumn === i ? !table.sortDown : false;
        table.sortColumn = i;
        renderRows();
      });
      table.headRow.append(th);
    });
    table.element.tHead.append(table.headRow);
    table.filter.addEventListener('input', renderRows);
  }

  function compareValues(x, y) {
    if (x === null || x === '') return y === null || y === '' ? 0 : 1;
    if (y === null || y === '') return -1;
    if (typeof x === 'string') return x < y ? -1 : x > y ? 1 : 0;
    return x === y ? 0 : x < y ? -1 : 1;
  }

  function rowElement(row) {
    const tr = document.createElement('tr');
    if (row.mismatch) tr.className = 'mismatch';
    if (row === table.selectedRow) tr.classList.add('selected');
    for (const column of table.columns) {
      const td = document.createElement('td');
      const value = column.value(row);
      td.textContent = column.text ? value || '' : fixed(value, column.digits);
      if (column.text) td.classList.add('text');
      if (column.bad && column.bad(row)) td.classList.add('bad');
      tr.append(td);
    }
    tr.addEventListener('click', () => select(row));
    return tr;
  }

  function renderRows() {
    const needle = table.filter.value.toLowerCase();
    let shown = table.rows.filter((row) => (row.name + ' ' + ((row.a && row.a.source) || '')).toLowerCase().includes(needle));
    if (table.sortColumn >= 0) {
      const value = table.columns[table.sortColumn].value;
      shown = shown.slice().sort((x, y) => compareValues(value(x), value(y)) * (table.sortDown ? -1 : 1));
    }
    Array.from(table.headRow.children).forEach((th, i) => {
      th.classList.toggle('sorted', i === table.sortColumn);
      th.classList.toggle('down', i === table.sortColumn && table.sortDown);
    });
    const body = document.createElement('tbody');
    for (const row of shown) body.append(rowElement(row));
    table.element.replaceChild(body, table.element.tBodies[0]);
  }

  // ---- The open entry: its two sides, drawn and played.

  const wave = document.getElementById('wave');
  const playA = document.getElementById('play-a');
  const playB = document.getElementById('play-b');
  // The sides shown (each { label, samples, color } or null) and the samples in view.
  const view = { twoPacks: false, sideA: null, sideB: null, start: 0, end: 0, image: null };

  function sourceOf(entry) {
    if (!entry.source_pcm) return null;
    if (!entry.sourceSamples) entry.sourceSamples = samplesOf(entry.source_pcm);
    return entry.sourceSamples;
  }

  function showSides(row) {
    if (view.twoPacks) {
      view.sideA = row.a && row.a.decoded ? { label: 'old', samples: row.a.decoded, color: '#4aa3ff' } : null;
      view.sideB = row.b && row.b.decoded ? { label: 'new', samples: row.b.decoded, color: '#ffa040' } : null;
    } else {
      view.sideA = row.a.decoded ? { label: 'as the game plays it', samples: row.a.decoded, color: '#ffa040' } : null;
      const source = sourceOf(row.a);
      view.sideB = source ? { label: 'source', samples: source, color: '#4aa3ff' } : null;
    }
    for (const [button, side, label] of [[playA, view.sideA, view.twoPacks ? 'old' : 'as the game plays it'],
      [playB, view.sideB, view.twoPacks ? 'new' : 'source']]) {
      button.textContent = label;
      button.disabled = !side || side.samples.length === 0;
    }
    const legend = [view.sideB, view.sideA].filter(Boolean).map((side) => '<span><i style="background:' + side.color + '"></i>' + side.label + '</span>');
    if (!view.twoPacks && view.sideA && view.sideB) legend.push('<span><i style="background:#ff3030"></i>error</span>');
    if (!view.sideA && !view.sideB) legend.push('<span>no audio in this page for this entry</span>');
    document.getElementById('legend').innerHTML = legend.join('');
    document.getElementById('caption-a').textContent = view.sideA ? 'spectrogram, ' + view.sideA.label : '';
    document.getElementById('caption-b').textContent = view.sideB ? 'spectrogram, ' + view.sideB.label : '';
  }

  // What the title says of an entry the page could not decode as tonepak did.
  function mismatchNote(row) {
    if (!row.mismatch) return '';
    const problem = (row.a && row.a.problem) || (row.b && row.b.problem);
    return problem ? ' — not decodable here: ' + problem : ' — decoded here differs from tonepak';
  }

  function select(row) {
    stop();
    table.selectedRow = row;
    renderRows();
    document.getElementById('detail').hidden = false;
    document.getElementById('detail-name').textContent = row.name + mismatchNote(row);
    showSides(row);
    showWhole();
  }

  // ---- Waveform: both sides and, against a source, the error; zoomed by dragging.

  function sidesLength() {
    return Math.max(view.sideA ? view.sideA.samples.length : 0, view.sideB ? view.sideB.samples.length : 0);
  }

  function showWhole() {
    view.start = 0;
    view.end = sidesLength();
    draw();
  }

  // Min and max of each pixel column, as a filled trace.
  function trace(g, samples, color, height) {
    const width = wave.width;
    const span = (view.end - view.start) / width;
    g.fillStyle = color;
    for (let x = 0; x < width; x++) {
      const from = Math.floor(view.start + x * span);
      const to = Math.max(from + 1, Math.floor(view.start + (x + 1) * span));
      if (from >= samples.length) break;
      let low = MAX_SAMPLE;
      let high = MIN_SAMPLE;
      for (let i = from; i < to && i < samples.length; i++) {
        low = Math.min(low, samples[i]);
        high = Math.max(high, samples[i]);
      }
      const top = height / 2 - (high / 32768) * (height / 2);
      const bottom = height / 2 - (low / 32768) * (height / 2);
      g.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }

  function errorOf(decoded, source) {
    const n = Math.min(decoded.length, source.length);
    const error = new Int16Array(n);
    for (let i = 0; i < n; i++) error[i] = clamp(decoded[i] - source[i], MIN_SAMPLE, MAX_SAMPLE);
    return error;
  }

  function draw() {
    const g = wave.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, wave.width, wave.height);
    if (view.end > view.start) {
      g.globalAlpha = 0.8;
      if (view.sideB) trace(g, view.sideB.samples, view.sideB.color, wave.height);
      if (view.sideA) trace(g, view.sideA.samples, view.sideA.color, wave.height);
      if (!view.twoPacks && view.sideA && view.sideB) trace(g, errorOf(view.sideA.samples, view.sideB.samples), '#ff3030', wave.height);
      g.globalAlpha = 1;
      g.fillStyle = '#aaa';
      g.fillText((view.start / RATE).toFixed(3) + ' s', 4, wave.height - 4);
      const end = (view.end / RATE).toFixed(3) + ' s';
      g.fillText(end, wave.width - 4 - g.measureText(end).width, wave.height - 4);
    }
    view.image = g.getImageData(0, 0, wave.width, wave.height);
    spectrogram(document.getElementById('spectrum-a'), view.sideA);
    spectrogram(document.getElementById('spectrum-b'), view.sideB);
  }

  // Zoom: drag across the waveform; double-click for the whole sound.
  function setUpZoom() {
    let dragFrom = null;
    const sampleAt = (event) => {
      const box = wave.getBoundingClientRect();
      return view.start + ((event.clientX - box.left) / box.width) * (view.end - view.start);
    };
    wave.addEventListener('mousedown', (event) => { dragFrom = sampleAt(event); });
    wave.addEventListener('mouseup', (event) => {
      if (dragFrom === null) return;
      const to = sampleAt(event);
      if (Math.abs(to - dragFrom) >= 16) {
        view.start = Math.max(0, Math.floor(Math.min(dragFrom, to)));
        view.end = Math.ceil(Math.max(dragFrom, to));
        draw();
      }
      dragFrom = null;
    });
    wave.addEventListener('dblclick', showWhole);
  }

  // ---- Spectrogram: a Hann-windowed FFT per pixel column.

  const FFT_SIZE = 256;
  const FLOOR_DB = 70;
  // A full-scale sine through the Hann window peaks near this.
  const TOP_DB = 20 * Math.log10((32768 * FFT_SIZE) / 4);

  // In-place radix-2 FFT of re/im (length a power of two).
  function fft(re, im) {
    const n = re.length;
    for (let i = 1, j = 0; i < n; i++) {
      let bit = n >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) {
        [re[i], re[j]] = [re[j], re[i]];
        [im[i], im[j]] = [im[j], im[i]];
      }
    }
    for (let size = 2; size <= n; size <<= 1) {
      const angle = (-2 * Math.PI) / size;
      for (let start = 0; start < n; start += size) {
        for (let k = 0; k < size / 2; k++) {
          const wr = Math.cos(angle * k);
          const wi = Math.sin(angle * k);
          const a = start + k;
          const b = a + size / 2;
          const tr = re[b] * wr - im[b] * wi;
          const ti = re[b] * wi + im[b] * wr;
          re[b] = re[a] - tr;
          im[b] = im[a] - ti;
          re[a] += tr;
          im[a] += ti;
        }
      }
    }
  }

  // The spectrum of the FFT_SIZE samples around `centre`, into re and im.
  function spectrumAround(samples, centre, re, im) {
    for (let i = 0; i < FFT_SIZE; i++) {
      const at = centre - FFT_SIZE / 2 + i;
      const sample = at >= 0 && at < samples.length ? samples[at] : 0;
      re[i] = sample * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / FFT_SIZE));
      im[i] = 0;
    }
    fft(re, im);
  }

  // A level of 0 (the floor) to 1 (full scale) as a colour from black through red to yellow.
  function heatPixel(data, pixel, t) {
    const heat = t * t;
    data[pixel] = Math.round(255 * Math.min(1, heat * 2));
    data[pixel + 1] = Math.round(255 * Math.max(0, heat * 2 - 1));
    data[pixel + 2] = Math.round(255 * (heat < 0.5 ? heat * 1.2 : (1 - heat) * 0.6));
    data[pixel + 3] = 255;
  }

  function spectrogram(canvas, side) {
    const g = canvas.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, canvas.width, canvas.height);
    if (!side || side.samples.length === 0 || view.end <= view.start) return;
    const image = g.createImageData(canvas.width, canvas.height);
    const re = new Float64Array(FFT_SIZE);
    const im = new Float64Array(FFT_SIZE);
    const bins = FFT_SIZE / 2;
    for (let x = 0; x < canvas.width; x++) {
      spectrumAround(side.samples, Math.floor(view.start + ((x + 0.5) * (view.end - view.start)) / canvas.width), re, im);
      for (let y = 0; y < canvas.height; y++) {
        const bin = Math.floor(((canvas.height - 1 - y) * bins) / canvas.height);
        const level = 20 * Math.log10(Math.hypot(re[bin], im[bin]) + 1e-9);
        heatPixel(image.data, 4 * (y * canvas.width + x), clamp((level - (TOP_DB - FLOOR_DB)) / FLOOR_DB, 0, 1));
      }
    }
    g.putImageData(image, 0, 0);
  }

  // ---- Players: playback at 22050 Hz; switching sides keeps the position.

  const player = { audio: null, playing: null, node: null, startedAt: 0 };

  function bufferOf(side) {
    if (!side.buffer) {
      side.buffer = new AudioBuffer({ length: side.samples.length, numberOfChannels: 1, sampleRate: RATE });
      const channel = side.buffer.getChannelData(0);
      for (let i = 0; i < side.samples.length; i++) channel[i] = side.samples[i] / 32768;
    }
    return side.buffer;
  }

  function playedSeconds() {
    return player.playing ? player.audio.currentTime - player.startedAt : 0;
  }

  function play(side, button) {
    if (!side || side.samples.length === 0) return;
    if (!player.audio) player.audio = new AudioContext({ sampleRate: RATE });
    const from = playedSeconds();
    stop();
    const buffer = bufferOf(side);
    const offset = from < buffer.duration ? from : 0;
    const source = player.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(player.audio.destination);
    source.onended = () => {
      if (player.node === source) stop();
    };
    source.start(0, offset);
    player.node = source;
    player.playing = side;
    player.startedAt = player.audio.currentTime - offset;
    button.classList.add('playing');
    requestAnimationFrame(showPosition);
  }

  function stop() {
    if (player.node) {
      const ended = player.node;
      player.node = null;
      ended.onended = null;
      ended.stop();
    }
    player.playing = null;
    playA.classList.remove('playing');
    playB.classList.remove('playing');
    if (view.image) wave.getContext('2d').putImageData(view.image, 0, 0);
    document.getElementById('position').textContent = '';
  }

  function showPosition() {
    if (!player.playing) return;
    const seconds = playedSeconds();
    document.getElementById('position').textContent = seconds.toFixed(2) + ' s, ' + player.playing.label;
    const g = wave.getContext('2d');
    g.putImageData(view.image, 0, 0);
    const x = ((seconds * RATE - view.start) / (view.end - view.start)) * wave.width;
    g.fillStyle = '#fff';
    g.fillRect(x, 0, 1, wave.height);
    requestAnimationFrame(showPosition);
  }

  function setUpPlayers() {
    playA.addEventListener('click', () => play(view.sideA, playA));
    playB.addEventListener('click', () => play(view.sideB, playB));
    document.getElementById('stop').addEventListener('click', stop);
  }

  // ---- The page as it opens.

  // The row that most wants a look: a mismatch, else the worst sound or the
  // first flagged line, else the first row; a silent one only when no row
  // has anything to hear.
  function firstRow(rows) {
    const audible = (side) => side && side.decoded && side.peak_dbfs !== -Infinity;
    const heard = rows.filter((row) => audible(row.a) || audible(row.b));
    const measured = heard.filter((row) => audible(row.a) && row.a.snr_db !== null);
    const worst = measured.reduce((found, row) => (found && found.a.snr_db <= row.a.snr_db ? found : row), null);
    return rows.find((row) => row.mismatch) || worst || heard.find((row) => row.flag) || heard[0] || rows[0];
  }

  function showVerdict(verdict) {
    if (verdict.mismatched) setStatus('MISMATCH in ' + verdict.mismatched + ' of ' + verdict.checked, false);
    else if (verdict.checked === 0) setStatus('no audio in this page: nothing to verify', null);
    else setStatus('verified ' + verdict.checked + ' of ' + verdict.checked, true);
  }

  function showReport() {
    const data = readData();
    const verdict = verifyAll(data);
    view.twoPacks = data.mode === 'packs';
    table.rows = rowsOf(data, view.twoPacks);
    table.columns = columnsOf(data, view.twoPacks);
    showSummary(data, view.twoPacks, table.rows);
    makeTableHead();
    setUpZoom();
    setUpPlayers();
    renderRows();
    const first = firstRow(table.rows);
    if (first) select(first);
    showVerdict(verdict);
    // How long the page took from navigation to its verdict, for the benchmark.
    statusBox.dataset.ms = String(Math.round(performance.now()));
  }

  showReport();
})();
