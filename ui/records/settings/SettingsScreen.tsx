import './settings.css';
import { useState } from 'react';
import { ScreenHeader } from '../../foundation/shell/ScreenHeader';
import { useShell } from '../../foundation/shell/ShellContext';
import { useMe, useUpdateState } from '../../foundation/app/hooks';
import { useServices } from '../../foundation/app/services';
import { initialsOf } from '../../foundation/format/text';
import { useQuery } from '@tanstack/react-query';
import { ConfirmDialog } from '../../foundation/ui/ConfirmDialog';
import { AccountPage } from './AccountPage';
import { UpdatesPage } from './UpdatesPage';
import { getSettings } from './api';
import { useSettingsClient } from './clients';
import { ExportPage } from './ExportPage';
import { ImportPage } from './ImportPage';
import { LegalPage, NotificationsPage, SupportPage } from './InfoPages';
import { pageFor, SETTINGS_PAGES, type SettingsPageId } from './pages';
import { settingsKeys } from './queries';
import { RulesPage } from './RulesPage';
import { isShopOwner } from './settingsRules';
import { ShopPage } from './ShopPage';
import { useSignOut } from './useSignOut';

export default function SettingsScreen() {
  const { model, reportDirty } = useShell();
  const update = useUpdateState();
  const { mode } = useServices();
  const me = useMe();
  const { get, scope } = useSettingsClient();
  // The sample workshop is shown through its owner's eyes.
  const owner = mode === 'demo' || isShopOwner(me.data?.membership);
  const shop = useQuery({ queryKey: settingsKeys.shop(scope), queryFn: () => getSettings(get), enabled: owner });
  const [asked, setPage] = useState<SettingsPageId>(model.settings.accountPage ? 'acc' : model.settings.focusUpdates ? 'upd' : 'shop');
  const page = pageFor(asked, owner);
  const [pendingPage, setPendingPage] = useState<SettingsPageId | null>(null);
  const signOut = useSignOut();
  const current = SETTINGS_PAGES.find((p) => p.id === page)!;

  const go = (next: SettingsPageId) => {
    if (next === page) return;
    if (model.dirty) setPendingPage(next);
    else setPage(next);
  };

  const shown = SETTINGS_PAGES.filter((p) => owner || !p.ownerOnly);
  const groups = [...new Set(shown.map((p) => p.group))];
  return (
    <div className="screen">
      <ScreenHeader title="Ayarlar" />
      <div className="settings">
        <nav className="settings-nav" aria-label="Ayar sayfaları">
          {owner && shop.data && (
            <div className="settings-shop">
              <span className="avatar" aria-hidden="true">
                {initialsOf(shop.data.name)}
              </span>
              <div>
                <strong>{shop.data.name}</strong>
                <span className="muted">{[shop.data.district, shop.data.province].filter(Boolean).join(', ')}</span>
              </div>
            </div>
          )}
          {groups.map((g) => (
            <div key={g} className="settings-nav-group">
              <div className="settings-nav-title">{g}</div>
              {shown.filter((p) => p.group === g).map((p) => (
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
          ) : page === 'shop' ? (
            <ShopPage />
          ) : page === 'rules' ? (
            <RulesPage />
          ) : page === 'export' ? (
            <ExportPage />
          ) : page === 'import' ? (
            <ImportPage />
          ) : page === 'notif' ? (
            <NotificationsPage />
          ) : page === 'help' ? (
            <SupportPage />
          ) : (
            <LegalPage which={page === 'terms' ? 'terms' : 'kvkk'} />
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
