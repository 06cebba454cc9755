// The page's one script: the domains register first, then the core starts once the style sheet the
// built page preloads is applied (the page's first frame paints without it; see vite.config.ts).
import './domains';
import { bootstrap } from './core/app/bootstrap';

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

void applyPreloadedStyles().then(() => bootstrap());
