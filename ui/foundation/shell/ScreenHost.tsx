import { Suspense } from 'react';
import { Spinner } from '../ui/Spinner';
import { useRegistry } from './registry';
import type { ScreenModel } from './screenModel';

export function ScreenHost({ model }: { model: ScreenModel }) {
  const Screen = useRegistry().entry(model.screen).component;
  // A new open request (or a forced fresh Settings) recreates the screen, so the same request can be made twice.
  const key = `${model.screen}:${model.open ? model.openCounter : 0}:${model.settings.fresh}`;
  return (
    <Suspense
      fallback={
        <div className="screen-loading" role="status">
          <Spinner />
          <span>Yükleniyor…</span>
        </div>
      }
    >
      <Screen key={key} />
    </Suspense>
  );
}
