// The map cycles' driver, run by the map host at the start of every document (UMBRA_TESTHOST_SCRIPT):
// on the approach-view page opened `closed`, it shows the view, waits for the map to paint, keeps it
// @OPEN_MS@ ms and closes it, @CYCLES@ times; the first close lasts @FIRST_CLOSED_MS@ ms, the later
// ones @CLOSED_MS@ ms. Each step is a console line "umbra-cycles {...}" that the benchmark reads.
(() => {
  if (window.top !== window || window.__umbraCycles) return;
  window.__umbraCycles = true;
  const OPEN_MS = Number('@OPEN_MS@');
  const CLOSED_MS = Number('@CLOSED_MS@');
  const FIRST_CLOSED_MS = Number('@FIRST_CLOSED_MS@');
  const SETTLE_MS = Number('@SETTLE_MS@');
  const CYCLES = Number('@CYCLES@');
  const say = (kind, data = {}) => console.log(`umbra-cycles ${JSON.stringify({ kind, at: Date.now(), ...data })}`);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  (async () => {
    while (!window.__approach || !document.querySelector('main')) await sleep(100);
    await sleep(SETTLE_MS);
    for (let n = 1; n <= CYCLES; n += 1) {
      const before = window.__approach.paintedAt;
      say('open', { cycle: n });
      window.__approach.setShown(true);
      const deadline = Date.now() + 30000;
      while (window.__approach.paintedAt === before && Date.now() < deadline) await sleep(50);
      say('painted', { cycle: n, ok: window.__approach.paintedAt !== before });
      await sleep(OPEN_MS);
      window.__approach.setShown(false);
      say('closed', { cycle: n });
      await sleep(n === 1 ? FIRST_CLOSED_MS : CLOSED_MS);
    }
    say('done');
  })();
})();
