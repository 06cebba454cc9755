/** The placeholder frame; the app root with sign-in and navigation replaces it. */
export function App() {
  return (
    <main class="shell">
      <h1 class="wordmark">Umbra Vazovodo</h1>
    </main>
  );
}
