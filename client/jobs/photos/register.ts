import { registerJobSlot } from '../slots';

// The job page's photos and incident reports; their code loads the first time a slot shows.
registerJobSlot('photos', () => import('./slots').then((m) => m.PhotosSlot));
registerJobSlot('incidents', () => import('./slots').then((m) => m.IncidentsSlot));
