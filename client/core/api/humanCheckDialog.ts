// The human-check dialog. It has no imports so that browser tests can load it on its own.

/** How long the dialog waits for the framed page before it gives up. */
export const HUMAN_CHECK_TIMEOUT_MS = 120_000;

/** The message type the framed check page posts back. */
export const HUMAN_PROOF_MESSAGE = 'umbra-human-proof';

/** What the dialog needs: the service's origin, the action being checked and where to draw. */
export interface HumanCheckDialogOptions {
  /** The service origin that serves `/human-check` and is the only accepted sender. */
  siteOrigin: string;
  /** The action the service named. */
  action: string;
  /** The window to draw in and listen on; the current one when absent. */
  win?: Window;
  /** Overrides the two-minute limit (tests). */
  timeoutMs?: number;
}

/** The address of the framed check page: `/human-check` on the service origin with `action` and `origin`. */
export function humanCheckUrl(siteOrigin: string, action: string, pageOrigin: string): string {
  const url = new URL('/human-check', siteOrigin);
  url.searchParams.set('action', action);
  url.searchParams.set('origin', pageOrigin);
  return url.toString();
}

const LABEL = "Checking you're a person";

function styled<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, css: Partial<CSSStyleDeclaration>): HTMLElementTagNameMap[K] {
  const el = doc.createElement(tag);
  Object.assign(el.style, css);
  return el;
}

function buildDialog(doc: Document, src: string): { root: HTMLDivElement; cancel: HTMLButtonElement; frame: HTMLIFrameElement } {
  const root = styled(doc, 'div', {
    position: 'fixed',
    inset: '0',
    zIndex: '2147483647',
    background: 'rgba(0, 0, 0, 0.45)',
    padding: '16px',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    boxSizing: 'border-box',
  });
  root.className = 'human-check';
  root.setAttribute('role', 'dialog');
  root.setAttribute('aria-modal', 'true');
  root.setAttribute('aria-label', LABEL);
  const card = styled(doc, 'div', {
    background: '#fff',
    color: '#111',
    borderRadius: '8px',
    padding: '16px',
    width: '100%',
    maxWidth: '360px',
    textAlign: 'center',
    boxSizing: 'border-box',
  });
  const line = styled(doc, 'p', { fontWeight: 'bold', margin: '0' });
  line.textContent = `${LABEL}…`;
  const frame = styled(doc, 'iframe', { border: '0', display: 'block', width: '100%', height: '90px' });
  frame.title = LABEL;
  frame.src = src;
  const cancel = styled(doc, 'button', { marginTop: '8px' });
  cancel.type = 'button';
  cancel.textContent = 'Cancel';
  card.append(line, frame, cancel);
  root.append(card);
  return { root, cancel, frame };
}

/** Open dialogs, newest last, and the page elements made inert for them, per document. */
const modalState = new WeakMap<Document, { open: HTMLElement[]; silenced: Set<Element> }>();

/** Makes everything but the new dialog inert (earlier dialogs too), so focus and clicks stay in it. */
function pushModal(doc: Document, root: HTMLElement): void {
  const state = modalState.get(doc) ?? { open: [], silenced: new Set<Element>() };
  modalState.set(doc, state);
  for (const el of doc.body.children) {
    if (el === root || el.hasAttribute('inert')) continue;
    el.setAttribute('inert', '');
    state.silenced.add(el);
  }
  state.open.push(root);
}

/** Removes a dialog; the newest one left becomes live again, or the page when none is left. */
function popModal(doc: Document, root: HTMLElement): void {
  const state = modalState.get(doc);
  if (!state) return;
  state.open = state.open.filter((el) => el !== root);
  state.silenced.delete(root);
  const top = state.open.at(-1);
  if (top) {
    top.removeAttribute('inert');
    state.silenced.delete(top);
    return;
  }
  for (const el of state.silenced) el.removeAttribute('inert');
  modalState.delete(doc);
}

/**
 * Shows the human-check dialog over the whole window and waits for the first of: a proof message
 * from the service origin (yields its token), such a message with `off` or `error` (null), Cancel or
 * Escape (null), or two minutes passing (null). Messages from other origins, of another type, or
 * from another window than this dialog's own frame are ignored, so two dialogs open at once each
 * get their own answer. Afterwards it stops listening, cancels its timer, removes itself and gives
 * focus back.
 */
export function showHumanCheck(options: HumanCheckDialogOptions): Promise<string | null> {
  const win = options.win ?? window;
  const doc = win.document;
  const siteOrigin = new URL(options.siteOrigin).origin;
  const { root, cancel, frame } = buildDialog(doc, humanCheckUrl(siteOrigin, options.action, win.location.origin));
  const previousFocus = doc.activeElement as HTMLElement | null;

  return new Promise<string | null>((resolve) => {
    const finish = (token: string | null) => {
      win.removeEventListener('message', onMessage);
      doc.removeEventListener('keydown', onKey, true);
      clearTimeout(timer);
      root.remove();
      popModal(doc, root);
      if (previousFocus && typeof previousFocus.focus === 'function' && previousFocus.isConnected) previousFocus.focus();
      resolve(token);
    };
    const onMessage = (event: MessageEvent) => {
      if (event.origin !== siteOrigin || event.source !== frame.contentWindow) return;
      const data = event.data as { type?: unknown; token?: unknown; off?: unknown; error?: unknown } | null;
      if (data === null || typeof data !== 'object' || data.type !== HUMAN_PROOF_MESSAGE) return;
      if (typeof data.token === 'string' && data.token !== '') finish(data.token);
      else if (data.off || data.error) finish(null);
    };
    const onKey = (event: KeyboardEvent) => {
      // Only the newest dialog answers Escape.
      if (event.key !== 'Escape' || modalState.get(doc)?.open.at(-1) !== root) return;
      event.preventDefault();
      finish(null);
    };
    cancel.addEventListener('click', () => finish(null));
    win.addEventListener('message', onMessage);
    doc.addEventListener('keydown', onKey, true);
    const timer = setTimeout(() => finish(null), options.timeoutMs ?? HUMAN_CHECK_TIMEOUT_MS);
    doc.body.append(root);
    pushModal(doc, root);
    cancel.focus();
  });
}
