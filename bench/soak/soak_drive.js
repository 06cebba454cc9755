// The soak's driver, run by the test client at the start of every document (UMBRA_TESTHOST_SCRIPT):
// in the top frame it uses the real client as a person would, on the rig's clock. Once the home
// lists the job, every cycle it opens the en-route job's page (its card, by the tail number), reads it
// while the map is up, and presses Back; every few cycles it also opens the job's conversation.
// Each step is a console line "umbra-soak {...}" the benchmark reads. The benchmark replaces the
// @…@ values before handing the file to the program.
(() => {
  if (window.top !== window || window.__umbraSoak) return;
  window.__umbraSoak = true;
  const TAIL = '@TAIL@';
  const CYCLE_MS = Number('@CYCLE_MS@');
  const READ_MS = Number('@READ_MS@');
  const CHAT_EVERY = Number('@CHAT_EVERY@');
  const SETTLE_MS = Number('@SETTLE_MS@');
  const say = (kind, data = {}) => console.log(`umbra-soak ${JSON.stringify({ kind, at: Date.now(), ...data })}`);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const text = (el) => (el?.textContent ?? '').replace(/\s+/g, ' ').trim();
  const find = async (what, pick, timeout = 30000) => {
    const deadline = Date.now() + timeout;
    for (;;) {
      const found = pick();
      if (found) return found;
      if (Date.now() > deadline) throw new Error(`not found: ${what}; the page shows "${text(document.body).slice(0, 300)}"`);
      await sleep(100);
    }
  };
  const card = () => [...document.querySelectorAll('button.job-card-tail')].find((b) => text(b) === TAIL);
  const back = () => document.querySelector('header button.back');
  const chatButton = () => {
    const chat = [...document.querySelectorAll('section, [role="region"]')].find(
      (s) => s.getAttribute('aria-label') === 'Chat' || text(s.querySelector('h2, h3')) === 'Chat',
    );
    return chat?.querySelector('button, a') ?? null;
  };

  const openJob = async () => {
    (await find(`the card ${TAIL}`, card)).click();
    await find('the job page', back);
  };
  const goBack = async () => {
    (await find('the Back button', back)).click();
  };

  const cycle = async (n) => {
    const clicked = performance.now();
    await openJob();
    // The map the host draws shows its picture; one the page draws itself, its canvas.
    const drawn = () => document.querySelector('.street-map .street-map-picture, .street-map canvas');
    const map = await find('the street map', drawn, 30000).then(
      () => true,
      () => false,
    );
    say('map', {
      cycle: n,
      map,
      fallback: document.querySelector('.range-circle') !== null,
      shownMs: map ? Math.round(performance.now() - clicked) : null,
    });
    await sleep(READ_MS);
    if (CHAT_EVERY > 0 && n % CHAT_EVERY === 0) {
      (await find('the Chat button', chatButton)).click();
      await find('the message field', () => document.querySelector('input[aria-label="Write a message"]'));
      say('chat', { cycle: n });
      await sleep(READ_MS / 2);
      await goBack();
      await find('the job page again', () => document.querySelector('.approach') && back());
    }
    await goBack();
    await find('the home', card);
    say('back', { cycle: n, map: document.querySelector('.street-map') !== null });
  };

  (async () => {
    await find(`the home with ${TAIL}`, card, 120000);
    // The home settles (first alerts poll, the job list) before the first job page.
    const start = Date.now() + SETTLE_MS;
    say('ready', { start });
    for (let n = 1; ; n += 1) {
      const due = start + (n - 1) * CYCLE_MS;
      await sleep(Math.max(0, due - Date.now()));
      try {
        say('open', { cycle: n });
        await cycle(n);
      } catch (error) {
        say('error', { cycle: n, message: String(error) });
        // Back to the home whatever happened, so the next cycle starts where a person would.
        for (let i = 0; i < 3 && back() && !card(); i += 1) {
          back().click();
          await sleep(1000);
        }
      }
    }
  })();
})();
