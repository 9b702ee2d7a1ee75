// One zip of files as they are: stored, not compressed (the sounds are WAV
// files, which barely shrink), each with its CRC-32, behind one central
// directory. Plain zip without its 64-bit extension, so it holds at most
// 65535 entries and 4 GiB; past that no zip is made rather than a broken one.
'use strict';

const Zip = (() => {
  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  const ZIP_MAX_ENTRIES = 0xffff;
  const ZIP_MAX_OFFSET = 0xffffffff;
  const ZIP_STORED = 0;
  const ZIP_VERSION = 20;        // 2.0: folders and stored files
  const ZIP_UTF8_NAME = 0x0800;  // general purpose flag bit 11
  const ZIP_FOLDER_ATTRIBUTE = 0x10;

  // A time as MS-DOS keeps it: [time, date] in local time, from 1980.
  function dosTime(date) {
    const year = Math.max(date.getFullYear(), 1980);
    return [(date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
      ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate()];
  }

  // entries: [{name, bytes}] in the order they go in; a folder's name ends in
  // '/' and has no bytes. Returns a Blob, or null when they don't fit a zip.
  function storedZip(entries, date) {
    const [time, day] = dosTime(date);
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    if (entries.length > ZIP_MAX_ENTRIES) return null;
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const bytes = entry.bytes || new Uint8Array(0);
      const flags = /^[\x00-\x7f]*$/.test(entry.name) ? 0 : ZIP_UTF8_NAME;
      const crc = crc32(bytes);
      // Fields shared by the local header (from its offset 4) and the central one (from 6).
      const common = new DataView(new ArrayBuffer(26));
      common.setUint16(0, ZIP_VERSION, true);
      common.setUint16(2, flags, true);
      common.setUint16(4, ZIP_STORED, true);
      common.setUint16(6, time, true);
      common.setUint16(8, day, true);
      common.setUint32(10, crc, true);
      common.setUint32(14, bytes.length, true);  // compressed size
      common.setUint32(18, bytes.length, true);
      common.setUint16(22, name.length, true);
      common.setUint16(24, 0, true);              // extra field length
      const local = new Uint8Array(30 + name.length);
      new DataView(local.buffer).setUint32(0, 0x04034b50, true);
      local.set(new Uint8Array(common.buffer), 4);
      local.set(name, 30);
      const header = new Uint8Array(46 + name.length);
      const view = new DataView(header.buffer);
      view.setUint32(0, 0x02014b50, true);
      view.setUint16(4, ZIP_VERSION, true);       // made by: MS-DOS attributes, 2.0
      header.set(new Uint8Array(common.buffer), 6);
      // comment length, disk number, internal attributes stay 0
      view.setUint32(38, entry.name.endsWith('/') ? ZIP_FOLDER_ATTRIBUTE : 0, true);
      view.setUint32(42, offset, true);
      header.set(name, 46);
      parts.push(local, bytes);
      central.push(header);
      offset += local.length + bytes.length;
      if (offset > ZIP_MAX_OFFSET) return null;
    }
    const centralSize = central.reduce((sum, header) => sum + header.length, 0);
    if (offset + centralSize > ZIP_MAX_OFFSET) return null;
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    // this disk and the central directory's disk stay 0
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end.buffer], { type: 'application/zip' });
  }

  return { storedZip };
})();
