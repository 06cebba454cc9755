// Probe of the map's desktop test, run by the test client through UMBRA_TESTHOST_SCRIPT: the real
// client reports, as console lines, where on screen the things a person looks at are whenever they
// change (job cards by their tail number, the street map's frame, the two markers, the range-circle
// drawing, the job page's Back button), so the rig can click and check pixels.
(() => {
  if (window.__umbraMapProbe) return;
  window.__umbraMapProbe = true;
  const box = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return null;
    return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];
  };
  window.addEventListener('error', (e) => console.log(`umbra-probe-error ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => console.log(`umbra-probe-error ${String(e.reason)}`));
  let last = '';
  setInterval(() => {
    const cards = [...document.querySelectorAll('.job-card-tail')].map((el) => [el.textContent.trim(), box(el)]);
    const seen = {
      cards: cards.filter(([, b]) => b),
      map: box(document.querySelector('.street-map')),
      car: box(document.querySelector('.map-marker-mechanic')),
      aircraft: box(document.querySelector('.map-marker-aircraft')),
      fallback: document.querySelector('.range-circle') !== null,
      canvas: (() => {
        const c = document.querySelector('.street-map canvas');
        return c ? [c.width, c.height] : null;
      })(),
      distance: document.querySelector('.figure-approach')?.textContent ?? null,
      back: box(document.querySelector('header button.back')),
      scale: window.devicePixelRatio,
    };
    const line = JSON.stringify(seen);
    if (line !== last) console.log(`umbra-probe ${line}`);
    last = line;
  }, 250);
})();
