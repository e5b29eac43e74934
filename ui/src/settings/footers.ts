// The footer under each pane but Plugins: a boundary sentence and a line
// saying where the pane's data lives.
import type { SettingsPane } from '../store/surfaces';

export interface PaneFooter {
  boundary: string;
  provenance: string;
}

export interface FooterFacts {
  device: string;
  vault: string;
  /** A Gemini Live key is saved (asked only while Preferences shows). */
  liveKeySaved: boolean;
}

const SEP = '  ·  ';

export function paneFooter(pane: SettingsPane, facts: FooterFacts): PaneFooter | null {
  switch (pane) {
    case 'account':
      return {
        boundary:
          'Corvane is research. It reads holdings and never places, stages or queues an order — there is no order endpoint in the app to do it with.',
        provenance: `account record: email + sign-in id${SEP}everything else: ${facts.device}`,
      };
    case 'models':
      return {
        boundary: 'The model reads and reasons. It writes research — never an order, a schedule or a queued action.',
        provenance: `provider + model + keys: ${facts.vault}`,
      };
    case 'connections':
      return {
        boundary:
          'Every connection here is read-only. Corvane syncs holdings and never places, stages or queues an order — there is no order endpoint in the app to do it with.',
        provenance: `broker credentials: ${facts.vault}`,
      };
    case 'preferences':
      return {
        boundary:
          'The research profile shapes which questions a dossier opens with and how much it explains. It is never a suitability call and is never used to trade.',
        provenance:
          `zoom: ${facts.device}${SEP}` +
          (facts.liveKeySaved ? 'mic: sent to Google while voice mode is open' : `mic: ${facts.device}`) +
          `${SEP}profile: local core, ${facts.device}`,
      };
    case 'support':
      return {
        boundary:
          'A diagnostics bundle is written to a file you choose and attach yourself. Nothing is uploaded, and keys, holdings and research are never in it.',
        provenance: `diagnostics: written on demand${SEP}never sent automatically`,
      };
    case 'plugins':
      return null;
  }
}
