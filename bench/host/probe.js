// Start-up probe for the benchmarks: prints, as wall-clock milliseconds, when the page first
// painted and when the app replaced the page's own first frame in #root.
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
  // The app has mounted when the index page's own first frame (the first element the parser put
  // into #root) is no longer there. The state of the document when the observer is told cannot
  // say who made a change: a short page is parsed whole before the first callback.
  let shell = null;
  let mounted = false;
  new MutationObserver(() => {
    const root = document.getElementById('root');
    if (mounted || root === null) return;
    if (shell === null) shell = root.firstElementChild;
    if (shell !== null && root.firstElementChild !== shell) {
      mounted = true;
      say('mount', Date.now());
    }
  }).observe(document, { childList: true, subtree: true });
})();
