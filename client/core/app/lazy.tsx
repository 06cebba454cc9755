import type { ComponentType } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { ErrorLine, LoadingLine } from '../ui/StatusLines';

/**
 * A screen whose code arrives as a chunk of its own, fetched the first time it is shown. Until
 * then a quiet loading line stands in; a chunk that cannot be fetched says so, and the next
 * showing tries again.
 */
export function lazyScreen<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;

  function LazyScreen(props: P) {
    const [Screen, setScreen] = useState<ComponentType<P> | null>(() => loaded);
    const [failed, setFailed] = useState(false);

    useEffect(() => {
      if (Screen) return;
      let live = true;
      pending ??= load();
      pending.then(
        (component) => {
          loaded = component;
          if (live) setScreen(() => component);
        },
        () => {
          pending = null;
          if (live) setFailed(true);
        },
      );
      return () => {
        live = false;
      };
    }, []);

    if (Screen) return <Screen {...props} />;
    if (failed) return <ErrorLine text="This screen could not be loaded. Check the connection, then open it again." />;
    return <LoadingLine />;
  }
  return LazyScreen;
}
