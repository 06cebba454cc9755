import { fireEvent, render, screen } from '@testing-library/preact';
import { Pager } from './Pager';

describe('Pager', () => {
  it.each([
    { name: 'first page, nothing more', cursor: null, next: null, buttons: [] },
    { name: 'first page with more', cursor: null, next: 'c2', buttons: ['Show more'] },
    { name: 'a later page with more', cursor: 'c2', next: 'c3', buttons: ['Back to start', 'Show more'] },
    { name: 'the last page', cursor: 'c3', next: null, buttons: ['Back to start'] },
    { name: 'empty texts count as unset', cursor: '', next: '', buttons: [] },
  ])('$name shows $buttons', ({ cursor, next, buttons }) => {
    const { container } = render(<Pager cursor={cursor} next={next} onChange={() => {}} label="Open requests pages" />);
    expect(screen.queryAllByRole('button').map((b) => b.textContent)).toEqual(buttons);
    if (buttons.length === 0) expect(container.innerHTML).toBe('');
  });

  it('"Show more" sets the next cursor and "Back to start" drops the cursor', () => {
    const onChange = vi.fn();
    render(<Pager cursor="c2" next="c3" onChange={onChange} label="Open requests pages" />);
    fireEvent.click(screen.getByRole('button', { name: 'Show more' }));
    fireEvent.click(screen.getByRole('button', { name: 'Back to start' }));
    expect(onChange.mock.calls).toEqual([['c3'], [null]]);
  });
});
