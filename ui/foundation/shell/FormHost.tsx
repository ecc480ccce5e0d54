import { Suspense, type ComponentType } from 'react';
import type { CreatedOf, FormHandlers, FormKind, FormProps, FormRequestOf } from './forms';
import type { HomeRequest } from './screenModel';

export interface OpenedForm {
  kind: FormKind;
  request: FormRequestOf<FormKind>;
  onCreated?: (created: CreatedOf<FormKind>) => void;
}

/** The form another screen asked for, shown over the asker until it is saved or closed. */
export function FormHost({ form, handlers, onClose }: { form: OpenedForm; handlers: FormHandlers; onClose(): void }) {
  // The handler was looked up by the same kind, so its props match the request it gets.
  const Form = handlers[form.kind] as ComponentType<FormProps<FormKind>> | undefined;
  if (!Form) return null;
  return (
    <Suspense fallback={null}>
      <Form
        request={form.request}
        onDone={(created) => {
          onClose();
          if (created) form.onCreated?.(created);
        }}
      />
    </Suspense>
  );
}

/** Where a form no screen has registered yet is asked for: the start screen says it is not there. */
export function homeRequestFor(form: Pick<OpenedForm, 'kind' | 'request'>): HomeRequest {
  const r = form.request as Record<string, string | undefined>;
  const opt = (key: string) => (r[key] ? { [key]: r[key] } : {});
  switch (form.kind) {
    case 'vehicle':
      return { kind: 'vehicle', ...opt('plate') };
    case 'customer':
      return { kind: 'customer' };
    case 'quote':
      return { kind: 'quote', ...opt('customerPublicId'), ...opt('vehiclePublicId') };
    case 'reminder':
      return { kind: 'reminder', vehiclePublicId: r.vehiclePublicId ?? '', ...opt('plate') };
  }
}
