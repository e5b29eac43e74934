// Ctrl+Enter (Ctrl alone) opens the dossier of the open row while the tab shows.
import { useEffect } from 'react';
import { isDialogOpen } from '../ui/dialog-stack';
import { openDossier } from './actions';
import type { Row } from './model';

export function isDossierShortcut(event: KeyboardEvent): boolean {
  return (
    event.key === 'Enter' &&
    event.ctrlKey &&
    !event.altKey &&
    !event.shiftKey &&
    !event.metaKey &&
    !(typeof event.getModifierState === 'function' && event.getModifierState('AltGraph'))
  );
}

export function useDossierShortcut(active: boolean, row: Row | null): void {
  useEffect(() => {
    if (!active || !row) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isDossierShortcut(event) || isDialogOpen()) return;
      event.preventDefault();
      openDossier(row);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, row]);
}
