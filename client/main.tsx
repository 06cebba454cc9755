// The page's one script: the domains register first, then the core starts once the style sheet the
// built page preloads is applied (the page's first frame paints without it; see vite.config.ts).
import './domains';
import { bootstrap } from './core/app/bootstrap';
import { createTokenStore } from './core/desktop/hostTokenStore';

/** Applies every preloaded style sheet; resolves when each has loaded or failed. */
function applyPreloadedStyles(): Promise<unknown> {
  const preloads = [...document.querySelectorAll<HTMLLinkElement>('link[rel="preload"][as="style"]')];
  return Promise.all(
    preloads.map(
      (preload) =>
        new Promise<void>((resolve) => {
          const sheet = document.createElement('link');
          sheet.rel = 'stylesheet';
          sheet.href = preload.href;
          if (preload.crossOrigin !== null) sheet.crossOrigin = preload.crossOrigin;
          sheet.onload = sheet.onerror = () => resolve();
          preload.after(sheet);
        }),
    ),
  );
}

// The stored sign-in is read while the style sheet applies: inside the desktop host that read is a
// round trip to the host, which would otherwise come after the sheet.
const tokens = createTokenStore();
// Its failure is bootstrap's to report, once the sheet is in; it is not an unhandled one meanwhile.
tokens.catch(() => undefined);
void applyPreloadedStyles().then(() => bootstrap(document.getElementById('root'), tokens));
