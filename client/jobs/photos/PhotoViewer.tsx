import './photos.css';
import { useEffect, useRef } from 'preact/hooks';
import { formatDateTime } from '../../core/format';
import type { Photo } from './records';
import { roleLabel } from './records';
import { indexOf, step, viewable } from './viewer';

export interface PhotoViewerProps {
  photos: readonly Photo[];
  /** The chosen photo's index in `photos`. */
  index: number;
  onIndex: (index: number) => void;
  onClose: () => void;
}

/**
 * A photo full size in a modal dialog. Only photos with an image take part; previous and next wrap
 * around; Escape closes, the arrow keys move; a click on the backdrop closes.
 */
export function PhotoViewer({ photos, index, onIndex, onClose }: PhotoViewerProps) {
  const { photos: shown, current } = viewable(photos, index);
  const photo = shown[current];
  const many = shown.length > 1;
  const closeRef = useRef<HTMLButtonElement>(null);
  const go = (by: 1 | -1) => onIndex(indexOf(photos, shown[step(current, shown.length, by)]));

  useEffect(() => {
    const opener = document.activeElement as HTMLElement | null;
    closeRef.current?.focus();
    return () => opener?.focus?.();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose();
      } else if (many && event.key === 'ArrowRight') {
        event.preventDefault();
        go(1);
      } else if (many && event.key === 'ArrowLeft') {
        event.preventDefault();
        go(-1);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!photo) return null;
  return (
    <div class="photo-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div class="photo-viewer" role="dialog" aria-modal="true" aria-label="Photo">
        <div class="photo-bar">
          <span>
            {many ? `${current + 1} of ${shown.length} · ` : ''}
            {roleLabel(photo.uploadedByRole)} · {formatDateTime(photo.at)}
          </span>
          <button type="button" class="secondary" ref={closeRef} onClick={onClose}>
            Close
          </button>
        </div>
        <img class="photo-full" src={photo.url ?? ''} alt={photo.caption || `Photo added by ${photo.uploadedByName}`} />
        {photo.caption && <p class="photo-caption">{photo.caption}</p>}
        {many && (
          <div class="actions photo-steps">
            <button type="button" class="secondary" aria-label="Previous photo" onClick={() => go(-1)}>
              ← Previous
            </button>
            <button type="button" class="secondary" aria-label="Next photo" onClick={() => go(1)}>
              Next →
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
