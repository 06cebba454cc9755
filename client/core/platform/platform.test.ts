import {
  clientPlatformHeader,
  deviceLabel,
  isPhone,
  mapUrl,
  notificationPlace,
  openMap,
  openUrl,
  platform,
  saveFile,
  saveFileNamed,
  type PlatformProbe,
} from './platform';
import { installFakeHost } from '../desktop/fakeHost';

const bridge = () => ({ invoke: vi.fn(async () => null) });

afterEach(() => {
  delete window.__umbraHost;
});

describe('platform', () => {
  it.each([
    {
      name: 'a browser without the host bridge',
      host: false,
      engine: 'Win32',
      native: null,
      platform: 'browser',
      label: 'Umbra Vazovodo on this device',
      header: 'web',
      place: "your browser's site settings",
      phone: false,
    },
    {
      name: 'the Windows host',
      host: true,
      engine: 'Win32',
      native: null,
      platform: 'windows',
      label: 'Umbra Vazovodo on Windows',
      header: 'windows',
      place: 'Windows Settings → Notifications',
      phone: false,
    },
    {
      name: 'the host on Linux counts as windows',
      host: true,
      engine: 'Linux x86_64',
      native: null,
      platform: 'windows',
      label: 'Umbra Vazovodo on Windows',
      header: 'windows',
      place: 'Windows Settings → Notifications',
      phone: false,
    },
    {
      name: 'the host on a Mac',
      host: true,
      engine: 'MacIntel',
      native: null,
      platform: 'mac',
      label: 'Umbra Vazovodo on macOS',
      header: 'mac',
      place: 'macOS System Settings → Notifications',
      phone: false,
    },
    {
      name: 'the host on a Mac, lower case',
      host: true,
      engine: 'macOS',
      native: null,
      platform: 'mac',
      label: 'Umbra Vazovodo on macOS',
      header: 'mac',
      place: 'macOS System Settings → Notifications',
      phone: false,
    },
    {
      name: 'a phone runtime on iOS',
      host: true,
      engine: 'MacIntel',
      native: 'ios',
      platform: 'ios',
      label: 'Umbra Vazovodo on iPhone',
      header: 'ios',
      place: 'iPhone Settings → Umbra Vazovodo',
      phone: true,
    },
    {
      name: 'a phone runtime on Android',
      host: false,
      engine: 'Linux',
      native: 'android',
      platform: 'android',
      label: 'Umbra Vazovodo on Android',
      header: 'android',
      place: 'Android Settings → Apps → Umbra Vazovodo',
      phone: true,
    },
    {
      name: 'a phone runtime reporting web',
      host: false,
      engine: 'Linux',
      native: 'web',
      platform: 'browser',
      label: 'Umbra Vazovodo on this device',
      header: 'web',
      place: "your browser's site settings",
      phone: false,
    },
  ])('$name', ({ host, engine, native, ...expected }) => {
    if (host) window.__umbraHost = bridge();
    const probe: PlatformProbe = { enginePlatform: () => engine, nativePlatform: () => native };
    expect(platform(probe)).toBe(expected.platform);
    expect(deviceLabel(probe)).toBe(expected.label);
    expect(clientPlatformHeader(probe)).toBe(expected.header);
    expect(notificationPlace(probe)).toBe(expected.place);
    expect(isPhone(probe)).toBe(expected.phone);
  });

  it('decides on every call, so a bridge placed later counts', () => {
    expect(clientPlatformHeader()).toBe('web');
    window.__umbraHost = bridge();
    expect(clientPlatformHeader({ enginePlatform: () => 'Win32' })).toBe('windows');
  });
});

describe('openUrl', () => {
  it('asks the host to open the address when the bridge is there', async () => {
    const host = bridge();
    window.__umbraHost = host;
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await openUrl('tel:+13035550100');
    expect(host.invoke).toHaveBeenCalledWith('opener', 'openUrl', { url: 'tel:+13035550100' });
    expect(open).not.toHaveBeenCalled();
  });

  it('passes a refusal of the host on', async () => {
    window.__umbraHost = {
      invoke: vi.fn(async () => {
        throw new Error('opener.openUrl refused');
      }),
    };
    await expect(openUrl('file:///etc/passwd')).rejects.toThrow('opener.openUrl refused');
  });

  it.each(['https://svc.example.test/privacy', 'HTTP://127.0.0.1:8787/terms', 'mailto:help@example.com', 'tel:+13035550100'])(
    'opens %s in a new window without a handle back to the client in a browser',
    async (url) => {
      const open = vi.spyOn(window, 'open').mockImplementation(() => null);
      await openUrl(url);
      expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
    },
  );

  it.each([
    'javascript:alert(1)',
    'file:///etc/passwd',
    'data:text/html,<b>x</b>',
    'ftp://example.com/x',
    'umbra://localhost/index.html',
    'https:',
    'https:/x',
    'mailto:',
    'https://example.com/\nSet-Cookie: x',
    `https://example.com/${'a'.repeat(9000)}`,
    'not an address',
    '',
  ])('refuses %s in a browser, as the host would', async (url) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await expect(openUrl(url)).rejects.toThrow('opener.openUrl refused');
    expect(open).not.toHaveBeenCalled();
  });
});

describe('maps', () => {
  it.each([
    {
      name: 'directions',
      point: { latitude: 39.57, longitude: -104.85 },
      directions: true,
      url: 'https://maps.example.test/maps/dir/?api=1&destination=39.57,-104.85',
    },
    {
      name: 'a search',
      point: { latitude: 39.57, longitude: -104.85 },
      directions: false,
      url: 'https://maps.example.test/maps/search/?api=1&query=39.57,-104.85',
    },
    {
      name: 'whole numbers and zero',
      point: { latitude: 40, longitude: 0 },
      directions: true,
      url: 'https://maps.example.test/maps/dir/?api=1&destination=40,0',
    },
    {
      name: 'a tiny value in plain decimals',
      point: { latitude: 1e-7, longitude: -2e-7 },
      directions: false,
      url: 'https://maps.example.test/maps/search/?api=1&query=0.0000001,-0.0000002',
    },
  ])('builds the web-map address for $name', ({ point, directions, url }) => {
    expect(mapUrl(point, directions, 'https://maps.example.test/')).toBe(url);
  });

  it('refuses a position that is not a number', () => {
    expect(() => mapUrl({ latitude: Number.NaN, longitude: 1 }, true, 'https://m.test')).toThrow(RangeError);
  });

  it('opens the map on the host from the settings, without the label', async () => {
    const host = bridge();
    window.__umbraHost = host;
    await openMap({ latitude: 39.57, longitude: -104.85 }, 'KAPA', true);
    expect(host.invoke).toHaveBeenCalledWith('opener', 'openUrl', {
      url: `${__UMBRA_SETTINGS__.webMapHost}/maps/dir/?api=1&destination=39.57,-104.85`,
    });
  });
});

describe('saveFile', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('downloads the text under the file name, yields "saved" at once and releases the object after 10 s', async () => {
    const create = vi.fn((_blob: Blob) => 'blob:umbra/1');
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const clicks: HTMLAnchorElement[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this);
    });
    await expect(saveFile('earnings.csv', 'a,b\n1,2\n')).resolves.toBe('saved');
    expect(click).toHaveBeenCalledTimes(1);
    expect(clicks[0]!.download).toBe('earnings.csv');
    expect(clicks[0]!.href).toBe('blob:umbra/1');
    expect(clicks[0]!.isConnected).toBe(false);
    const blob = create.mock.calls[0]![0];
    expect(blob.type).toBe('text/csv;charset=utf-8');
    expect(await blob.text()).toBe('a,b\n1,2\n');
    vi.advanceTimersByTime(9_999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:umbra/1');
  });

  it('uses the given media type', async () => {
    const create = vi.fn((_blob: Blob) => 'blob:umbra/2');
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: vi.fn() });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    await saveFile('notes.txt', 'x', 'text/plain');
    expect(create.mock.calls[0]![0].type).toBe('text/plain;charset=utf-8');
  });
});

describe('saveFileNamed', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    Object.assign(URL, { createObjectURL: vi.fn(() => 'blob:umbra/3'), revokeObjectURL: vi.fn() });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__umbraHost;
  });

  it('takes the name the desktop host reports it saved under', async () => {
    installFakeHost();
    const saving = saveFileNamed('ledger.csv', 'a', 'text/csv', window);
    await Promise.resolve();
    (window as Window & { __umbraFileSaved?: (name: string) => void }).__umbraFileSaved!('ledger (1).csv');
    await expect(saving).resolves.toEqual({ result: 'saved', name: 'ledger (1).csv' });
    expect('__umbraFileSaved' in window).toBe(false);
  });

  it('falls back to the name asked for when the host says nothing, and outside the host at once', async () => {
    installFakeHost();
    const saving = saveFileNamed('ledger.csv', 'a', 'text/csv', window, 3_000);
    await vi.advanceTimersByTimeAsync(3_000);
    await expect(saving).resolves.toEqual({ result: 'saved', name: 'ledger.csv' });
    delete window.__umbraHost;
    await expect(saveFileNamed('spend.csv', 'a')).resolves.toEqual({ result: 'saved', name: 'spend.csv' });
  });
});
