import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { json, ok, setupApi, type StubAnswer } from '../../core/api/testing';
import { PhotosSection } from './PhotosSection';

const PHOTO = {
  id: 'p1',
  url: 'https://store.test/p1',
  caption: null,
  uploadedByName: 'Sam Reyes',
  uploadedByRole: 'MECHANIC',
  at: '2026-03-01T12:00:00Z',
};
const SLOT = { uploadUrl: 'https://store.test/put/p2', contentType: 'image/png', photoId: 'p2' };

function mount(canAdd: boolean, ...answers: StubAnswer[]) {
  const setup = setupApi({ token: 't', answers });
  const view = render(<PhotosSection api={setup.api} jobId="j1" canAdd={canAdd} note="Show the mechanic." />);
  return { ...setup, ...view };
}

function choose(container: Element) {
  const input = container.querySelector<HTMLInputElement>('input[type=file]')!;
  const file = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], 'gear.png', { type: 'image/png' });
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  fireEvent.change(input);
}

describe('the photos section', () => {
  it('is left out for a viewer who may not add photos when there are none', async () => {
    const { container } = mount(false, ok([]));
    await waitFor(() => expect(container).toBeEmptyDOMElement());
  });

  it('shows a photo but no "Add a photo" to a viewer who may not add', async () => {
    mount(false, ok([PHOTO, { ...PHOTO, id: 'p0', url: null }]));
    expect(await screen.findByRole('button', { name: 'Photo added by Sam Reyes' })).toBeInTheDocument();
    expect(screen.getByText('Photo unavailable')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Add a photo' })).toBeNull();
  });

  it('uploads in three steps and lists the photo afterwards', async () => {
    const { container, requests } = mount(true, ok([]), ok(SLOT, 201), new Response(null, { status: 201 }), ok(PHOTO), ok([PHOTO]));
    await screen.findByText('No photos yet.');
    choose(container);
    expect(await screen.findByRole('button', { name: 'Photo added by Sam Reyes' })).toBeInTheDocument();
    expect(requests.map((r) => `${r.method} ${r.url.replace(/^https:\/\/[^/]+/, '')}`)).toEqual([
      'GET /api/v1/jobs/j1/photos',
      'POST /api/v1/jobs/j1/photos',
      'PUT /put/p2',
      'PATCH /api/v1/jobs/j1/photos',
      'GET /api/v1/jobs/j1/photos',
    ]);
  });

  it.each([
    {
      name: 'a store refusal',
      put: new Response('too big', { status: 413 }),
      text: 'The upload was refused. Try again, or pick a smaller photo.',
    },
    { name: 'no connection', put: new TypeError('Failed to fetch'), text: 'The upload did not finish. Check your signal and try again.' },
  ])('reports $name and confirms nothing', async ({ put, text }) => {
    const { container, requests } = mount(true, ok([]), ok(SLOT, 201), put);
    await screen.findByText('No photos yet.');
    choose(container);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(requests.some((r) => r.method === 'PATCH')).toBe(false);
    expect(screen.getByRole('button', { name: 'Add a photo' })).toBeEnabled();
  });

  it('shows the service’s own sentence when it refuses the photo', async () => {
    const { container } = mount(
      true,
      ok([]),
      json(422, { error: { code: 'validation_failed', message: 'Photos must be JPEG, PNG or WebP images.' } }),
    );
    await screen.findByText('No photos yet.');
    choose(container);
    expect(await screen.findByRole('alert')).toHaveTextContent('Photos must be JPEG, PNG or WebP images.');
  });
});
