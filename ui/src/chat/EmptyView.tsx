// The empty chat: a heading, a line on what chat is for, the composer, and
// six starter questions that fill the draft without sending.
import type { ReactNode } from 'react';
import { appStore } from '../store/app-store';

export const STARTERS: readonly (readonly [prompt: string, hint: string])[] = [
  ['How is my portfolio allocated?', 'Weights by sector and asset class'],
  ['Which holdings are furthest from cost?', 'Unrealised gain and loss, ranked'],
  ['Explain the current risk indicators', 'What is flagged, and on what evidence'],
  ['What moved my biggest position today?', 'Price move against sector and index'],
  ["Summarise this week's news for my holdings", 'From the wire already gathered'],
  ['Where am I most concentrated, and how uncertain is that?', 'Concentration with its caveats'],
];

export function ChatEmptyView({ composer }: { composer: ReactNode }) {
  return (
    <div className="chat-empty">
      <div className="chat-empty-inner">
        <h2 className="chat-empty-title">Where should we begin?</h2>
        <p className="chat-empty-detail">Holdings, allocation, and risk. Dossiers live on Research. AI output is research-only.</p>
        {composer}
        <p className="chat-eyebrow">Try a research question</p>
        <ul className="chat-starters" aria-label="Try a research question">
          {STARTERS.map(([prompt, hint]) => (
            <li key={prompt}>
              <button
                type="button"
                className="chat-starter"
                onClick={() => {
                  const store = appStore.getState();
                  store.setChatDraft(prompt);
                  store.focusComposer();
                }}
              >
                <span className="chat-starter-prompt">{prompt}</span>
                <span className="chat-starter-hint">{hint}</span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
