import { useState } from 'react';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { useUpdateState } from '../../foundation/app/hooks';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { EmptyState } from '../../foundation/ui/EmptyState';
import { AccountPage } from './AccountPage';
import { UpdatesPage } from './UpdatesPage';
import { SETTINGS_PAGES, type SettingsPageId } from './pages';
import { useSignOut } from './useSignOut';

export default function SettingsScreen() {
  const { model, reportDirty } = useShell();
  const update = useUpdateState();
  const [page, setPage] = useState<SettingsPageId>(model.settings.accountPage ? 'acc' : model.settings.focusUpdates ? 'upd' : 'shop');
  const [pendingPage, setPendingPage] = useState<SettingsPageId | null>(null);
  const signOut = useSignOut();
  const current = SETTINGS_PAGES.find((p) => p.id === page)!;

  const go = (next: SettingsPageId) => {
    if (next === page) return;
    if (model.dirty) setPendingPage(next);
    else setPage(next);
  };

  const groups = [...new Set(SETTINGS_PAGES.map((p) => p.group))];
  return (
    <div className="screen">
      <ScreenHeader title="Ayarlar" />
      <div className="settings">
        <nav className="settings-nav" aria-label="Ayar sayfaları">
          {groups.map((g) => (
            <div key={g} className="settings-nav-group">
              <div className="settings-nav-title">{g}</div>
              {SETTINGS_PAGES.filter((p) => p.group === g).map((p) => (
                <button key={p.id} type="button" className={`settings-nav-item ${p.id === page ? 'is-current' : ''}`} aria-current={p.id === page ? 'page' : undefined} onClick={() => go(p.id)}>
                  {p.label}
                  {p.id === 'upd' && update.available && <span className="chip chip-accent">Yeni sürüm</span>}
                </button>
              ))}
            </div>
          ))}
          <button type="button" className="settings-nav-item settings-signout" onClick={signOut.ask}>
            Çıkış Yap
          </button>
        </nav>
        <section className="settings-page" aria-label={current.label}>
          {page === 'acc' ? (
            <AccountPage onSignOut={signOut.ask} />
          ) : page === 'upd' ? (
            <UpdatesPage focusFirst={model.settings.focusUpdates} />
          ) : (
            <EmptyState icon="settings" title={current.label} text="Bu ayar sayfası henüz hazır değil; bir sonraki sürümle gelecek." />
          )}
        </section>
      </div>
      {pendingPage && (
        <ConfirmDialog
          title="Değişiklikleri bırak?"
          text={`${current.label} kaydedilmemiş değişiklikler var. Başka bir ayara geçerseniz kaybolur.`}
          cancelLabel="Burada kal"
          confirmLabel="Değişiklikleri bırak"
          onCancel={() => setPendingPage(null)}
          onConfirm={() => {
            reportDirty(false);
            setPage(pendingPage);
            setPendingPage(null);
          }}
        />
      )}
      {signOut.dialog}
    </div>
  );
}
