import { useMutation, type UseMutationOptions } from '@tanstack/react-query';
import { useCallback, useRef } from 'react';

/**
 * One submission at a time: `submit` answers false when a submission is already running, so
 * a double click or a held Enter never sends twice. Results arriving after the form closed
 * are dropped, because per-call callbacks do not fire once the form is gone.
 */
export function useWriteAction<TData, TVars>(options: UseMutationOptions<TData, Error, TVars>) {
  const mutation = useMutation(options);
  const running = useRef(false);
  const submit = useCallback(
    (vars: TVars, callbacks?: { onSuccess?: (data: TData) => void; onError?: (e: Error) => void }) => {
      if (running.current) return false;
      running.current = true;
      mutation.mutate(vars, {
        onSuccess: callbacks?.onSuccess ? (d) => callbacks.onSuccess!(d) : undefined,
        onError: callbacks?.onError ? (e) => callbacks.onError!(e) : undefined,
        onSettled: () => {
          running.current = false;
        },
      });
      return true;
    },
    [mutation],
  );
  return { ...mutation, submit };
}
