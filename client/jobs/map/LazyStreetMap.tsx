import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import type { StreetMapProps } from './StreetMap';

type Loaded = { kind: 'loading' } | { kind: 'ready'; StreetMap: (p: StreetMapProps) => ComponentChildren } | { kind: 'failed' };

/** A street map once `load` has brought its chunk; the fallback if the chunk cannot be loaded. */
export function LazyStreetMap(props: StreetMapProps & { load: () => Promise<(p: StreetMapProps) => ComponentChildren> }) {
  const { load, ...map } = props;
  const [state, setState] = useState<Loaded>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    load().then(
      (StreetMap) => live && setState({ kind: 'ready', StreetMap }),
      () => live && setState({ kind: 'failed' }),
    );
    return () => {
      live = false;
    };
  }, []);
  if (state.kind === 'failed') return <>{map.fallback}</>;
  if (state.kind === 'loading') return <div class="street-map" aria-busy="true" />;
  const { StreetMap } = state;
  return <StreetMap {...map} />;
}
