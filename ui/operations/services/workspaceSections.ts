import type { ComponentType } from 'react';
import { ServicePaymentsSection } from '../service-payments/ServicePaymentsSection';
import type { Service } from './api';
import type { ServiceAccess } from './access';

/**
 * Where the payments and completion panel mounts inside the service panel, below the
 * totals. Until its folder names its component here, the panel shows its own read-only
 * summary of what was paid and what remains.
 */
export interface WorkspaceSectionProps {
  record: Service;
  /** The user's rights on services; the section offers only what they allow. */
  access: ServiceAccess;
  /** Called after the section saved something, so the panel reads the record again. */
  onChanged: () => void;
}

export const workspaceSections: { payments: ComponentType<WorkspaceSectionProps> | null } = { payments: ServicePaymentsSection };
