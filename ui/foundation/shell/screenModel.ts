import { replaceControls } from '../format/text';
import type { ScreenId } from './screens';

export type FormRequest = 'customer-create' | 'vehicle-create' | 'quote-create' | 'stock-receipt' | 'payment-pick' | 'expense-create';
/**
 * Forms that live on the home screen. Other screens ask for them here too, with what they
 * already know (a typed plate, the customer and vehicle of a service), so the form opens
 * prefilled; `reminder` is the maintenance reminder for one vehicle.
 */
export type HomeRequest =
  | { kind: 'start' }
  | { kind: 'customer' }
  | { kind: 'vehicle'; plate?: string }
  | { kind: 'quote'; customerPublicId?: string; vehiclePublicId?: string }
  | { kind: 'reminder'; vehiclePublicId: string; plate?: string };

export interface OpenRequest {
  form?: FormRequest;
  filter?: 'open';
  customer?: string;
  home?: HomeRequest;
  finance?: { tab: string; expenseId?: string };
}

export type Dirty = false | true | string;

export interface SettingsFlags {
  accountPage: boolean;
  focusUpdates: boolean;
  fresh: number;
}

export interface ScreenModel {
  screen: ScreenId;
  query: string;
  selectedId: string | null;
  open: OpenRequest | null;
  openCounter: number;
  dirty: Dirty;
  dirtyText: string | null;
  settings: SettingsFlags;
}

export interface Navigation {
  screen: ScreenId;
  query?: string;
  selectedId?: string | null;
  open?: OpenRequest | null;
  settings?: Partial<SettingsFlags>;
}

export const NO_SETTINGS: SettingsFlags = { accountPage: false, focusUpdates: false, fresh: 0 };

export function initialModel(): ScreenModel {
  return { screen: 'home', query: '', selectedId: null, open: null, openCounter: 0, dirty: false, dirtyText: null, settings: NO_SETTINGS };
}

export function cleanQuery(text: string): string {
  return replaceControls(text).slice(0, 200);
}

export function navigate(model: ScreenModel, to: Navigation): ScreenModel {
  return {
    screen: to.screen,
    query: cleanQuery(to.query ?? ''),
    selectedId: to.selectedId ?? null,
    open: to.open ?? null,
    openCounter: model.openCounter + 1,
    // Staying on the same screen keeps its form, and so its unsaved input.
    dirty: to.screen === model.screen && !to.open ? model.dirty : false,
    dirtyText: to.screen === model.screen && !to.open ? model.dirtyText : null,
    settings: { ...NO_SETTINGS, ...to.settings, fresh: model.settings.fresh + (to.settings?.fresh ? 1 : 0) },
  };
}

/** Whether leaving for `target` must ask first. */
export function needsLeaveConfirm(model: ScreenModel, target: ScreenId): boolean {
  return model.dirty !== false && target !== model.screen;
}

export const LEAVE_DEFAULT_TEXT = 'Kaydedilmemiş değişiklikler kaybolacak.';
