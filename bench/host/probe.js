// Start-up probe for the benchmarks: prints, as wall-clock milliseconds, when the page first
// painted and when the app first changed the contents of #root after the document was parsed.
(() => {
  const say = (what, at) => console.log(`umbra-bench ${what} ${Math.round(at)}`);
  let painted = false;
  const paint = (at) => {
    if (!painted) { painted = true; say('paint', at); }
  };
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) paint(performance.timeOrigin + entry.startTime);
    }).observe({ type: 'paint', buffered: true });
  } catch (error) { /* no paint timing: the frame after parsing stands in */ }
  document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => paint(Date.now())));
  let mounted = false;
  new MutationObserver((records) => {
    if (mounted || document.readyState === 'loading') return;
    if (records.some((r) => r.target.id === 'root' || (r.target.closest && r.target.closest('#root')))) {
      mounted = true;
      say('mount', Date.now());
    }
  }).observe(document, { childList: true, subtree: true });
})();
