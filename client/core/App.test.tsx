import { render, screen } from '@testing-library/preact';
import { App } from './App';

describe('App', () => {
  it('shows the wordmark as the page heading', () => {
    render(<App />);
    expect(screen.getByRole('heading', { name: 'Umbra Vazovodo' })).toBeInTheDocument();
  });
});
