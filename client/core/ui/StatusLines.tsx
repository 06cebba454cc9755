/** The quiet line a screen or section shows while its content loads; read out when it appears. */
export function LoadingLine() {
  return (
    <p class="meta" role="status">
      Loading…
    </p>
  );
}

/** The line that says what went wrong, read out at once; nothing while there is no such line. */
export function ErrorLine({ text }: { text: string | null | undefined }) {
  if (!text) return null;
  return (
    <p class="error" role="alert">
      {text}
    </p>
  );
}
