import { render, screen } from '@testing-library/preact';
import { lazyScreen } from './lazy';

function Hello({ name }: { name: string }) {
  return <h1>Hello {name}</h1>;
}

describe('lazyScreen', () => {
  it('shows a loading line, then the screen with its props, and fetches the chunk once', async () => {
    const load = vi.fn(() => Promise.resolve(Hello));
    const Screen = lazyScreen(load);
    const { unmount } = render(<Screen name="Ada" />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading…');
    expect(await screen.findByRole('heading', { name: 'Hello Ada' })).toBeInTheDocument();
    unmount();

    render(<Screen name="Grace" />);
    expect(screen.getByRole('heading', { name: 'Hello Grace' })).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('says so when the chunk cannot be fetched, and tries again the next time', async () => {
    const load = vi.fn<() => Promise<typeof Hello>>().mockRejectedValueOnce(new TypeError('Failed to fetch')).mockResolvedValueOnce(Hello);
    const Screen = lazyScreen<{ name: string }>(load);
    const { unmount } = render(<Screen name="Ada" />);
    expect(await screen.findByRole('alert')).toHaveTextContent('This screen could not be loaded.');
    unmount();

    render(<Screen name="Ada" />);
    expect(await screen.findByRole('heading', { name: 'Hello Ada' })).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
