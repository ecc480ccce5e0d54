import { createContext, useContext, type ComponentType } from 'react';

/**
 * Forms one screen may ask another screen to open, with what the asker already knows
 * (`request`) and what comes back once the record is saved (`created`). The owning screen
 * registers the form; the shell shows it over whichever screen asked, so the asker keeps
 * its own unsaved input and receives the new record.
 */
export interface FormKinds {
  vehicle: { request: { plate?: string; customer?: { publicId: string; name: string } }; created: { publicId: string; plate: string } };
  customer: { request: { name?: string }; created: { publicId: string; name: string } };
  quote: { request: { customerPublicId?: string; vehiclePublicId?: string }; created: { publicId: string; number: string } };
  reminder: { request: { vehiclePublicId: string; plate?: string }; created: { publicId: string } };
}

export type FormKind = keyof FormKinds;
export type FormRequestOf<K extends FormKind> = FormKinds[K]['request'];
export type CreatedOf<K extends FormKind> = FormKinds[K]['created'];

export interface FormProps<K extends FormKind> {
  request: FormRequestOf<K>;
  /** Once: the saved record, or null when the user closed the form without saving. */
  onDone(created: CreatedOf<K> | null): void;
}

export type FormHandlers = { [K in FormKind]?: ComponentType<FormProps<K>> };

export type OpenForm = <K extends FormKind>(kind: K, request: FormRequestOf<K>, onCreated?: (created: CreatedOf<K>) => void) => void;

/** Provided by the shell; null only where a screen is drawn without one (unit tests). */
export const FormRequestContext = createContext<OpenForm | null>(null);

export function useOpenForm(): OpenForm | null {
  return useContext(FormRequestContext);
}
