import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/preact';
import { afterAll, afterEach } from 'vitest';

/**
 * Preact runs effect cleanups of an unmounted tree after the next frame, with a 35 ms timer in case
 * no frame comes. The last test's cleanup leaves that timer running; were the file's page torn down
 * first, the timer would reach for `cancelAnimationFrame` on a page that is gone and fail the run.
 */
const PREACT_FRAME_FALLBACK_MS = 35;

afterEach(() => {
  cleanup();
  localStorage.clear();
});

afterAll(() => new Promise((resolve) => setTimeout(resolve, PREACT_FRAME_FALLBACK_MS * 2)));
