// The picture round-trip benchmark's tool: hands the launcher pictures of
// the sizes in ?sizes= (MB of image bytes, default 1,4,10), ?count= of each
// (default 10) after one untimed warm-up, one after the other, each reply
// awaited, as a tool that stores a class's photos does. It logs
// "roundtrip-size <json>" with each picture's milliseconds, from the
// tool's message to the reply it receives, and "roundtrip-done" at the end.
(function () {
  'use strict';
  const bridge = window.toolBridge;
  const sizes = (bridge.params.get('sizes') || '1,4,10').split(',').map(Number);
  const count = Number(bridge.params.get('count') || 10);

  // A PNG data URL of `megabytes` MB of random bytes: the host stores it as
  // it is, and random bytes, as a compressed picture's, leave nothing along
  // the way to shortcut.
  function dataUrl(megabytes) {
    const bytes = new Uint8Array(3 * 8192);
    const parts = [];
    for (let left = megabytes * 1048576; left > 0; left -= bytes.length) {
      crypto.getRandomValues(bytes);
      const piece = left < bytes.length ? bytes.subarray(0, left) : bytes;
      parts.push(btoa(String.fromCharCode.apply(null, piece)));
    }
    return 'data:image/png;base64,' + parts.join('');
  }

  async function handOver(imageData) {
    const started = performance.now();
    const reply = await bridge.request('print_borderless', { imageData });
    if (reply.success === false) throw new Error(String(reply.error));
    return performance.now() - started;
  }

  async function run() {
    for (const megabytes of sizes) {
      const imageData = dataUrl(megabytes);
      await handOver(imageData);
      const ms = [];
      for (let i = 0; i < count; i += 1) ms.push(await handOver(imageData));
      console.log('roundtrip-size ' + JSON.stringify({ megabytes, length: imageData.length, ms }));
    }
    console.log('roundtrip-done');
  }

  run().catch((error) => console.log('roundtrip-failed ' + String(error && error.message || error)));
})();
