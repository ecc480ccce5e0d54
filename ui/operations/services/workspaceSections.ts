import type { ComponentType } from 'react';
import type { Service } from './api';

/**
 * Where the amounts editor and the payments and completion panels mount inside the service
 * panel. Their folders register a component here; until one does, the panel shows its own
 * read-only summary in that place.
 */
export interface WorkspaceSectionProps {
  record: Service;
  /** Called after the section saved something, so the panel reads the record again. */
  onChanged: () => void;
}

export const workspaceSections: {
  amounts: ComponentType<WorkspaceSectionProps> | null;
  payments: ComponentType<WorkspaceSectionProps> | null;
} = { amounts: null, payments: null };
