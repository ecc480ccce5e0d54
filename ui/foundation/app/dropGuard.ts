function isTextField(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return !target.readOnly && !target.disabled;
  if (target instanceof HTMLInputElement) {
    const textual = ['text', 'search', 'email', 'tel', 'url', 'number', 'password', ''].includes(target.type);
    return textual && !target.readOnly && !target.disabled;
  }
  return target instanceof HTMLElement && target.isContentEditable;
}

function carriesFiles(e: DragEvent): boolean {
  const types = e.dataTransfer?.types;
  return !!types && Array.from(types).includes('Files');
}

/**
 * A file dropped on the window would make the web view open it in place of the program.
 * Files are refused everywhere; text may still be dropped into text fields.
 */
export function installDropGuard(scope: Window): () => void {
  const guard = (e: DragEvent) => {
    if (carriesFiles(e) || !isTextField(e.target)) {
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
    }
  };
  scope.addEventListener('dragover', guard);
  scope.addEventListener('drop', guard);
  return () => {
    scope.removeEventListener('dragover', guard);
    scope.removeEventListener('drop', guard);
  };
}
