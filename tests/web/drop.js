// Drops files or folders from disk (a path or several) on an element, as a
// person drags them from their file manager: Chromium's own drag events,
// whose items give the page a folder's handle and entry as a real drop does.
'use strict';

async function dropOn(page, selector, diskPaths) {
  const target = page.locator(selector);
  // Drag events land only where the window shows.
  await target.scrollIntoViewIfNeeded();
  const box = await target.boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const cdp = await page.context().newCDPSession(page);
  const data = { items: [], files: [].concat(diskPaths), dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
  await cdp.detach();
}

module.exports = { dropOn };
