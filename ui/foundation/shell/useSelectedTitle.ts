import { useServices } from '../app/services';
import { demoRecordTitle } from '../demo/titles';
import { useShell } from './ShellContext';

export function useSelectedTitle(): string | null {
  const { mode } = useServices();
  const { model } = useShell();
  if (!model.selectedId) return null;
  return mode === 'demo' ? demoRecordTitle(model.selectedId) : model.selectedId;
}
