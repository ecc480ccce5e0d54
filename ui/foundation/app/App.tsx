import { QueryClientProvider } from '@tanstack/react-query';
import { useEffect } from 'react';
import { SignInScreen } from '../signin/SignInScreen';
import { Shell } from '../shell/Shell';
import { ToastProvider } from '../ui/Toasts';
import { useSessionState } from './hooks';
import { ServicesContext, type AppServices } from './services';
import { refreshOnScreen } from '../cache/queryClient';
import { installDropGuard } from './dropGuard';
import { RegistryContext, type ScreenRegistry } from '../shell/registry';

function Gate() {
  const state = useSessionState();
  // Keyed by status so every sign-in starts from a fresh shell on the home screen.
  return state.status === 'signedIn' ? <Shell key="shell" /> : <SignInScreen key="signin" />;
}

export function App({ services, registry }: { services: AppServices; registry: ScreenRegistry }) {
  useEffect(() => {
    void services.gate.start();
    services.updates.start();
    return () => services.updates.stop();
  }, [services]);

  useEffect(() => installDropGuard(window), []);

  // F5 and Ctrl+R never reload the page (that would drop the session's screen); while signed
  // in they fetch every read on screen again instead.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const reload = e.key === 'F5' || ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'r');
      if (!reload) return;
      e.preventDefault();
      if (e.repeat || services.gate.state.status !== 'signedIn') return;
      void refreshOnScreen(services.queryClient);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [services]);

  return (
    <ServicesContext.Provider value={services}>
      <RegistryContext.Provider value={registry}>
        <QueryClientProvider client={services.queryClient}>
          <ToastProvider>
            <Gate />
          </ToastProvider>
        </QueryClientProvider>
      </RegistryContext.Provider>
    </ServicesContext.Provider>
  );
}
