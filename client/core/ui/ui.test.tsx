import { render, screen } from '@testing-library/preact';
import { Avatar, initials } from './Avatar';
import { Field } from './Field';
import { ICON_NAMES, Icon } from './Icon';
import { LogoMark } from './LogoMark';
import { TabBar } from './TabBar';

describe('initials', () => {
  it.each([
    { name: 'Ada Lovelace', out: 'AL' },
    { name: 'ada lovelace king', out: 'AL' },
    { name: '  Grace   Hopper  ', out: 'GH' },
    { name: 'Cher', out: 'C' },
    { name: 'Émile Zola', out: 'ÉZ' },
    { name: '', out: '?' },
    { name: '   ', out: '?' },
    { name: null, out: '?' },
    { name: undefined, out: '?' },
  ])('"$name" reads $out', ({ name, out }) => {
    expect(initials(name)).toBe(out);
  });

  it('sizes the letters at 38 % of the badge', () => {
    const { container } = render(<Avatar name="Ada Lovelace" size={50} />);
    const badge = container.querySelector('.avatar') as HTMLElement;
    expect(badge.textContent).toBe('AL');
    expect(badge.style.width).toBe('50px');
    expect(badge.style.fontSize).toBe('19px');
  });
});

describe('Icon', () => {
  it('has twenty outline icons on a 24 grid, hidden from assistive technology', () => {
    expect(ICON_NAMES).toHaveLength(20);
    for (const name of ICON_NAMES) {
      const { container, unmount } = render(<Icon name={name} />);
      const svg = container.querySelector('svg')!;
      expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
      expect(svg.getAttribute('aria-hidden')).toBe('true');
      expect(svg.getAttribute('fill')).toBe('none');
      expect(svg.getAttribute('width')).toBe('20');
      expect(svg.querySelectorAll('path').length).toBeGreaterThan(0);
      unmount();
    }
  });
});

describe('LogoMark', () => {
  it.each([
    { size: 44, inner: '4.5', outer: '3.5' },
    { size: 40, inner: '4.5', outer: '3.5' },
    { size: 32, inner: '6.75', outer: '5.25' },
  ])('draws eight arcs with strokes $inner/$outer at $size px', ({ size, inner, outer }) => {
    const { container } = render(<LogoMark size={size} />);
    const arcs = [...container.querySelectorAll('g path')];
    expect(arcs).toHaveLength(8);
    expect(arcs.slice(0, 4).map((p) => p.getAttribute('stroke-width'))).toEqual(Array(4).fill(inner));
    expect(arcs.slice(4).map((p) => p.getAttribute('stroke-width'))).toEqual(Array(4).fill(outer));
    expect(arcs[0]!.getAttribute('d')).toBe('M59.74 25.89A26 26 0 0 1 74.11 40.26');
  });
});

describe('Field', () => {
  it('shows the error as an alert instead of the hint and ties it to the control', () => {
    render(
      <Field label="Password" hint="At least 12 characters." error="Too short.">
        <input type="password" />
      </Field>,
    );
    const input = screen.getByLabelText('Password');
    expect(screen.getByRole('alert')).toHaveTextContent('Too short.');
    expect(screen.queryByText('At least 12 characters.')).toBeNull();
    expect(input).toHaveAttribute('aria-invalid', 'true');
    expect(input).toHaveAccessibleDescription('Too short.');
  });

  it('shows the hint when there is no error', () => {
    render(
      <Field label="Email" hint="We never share it.">
        <input type="email" />
      </Field>,
    );
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByLabelText('Email')).toHaveAccessibleDescription('We never share it.');
  });
});

describe('TabBar', () => {
  it('marks the active tab as the current page and reports selections', () => {
    const chosen: string[] = [];
    render(
      <TabBar
        tabs={[
          { key: 'jobs', label: 'Your jobs', icon: 'clipboard' },
          { key: 'account', label: 'Account', icon: 'user' },
        ]}
        active="jobs"
        onSelect={(key) => chosen.push(key)}
      />,
    );
    expect(screen.getByRole('navigation', { name: 'Sections' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Your jobs' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByRole('button', { name: 'Account' })).not.toHaveAttribute('aria-current');
    screen.getByRole('button', { name: 'Account' }).click();
    expect(chosen).toEqual(['account']);
  });
});
