import type { Photo } from './records';

/** The photos the viewer can show, and where the chosen one stands among them. */
export interface Viewable {
  photos: Photo[];
  /** Index into `photos`; the first when the chosen photo has no image. */
  current: number;
}

/** Only photos with an address take part; the chosen photo's place among them. */
export function viewable(all: readonly Photo[], chosen: number): Viewable {
  const photos: Photo[] = [];
  let current = 0;
  all.forEach((photo, i) => {
    if (!photo.url) return;
    if (i === chosen) current = photos.length;
    photos.push(photo);
  });
  return { photos, current };
}

/** The next (+1) or previous (-1) place, wrapping around at both ends. */
export function step(current: number, count: number, by: 1 | -1): number {
  if (count === 0) return 0;
  return (current + by + count) % count;
}

/** The index in the full list of the photo at a place among the viewable ones. */
export function indexOf(all: readonly Photo[], photo: Photo | undefined): number {
  return photo ? all.indexOf(photo) : 0;
}
