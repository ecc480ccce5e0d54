// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createServices, ServicesContext } from '../../foundation/app/services';
import { SupportPage } from './InfoPages';

afterEach(cleanup);

describe('support page', () => {
  it('copies each contact under its own name and says so in the page’s words', async () => {
    const copied: string[] = [];
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: async (t: string) => void copied.push(t) }, configurable: true });
    render(
      <ServicesContext.Provider value={createServices(null)}>
        <SupportPage />
      </ServicesContext.Provider>,
    );
    for (const name of ['E-posta panoya al', 'Telefon panoya al']) {
      await act(async () => fireEvent.click(screen.getByRole('button', { name })));
    }
    expect(copied).toHaveLength(2);
    expect([...document.querySelectorAll('.copy-result')].map((e) => e.textContent)).toEqual(['Panoya alındı', 'Panoya alındı']);
  });
});
