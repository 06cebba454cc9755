import { fireEvent, render, screen } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { PhotoViewer } from './PhotoViewer';
import type { Photo } from './records';
import { viewable } from './viewer';

const photo = (id: string, url: string | null, caption: string | null = null): Photo => ({
  id,
  url,
  caption,
  uploadedByName: 'Dana Li',
  uploadedByRole: 'OPERATOR',
  at: '2026-03-01T12:00:00Z',
});
const A = photo('a', 'https://store.test/a', 'Left gear');
const B = photo('b', null);
const C = photo('c', 'https://store.test/c');

function Harness({ photos, start, onClose = () => undefined }: { photos: Photo[]; start: number; onClose?: () => void }) {
  const [index, setIndex] = useState(start);
  return <PhotoViewer photos={photos} index={index} onIndex={setIndex} onClose={onClose} />;
}

describe('which photos the viewer shows', () => {
  it.each([
    { name: 'the middle of three has no image: the third is the second of two', photos: [A, B, C], chosen: 2, count: 2, current: 1 },
    { name: 'a chosen photo without an image opens on the first', photos: [A, B, C], chosen: 1, count: 2, current: 0 },
    { name: 'none with an image', photos: [B], chosen: 0, count: 0, current: 0 },
  ])('$name', ({ photos, chosen, count, current }) => {
    const v = viewable(photos, chosen);
    expect([v.photos.length, v.current]).toEqual([count, current]);
  });
});

describe('the photo viewer', () => {
  it('counts only photos with an image and wraps around with the buttons and the arrow keys', () => {
    render(<Harness photos={[A, B, C]} start={2} />);
    const dialog = screen.getByRole('dialog', { name: 'Photo' });
    expect(dialog).toHaveTextContent('2 of 2 · Operator ·');
    expect(screen.getByRole('button', { name: 'Close' })).toHaveFocus();
    fireEvent.click(screen.getByRole('button', { name: 'Next photo' }));
    expect(dialog).toHaveTextContent('1 of 2');
    expect(screen.getByRole('img')).toHaveAccessibleName('Left gear');
    expect(screen.getByText('Left gear', { selector: 'p' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(dialog).toHaveTextContent('2 of 2');
    expect(screen.getByRole('img')).toHaveAccessibleName('Photo added by Dana Li');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(dialog).toHaveTextContent('1 of 2');
    fireEvent.click(screen.getByRole('button', { name: 'Previous photo' }));
    expect(dialog).toHaveTextContent('2 of 2');
  });

  it('shows no count and no steps for a single photo, and the arrow keys do nothing', () => {
    render(<Harness photos={[B, C]} start={1} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog).not.toHaveTextContent('of');
    expect(screen.queryByRole('button', { name: 'Next photo' })).toBeNull();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(screen.getByRole('img')).toHaveAttribute('src', C.url);
  });

  it('closes on Escape and on the backdrop, not on the image or the bar', () => {
    const onClose = vi.fn();
    const { container } = render(<Harness photos={[A, C]} start={0} onClose={onClose} />);
    fireEvent.click(screen.getByRole('img'));
    fireEvent.click(screen.getByText(/1 of 2/));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(container.querySelector('.photo-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
