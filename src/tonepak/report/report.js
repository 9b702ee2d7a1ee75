'use strict';
// The report page: decodes every embedded sound as the game does, checks it
// against the checksum tonepak wrote beside it, and shows and plays it.
(function () {
  const statusBox = document.getElementById('status');
  // good is true, false, or null for a verdict that is neither.
  function setStatus(text, good) {
    statusBox.textContent = text;
    statusBox.className = good === null ? '' : good ? 'good' : 'bad';
  }
  window.addEventListener('error', function (event) {
    setStatus('script error: ' + event.message + (event.lineno ? ' (line ' + event.lineno + ')' : ''), false);
  });

  const RATE = 22050;
  const STEP_TABLE = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385,
    24623, 27086, 29794, 32767];
  const INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 8];

  // n samples from IMA ADPCM blocks of 1 + up to 1024 samples: each block
  // starts from its stored sample and the step index in its header.
  function decodeIma(bytes, n) {
    const out = new Int16Array(n);
    let at = 0;
    let cursor = 0;
    while (cursor < n) {
      const codes = Math.min(n - cursor - 1, 1024);
      let predictor = ((bytes[at] | (bytes[at + 1] << 8)) << 16) >> 16;
      let index = bytes[at + 2];
      out[cursor] = predictor;
      for (let i = 0; i < codes; i++) {
        const byte = bytes[at + 4 + (i >> 1)];
        const code = i & 1 ? byte >> 4 : byte & 15;
        const step = STEP_TABLE[index];
        let delta = step >> 3;
        if (code & 4) delta += step;
        if (code & 2) delta += step >> 1;
        if (code & 1) delta += step >> 2;
        predictor += code & 8 ? -delta : delta;
        predictor = Math.min(32767, Math.max(-32768, predictor));
        index = Math.min(88, Math.max(0, index + INDEX_TABLE[code & 7]));
        out[cursor + 1 + i] = predictor;
      }
      at += 4 + ((codes + 1) >> 1);
      cursor += 1 + codes;
    }
    return out;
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

  const dataElement = document.getElementById('report-data');
  const data = JSON.parse(dataElement.textContent);
  // Parsed once; the text would only hold memory.
  dataElement.remove();
  const twoPacks = data.mode === 'packs';
  for (const pack of data.packs) {
    for (const entry of pack.entries) {
      for (const key of ['seconds', 'peak_dbfs', 'rms_dbfs', 'snr_db']) entry[key] = num(entry[key]);
    }
  }

  // Every embedded sound, decoded here and held against tonepak's checksum.
  let checked = 0;
  let mismatched = 0;
  for (const pack of data.packs) {
    for (const entry of pack.entries) {
      if (entry.coded === null) continue;
      entry.decoded = decodeIma(bytesOf(entry.coded), entry.samples);
      entry.mismatch = fnv1a32(entry.decoded) !== entry.fnv;
      checked++;
      if (entry.mismatch) mismatched++;
    }
  }

  // One row per line: an entry, or in two packs a name on either side or both.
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

  const field = (side, key) => (row) => (row[side] ? row[side][key] : null);
  const columns = twoPacks ? [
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
  ] : [
    { title: 'name', value: (row) => row.name, text: true },
    { title: 'seconds', value: field('a', 'seconds'), digits: 3 },
    { title: 'SNR dB', value: field('a', 'snr_db'), digits: 2 },
    { title: 'peak dBFS', value: field('a', 'peak_dbfs'), digits: 2 },
    { title: 'clipped', value: field('a', 'clipped'), digits: 0, bad: (row) => row.a.clipped > 0 },
    { title: 'source', value: field('a', 'source'), text: true },
  ];

  // "1 entry", "2 entries": the count and the noun that goes with it.
  function countOf(count, one, many) {
    return count + ' ' + (count === 1 ? one : many);
  }

  function summaryItems() {
    const items = [];
    const withAudio = data.packs.reduce((sum, pack) => sum + pack.entries.filter((e) => e.coded !== null).length, 0);
    const entryCount = data.packs.reduce((sum, pack) => sum + pack.entries.length, 0);
    if (twoPacks) {
      const [oldPack, newPack] = data.packs;
      items.push(['old pack', oldPack.path + ': ' + countOf(oldPack.entries.length, 'entry', 'entries') + ', ' + oldPack.bytes + ' bytes']);
      items.push(['new pack', newPack.path + ': ' + countOf(newPack.entries.length, 'entry', 'entries') + ', ' + newPack.bytes + ' bytes']);
      items.push(['lines in both', String(data.pairs.length)]);
      items.push(['only in old', String(data.only_old.length)]);
      items.push(['only in new', String(data.only_new.length)]);
      items.push(['flagged', rows.filter((row) => row.flag === 'flagged').length + ' where the duration differs by more than ' +
        Math.round(data.thresholds.duration_ratio * 100) + ' % or the RMS level by more than ' + data.thresholds.level_db + ' dB']);
    } else {
      const pack = data.packs[0];
      const seconds = pack.entries.reduce((sum, e) => sum + e.seconds, 0);
      const measured = pack.entries.filter((e) => e.snr_db !== null).sort((x, y) => x.snr_db - y.snr_db);
      items.push(['pack', pack.path + ': ' + countOf(pack.entries.length, 'entry', 'entries') + ', ' + pack.bytes + ' bytes']);
      items.push(['sources', data.usa]);
      items.push(['total duration', seconds.toFixed(1) + ' s']);
      items.push(['median SNR', measured.length ? fixed(measured[(measured.length - 1) >> 1].snr_db, 2) + ' dB over ' +
        countOf(measured.length, 'sound', 'sounds') : 'no sound measured']);
      items.push(['worst', measured.slice(0, 5).map((e) => e.name + ' ' + fixed(e.snr_db, 1) + ' dB').join(', ')]);
      items.push(['clipping', countOf(pack.entries.filter((e) => e.clipped > 0).length, 'entry', 'entries') + ' with samples at full scale']);
      items.push(['silent', countOf(pack.entries.filter((e) => e.peak_dbfs === -Infinity).length, 'entry', 'entries')]);
    }
    if (withAudio < entryCount) items.push(['audio', 'embedded for ' + withAudio + ' of ' + countOf(entryCount, 'entry', 'entries') + ', the worst first']);
    return items;
  }

  const summary = document.getElementById('summary');
  const list = document.createElement('dl');
  for (const [term, text] of summaryItems()) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = text;
    list.append(dt, dd);
  }
  summary.append(list);
  document.getElementById('title').textContent = twoPacks ? 'tonepak report: two voice sets' : 'tonepak report';

  // The table: sortable by each column, filtered by name and source.
  const table = document.getElementById('entries');
  const filter = document.getElementById('filter');
  let sortColumn = -1;
  let sortDown = false;
  let selectedRow = null;
  const headRow = document.createElement('tr');
  columns.forEach((column, i) => {
    const th = document.createElement('th');
    th.textContent = column.title;
    if (column.text) th.classList.add('text');
    th.addEventListener('click', () => {
      sortDown = sortColumn === i ? !sortDown : false;
      sortColumn = i;
      renderRows();
    });
    headRow.append(th);
  });
  table.tHead.append(headRow);

  function compareValues(x, y) {
    if (x === null || x === '') return y === null || y === '' ? 0 : 1;
    if (y === null || y === '') return -1;
    if (typeof x === 'string') return x < y ? -1 : x > y ? 1 : 0;
    return x === y ? 0 : x < y ? -1 : 1;
  }

  function renderRows() {
    const needle = filter.value.toLowerCase();
    let shown = rows.filter((row) => (row.name + ' ' + ((row.a && row.a.source) || '')).toLowerCase().includes(needle));
    if (sortColumn >= 0) {
      const value = columns[sortColumn].value;
      shown = shown.slice().sort((x, y) => compareValues(value(x), value(y)) * (sortDown ? -1 : 1));
    }
    Array.from(headRow.children).forEach((th, i) => {
      th.classList.toggle('sorted', i === sortColumn);
      th.classList.toggle('down', i === sortColumn && sortDown);
    });
    const body = document.createElement('tbody');
    for (const row of shown) {
      const tr = document.createElement('tr');
      if (row.mismatch) tr.className = 'mismatch';
      if (row === selectedRow) tr.classList.add('selected');
      for (const column of columns) {
        const td = document.createElement('td');
        const value = column.value(row);
        td.textContent = column.text ? value || '' : fixed(value, column.digits);
        if (column.text) td.classList.add('text');
        if (column.bad && column.bad(row)) td.classList.add('bad');
        tr.append(td);
      }
      tr.addEventListener('click', () => select(row));
      body.append(tr);
    }
    table.replaceChild(body, table.tBodies[0]);
  }
  filter.addEventListener('input', renderRows);

  // The open entry: waveforms, spectrograms and A/B playback.
  const wave = document.getElementById('wave');
  const spectrumA = document.getElementById('spectrum-a');
  const spectrumB = document.getElementById('spectrum-b');
  const playA = document.getElementById('play-a');
  const playB = document.getElementById('play-b');
  const position = document.getElementById('position');
  let sideA = null;
  let sideB = null;
  let viewStart = 0;
  let viewEnd = 0;
  let waveImage = null;

  function sourceOf(entry) {
    if (!entry.source_pcm) return null;
    if (!entry.sourceSamples) entry.sourceSamples = samplesOf(entry.source_pcm);
    return entry.sourceSamples;
  }

  function select(row) {
    stop();
    selectedRow = row;
    renderRows();
    document.getElementById('detail').hidden = false;
    document.getElementById('detail-name').textContent = row.name + (row.mismatch ? ' — decoded here differs from tonepak' : '');
    if (twoPacks) {
      sideA = row.a && row.a.decoded ? { label: 'old', samples: row.a.decoded, color: '#4aa3ff' } : null;
      sideB = row.b && row.b.decoded ? { label: 'new', samples: row.b.decoded, color: '#ffa040' } : null;
    } else {
      sideA = row.a.decoded ? { label: 'as the game plays it', samples: row.a.decoded, color: '#ffa040' } : null;
      const source = sourceOf(row.a);
      sideB = source ? { label: 'source', samples: source, color: '#4aa3ff' } : null;
    }
    for (const [button, side, label] of [[playA, sideA, twoPacks ? 'old' : 'as the game plays it'],
      [playB, sideB, twoPacks ? 'new' : 'source']]) {
      button.textContent = label;
      button.disabled = !side || side.samples.length === 0;
    }
    const legend = [sideB, sideA].filter(Boolean).map((side) => '<span><i style="background:' + side.color + '"></i>' + side.label + '</span>');
    if (!twoPacks && sideA && sideB) legend.push('<span><i style="background:#ff3030"></i>error</span>');
    if (!sideA && !sideB) legend.push('<span>no audio in this page for this entry</span>');
    document.getElementById('legend').innerHTML = legend.join('');
    document.getElementById('caption-a').textContent = sideA ? 'spectrogram, ' + sideA.label : '';
    document.getElementById('caption-b').textContent = sideB ? 'spectrogram, ' + sideB.label : '';
    viewStart = 0;
    viewEnd = Math.max(sideA ? sideA.samples.length : 0, sideB ? sideB.samples.length : 0);
    draw();
  }

  // Min and max of each pixel column, as a filled trace.
  function trace(g, samples, color, height) {
    const width = wave.width;
    const span = (viewEnd - viewStart) / width;
    g.fillStyle = color;
    for (let x = 0; x < width; x++) {
      const from = Math.floor(viewStart + x * span);
      const to = Math.max(from + 1, Math.floor(viewStart + (x + 1) * span));
      if (from >= samples.length) break;
      let low = 32767;
      let high = -32768;
      for (let i = from; i < to && i < samples.length; i++) {
        low = Math.min(low, samples[i]);
        high = Math.max(high, samples[i]);
      }
      const top = height / 2 - (high / 32768) * (height / 2);
      const bottom = height / 2 - (low / 32768) * (height / 2);
      g.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  }

  function draw() {
    const g = wave.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, wave.width, wave.height);
    if (viewEnd > viewStart) {
      g.globalAlpha = 0.8;
      if (sideB) trace(g, sideB.samples, sideB.color, wave.height);
      if (sideA) trace(g, sideA.samples, sideA.color, wave.height);
      if (!twoPacks && sideA && sideB) {
        const n = Math.min(sideA.samples.length, sideB.samples.length);
        const error = new Int16Array(n);
        for (let i = 0; i < n; i++) error[i] = Math.max(-32768, Math.min(32767, sideA.samples[i] - sideB.samples[i]));
        trace(g, error, '#ff3030', wave.height);
      }
      g.globalAlpha = 1;
      g.fillStyle = '#aaa';
      g.fillText((viewStart / RATE).toFixed(3) + ' s', 4, wave.height - 4);
      const end = (viewEnd / RATE).toFixed(3) + ' s';
      g.fillText(end, wave.width - 4 - g.measureText(end).width, wave.height - 4);
    }
    waveImage = g.getImageData(0, 0, wave.width, wave.height);
    spectrogram(spectrumA, sideA);
    spectrogram(spectrumB, sideB);
  }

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

  const FFT_SIZE = 256;
  const FLOOR_DB = 70;

  function spectrogram(canvas, side) {
    const g = canvas.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, canvas.width, canvas.height);
    if (!side || side.samples.length === 0 || viewEnd <= viewStart) return;
    const image = g.createImageData(canvas.width, canvas.height);
    const re = new Float64Array(FFT_SIZE);
    const im = new Float64Array(FFT_SIZE);
    const bins = FFT_SIZE / 2;
    // A full-scale sine through the Hann window peaks near this.
    const top = 20 * Math.log10((32768 * FFT_SIZE) / 4);
    for (let x = 0; x < canvas.width; x++) {
      const centre = Math.floor(viewStart + ((x + 0.5) * (viewEnd - viewStart)) / canvas.width);
      for (let i = 0; i < FFT_SIZE; i++) {
        const at = centre - FFT_SIZE / 2 + i;
        const sample = at >= 0 && at < side.samples.length ? side.samples[at] : 0;
        re[i] = sample * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / FFT_SIZE));
        im[i] = 0;
      }
      fft(re, im);
      for (let y = 0; y < canvas.height; y++) {
        const bin = Math.floor(((canvas.height - 1 - y) * bins) / canvas.height);
        const level = 20 * Math.log10(Math.hypot(re[bin], im[bin]) + 1e-9);
        const t = Math.max(0, Math.min(1, (level - (top - FLOOR_DB)) / FLOOR_DB));
        const pixel = 4 * (y * canvas.width + x);
        const heat = t * t;
        image.data[pixel] = Math.round(255 * Math.min(1, heat * 2));
        image.data[pixel + 1] = Math.round(255 * Math.max(0, heat * 2 - 1));
        image.data[pixel + 2] = Math.round(255 * (heat < 0.5 ? heat * 1.2 : (1 - heat) * 0.6));
        image.data[pixel + 3] = 255;
      }
    }
    g.putImageData(image, 0, 0);
  }

  // Zoom: drag across the waveform; double-click for the whole sound.
  let dragFrom = null;
  const sampleAt = (event) => {
    const box = wave.getBoundingClientRect();
    return viewStart + ((event.clientX - box.left) / box.width) * (viewEnd - viewStart);
  };
  wave.addEventListener('mousedown', (event) => { dragFrom = sampleAt(event); });
  wave.addEventListener('mouseup', (event) => {
    if (dragFrom === null) return;
    const to = sampleAt(event);
    if (Math.abs(to - dragFrom) >= 16) {
      viewStart = Math.max(0, Math.floor(Math.min(dragFrom, to)));
      viewEnd = Math.ceil(Math.max(dragFrom, to));
      draw();
    }
    dragFrom = null;
  });
  wave.addEventListener('dblclick', () => {
    viewStart = 0;
    viewEnd = Math.max(sideA ? sideA.samples.length : 0, sideB ? sideB.samples.length : 0);
    draw();
  });

  // Playback at 22050 Hz; switching sides keeps the position.
  let audio = null;
  let playing = null;
  let node = null;
  let startedAt = 0;

  function bufferOf(side) {
    if (!side.buffer) {
      side.buffer = new AudioBuffer({ length: side.samples.length, numberOfChannels: 1, sampleRate: RATE });
      const channel = side.buffer.getChannelData(0);
      for (let i = 0; i < side.samples.length; i++) channel[i] = side.samples[i] / 32768;
    }
    return side.buffer;
  }

  function playedSeconds() {
    return playing ? audio.currentTime - startedAt : 0;
  }

  function play(side, button) {
    if (!side || side.samples.length === 0) return;
    if (!audio) audio = new AudioContext({ sampleRate: RATE });
    const from = playedSeconds();
    stop();
    const buffer = bufferOf(side);
    const offset = from < buffer.duration ? from : 0;
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.onended = () => {
      if (node === source) stop();
    };
    source.start(0, offset);
    node = source;
    playing = side;
    startedAt = audio.currentTime - offset;
    button.classList.add('playing');
    requestAnimationFrame(showPosition);
  }

  function stop() {
    if (node) {
      const ended = node;
      node = null;
      ended.onended = null;
      ended.stop();
    }
    playing = null;
    playA.classList.remove('playing');
    playB.classList.remove('playing');
    if (waveImage) wave.getContext('2d').putImageData(waveImage, 0, 0);
    position.textContent = '';
  }

  function showPosition() {
    if (!playing) return;
    const seconds = playedSeconds();
    position.textContent = seconds.toFixed(2) + ' s, ' + playing.label;
    const g = wave.getContext('2d');
    g.putImageData(waveImage, 0, 0);
    const x = ((seconds * RATE - viewStart) / (viewEnd - viewStart)) * wave.width;
    g.fillStyle = '#fff';
    g.fillRect(x, 0, 1, wave.height);
    requestAnimationFrame(showPosition);
  }

  playA.addEventListener('click', () => play(sideA, playA));
  playB.addEventListener('click', () => play(sideB, playB));
  document.getElementById('stop').addEventListener('click', stop);

  renderRows();
  // Open the row that most wants a look: a mismatch, else the worst sound or
  // the first flagged line, else the first row; a silent one only when no row
  // has anything to hear.
  const audible = (side) => side && side.decoded && side.peak_dbfs !== -Infinity;
  const heard = rows.filter((row) => audible(row.a) || audible(row.b));
  const measured = heard.filter((row) => audible(row.a) && row.a.snr_db !== null);
  const worst = measured.reduce((found, row) => (found && found.a.snr_db <= row.a.snr_db ? found : row), null);
  const first = rows.find((row) => row.mismatch) || worst || heard.find((row) => row.flag) || heard[0] || rows[0];
  if (first) select(first);
  if (mismatched) setStatus('MISMATCH in ' + mismatched + ' of ' + checked, false);
  else if (checked === 0) setStatus('no audio in this page: nothing to verify', null);
  else setStatus('verified ' + checked + ' of ' + checked, true);
  // How long the page took from navigation to its verdict, for the benchmark.
  statusBox.dataset.ms = String(Math.round(performance.now()));
})();
