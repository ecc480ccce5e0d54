// Window-level shortcuts stand down while any modal is open; modals register here.
let open = 0;

export function pushModal(): () => void {
  open += 1;
  let done = false;
  return () => {
    if (!done) open -= 1;
    done = true;
  };
}

export function isModalOpen(): boolean {
  return open > 0;
}
