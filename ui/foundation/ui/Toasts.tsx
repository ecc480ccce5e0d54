import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Icon } from './Icon';
import { KEEP_LIVE_ATTR } from './layerStack';

export const TOAST_MS = 4000;

export interface ToastInput {
  text: string;
  tone?: 'good' | 'bad';
  action?: { label: string; onClick: () => void };
}

interface ShownToast extends ToastInput {
  id: number;
}

type ShowToast = (toast: ToastInput | string) => void;

const ToastContext = createContext<ShowToast>(() => undefined);

export function useToast(): ShowToast {
  return useContext(ToastContext);
}

/** One toast at a time; a new one replaces the old and each lives four seconds. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [toast, setToast] = useState<ShownToast | null>(null);
  const show = useCallback<ShowToast>((t) => {
    const input = typeof t === 'string' ? { text: t } : t;
    setToast({ ...input, id: Date.now() + Math.random() });
  }, []);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  const value = useMemo(() => show, [show]);
  return (
    <ToastContext.Provider value={value}>
      {children}
      {/* Stays live under panels and dialogs: a payment saved in an open form is still announced. */}
      <div className="toast-line" role="status" aria-live="polite" {...{ [KEEP_LIVE_ATTR]: '' }}>
        {toast && (
          <div key={toast.id} className={`toast tone-${toast.tone ?? 'good'}`}>
            <Icon name={toast.tone === 'bad' ? 'alert' : 'check'} />
            <span>{toast.text}</span>
            {toast.action && (
              <button
                type="button"
                className="toast-action"
                onClick={() => {
                  toast.action!.onClick();
                  setToast(null);
                }}
              >
                {toast.action.label}
              </button>
            )}
          </div>
        )}
      </div>
    </ToastContext.Provider>
  );
}
