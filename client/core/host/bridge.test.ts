import { desktopHostPresent, host, HostAnswerError, invokeHost, NoHostError } from './bridge';

afterEach(() => {
  delete window.__umbraHost;
});

describe('host bridge', () => {
  it('is absent in a browser, and calls reject with NoHostError', async () => {
    expect(desktopHostPresent()).toBe(false);
    await expect(invokeHost('notification', 'notify', { title: 'x' })).rejects.toBeInstanceOf(NoHostError);
    await expect(host.process.relaunch()).rejects.toThrow('No desktop host for process.relaunch.');
  });

  it('ignores a bridge object without invoke', () => {
    window.__umbraHost = {} as never;
    expect(desktopHostPresent()).toBe(false);
  });

  it.each([
    {
      name: 'notify',
      call: () => host.notification.notify('New job', 'N123 at KAPA'),
      args: ['notification', 'notify', { title: 'New job', body: 'N123 at KAPA' }],
      answer: null,
      result: undefined,
    },
    {
      name: 'isPermissionGranted',
      call: () => host.notification.isPermissionGranted(),
      args: ['notification', 'isPermissionGranted'],
      answer: true,
      result: true,
    },
    {
      name: 'requestPermission',
      call: () => host.notification.requestPermission(),
      args: ['notification', 'requestPermission'],
      answer: 'granted',
      result: 'granted',
    },
    {
      name: 'openUrl',
      call: () => host.opener.openUrl('https://x.test'),
      args: ['opener', 'openUrl', { url: 'https://x.test' }],
      answer: null,
      result: undefined,
    },
    { name: 'updater check with nothing new', call: () => host.updater.check(), args: ['updater', 'check'], answer: null, result: null },
    {
      name: 'updater check with a release',
      call: () => host.updater.check(),
      args: ['updater', 'check'],
      answer: { rid: 3, version: '0.2.3' },
      result: { rid: 3, version: '0.2.3' },
    },
    {
      name: 'updater install',
      call: () => host.updater.install(3),
      args: ['updater', 'install', { rid: 3 }],
      answer: null,
      result: undefined,
    },
    { name: 'relaunch', call: () => host.process.relaunch(), args: ['process', 'relaunch'], answer: null, result: undefined },
    { name: 'secrets get with nothing stored', call: () => host.secrets.get(), args: ['secrets', 'get'], answer: '', result: null },
    {
      name: 'secrets set',
      call: () => host.secrets.set('tok'),
      args: ['secrets', 'set', { value: 'tok' }],
      answer: null,
      result: undefined,
    },
  ])('$name goes through invoke', async ({ call, args, answer, result }) => {
    const invoke = vi.fn(async () => answer);
    window.__umbraHost = { invoke };
    expect(desktopHostPresent()).toBe(true);
    await expect(call()).resolves.toEqual(result);
    expect(invoke).toHaveBeenCalledWith(...args);
  });

  it.each([
    { name: 'no version', answer: { rid: 3 } },
    { name: 'a rid of the wrong kind', answer: { rid: {}, version: '0.2.3' } },
    { name: 'a bare string', answer: '0.2.3' },
  ])('refuses an update answer with $name', async ({ answer }) => {
    window.__umbraHost = { invoke: async () => answer };
    await expect(host.updater.check()).rejects.toBeInstanceOf(HostAnswerError);
  });

  it('passes a refusal on', async () => {
    window.__umbraHost = {
      invoke: async () => {
        throw new Error('process.exit is not allowed');
      },
    };
    await expect(invokeHost('process', 'exit')).rejects.toThrow('process.exit is not allowed');
  });
});
