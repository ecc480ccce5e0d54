import { useServices } from '../app/services';
import { useRegistry } from './registry';
import { useShell } from './ShellContext';

export function useSelectedTitle(): string | null {
  const { mode } = useServices();
  const { screens } = useRegistry();
  const { model } = useShell();
  if (!model.selectedId) return null;
  if (mode !== 'demo') return model.selectedId;
  const id = model.selectedId;
  for (const s of screens) {
    const title = s.demoTitle?.(id);
    if (title) return title;
  }
  return null;
}
