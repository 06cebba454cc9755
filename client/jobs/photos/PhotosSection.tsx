import './photos.css';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { ApiError, type ApiClient } from '../../core/api';
import { formatDateTime } from '../../core/format';
import { Icon } from '../../core/ui';
import { addPhoto, listPhotos } from './api';
import { PhotoViewer } from './PhotoViewer';
import { roleLabel, type Photo } from './records';

export interface PhotosSectionProps {
  api: ApiClient;
  jobId: string;
  /** The job's `canAddPhotos`. */
  canAdd: boolean;
  /** The note under the heading. */
  note: string;
}

/** The accepted files, as the chooser filters them. */
export const ACCEPTED_PHOTO_TYPES = 'image/jpeg,image/png,image/webp';

type Load = { phase: 'loading' } | { phase: 'failed' } | { phase: 'loaded'; photos: Photo[] };

/** The sentence for a failed upload. */
export function uploadFailureText(failure: unknown): string {
  if (failure instanceof ApiError) {
    return failure.code === 'offline' ? 'The upload did not finish. Check your signal and try again.' : failure.message;
  }
  return 'The upload did not finish. Try again.';
}

/** The job's photos: thumbnails that open the viewer, and "Add a photo" for those who may. */
export function PhotosSection({ api, jobId, canAdd, note }: PhotosSectionProps) {
  const [load, setLoad] = useState<Load>({ phase: 'loading' });
  const [uploading, setUploading] = useState(false);
  const [failure, setFailure] = useState('');
  const [open, setOpen] = useState<number | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  const reload = useCallback(async () => {
    try {
      setLoad({ phase: 'loaded', photos: await listPhotos(api, jobId) });
    } catch {
      setLoad({ phase: 'failed' });
    }
  }, [api, jobId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const upload = async (file: File) => {
    setFailure('');
    setUploading(true);
    try {
      await addPhoto(api, jobId, file);
      await reload();
    } catch (error) {
      setFailure(uploadFailureText(error));
    } finally {
      setUploading(false);
      // The same file can be chosen again.
      if (chooser.current) chooser.current.value = '';
    }
  };

  if (!canAdd && load.phase === 'loaded' && load.photos.length === 0) return null;
  const photos = load.phase === 'loaded' ? load.photos : [];
  return (
    <section class="section photos" aria-labelledby="photos-title">
      <h2 id="photos-title">Photos</h2>
      <p class="section-note">{note}</p>
      {load.phase === 'loading' && <p class="meta">Loading…</p>}
      {load.phase === 'failed' && <p class="meta">Photos could not be loaded.</p>}
      {load.phase === 'loaded' && photos.length === 0 && <p class="meta">No photos yet.</p>}
      {photos.length > 0 && (
        <ul class="photo-grid">
          {photos.map((photo, i) => (
            <li key={photo.id} class="photo-tile">
              {photo.url ? (
                <button type="button" class="photo-thumb" onClick={() => setOpen(i)}>
                  <img src={photo.url} loading="lazy" alt={photo.caption || `Photo added by ${photo.uploadedByName}`} />
                </button>
              ) : (
                <div class="photo-thumb photo-missing">Photo unavailable</div>
              )}
              <p class="meta">
                {roleLabel(photo.uploadedByRole)} · {formatDateTime(photo.at)}
                {photo.caption ? ` · ${photo.caption}` : ''}
              </p>
            </li>
          ))}
        </ul>
      )}
      {canAdd && (
        <>
          <input
            ref={chooser}
            id={`photo-file-${jobId}`}
            class="sr-only"
            type="file"
            accept={ACCEPTED_PHOTO_TYPES}
            tabIndex={-1}
            aria-hidden="true"
            disabled={uploading}
            onChange={(e) => {
              const file = e.currentTarget.files?.[0];
              if (file) void upload(file);
            }}
          />
          <button type="button" class="secondary" disabled={uploading} onClick={() => chooser.current?.click()}>
            <Icon name="camera" size={18} />
            {uploading ? 'Uploading…' : 'Add a photo'}
          </button>
        </>
      )}
      {failure !== '' && (
        <p class="notice error" role="alert">
          {failure}
        </p>
      )}
      {open !== null && <PhotoViewer photos={photos} index={open} onIndex={setOpen} onClose={() => setOpen(null)} />}
    </section>
  );
}
