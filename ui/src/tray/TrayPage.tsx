// The tray popover's page: a mirror of the main window that the host hands
// over. It never talks to the research core and keeps no store of its own;
// it reads the host's snapshot once and then lives on the mirror event.
import { useEffect, useState } from 'react';
import { commands } from '../bridge/commands';
import { useHostEvent } from '../bridge/events';
import { formatMoney } from '../format/numbers';
import { halfEvenDigits } from '../format/half-even';
import { Icon } from '../ui/Icon';
import { Sparkline } from '../ui/Sparkline';
import { Spinner } from '../ui/Spinner';
import { readSnapshot, RESEARCH_STEPS, type DayMove, type MarketLine, type MirrorSnapshot } from './mirror';
import './tray.css';

/** "+1.23%" or "-1.23%": the tray writes an ASCII hyphen. */
export function trayPercent(value: number, decimals: number): string {
  return `${value >= 0 ? '+' : '-'}${halfEvenDigits(Math.abs(value), decimals)}%`;
}

const tone = (value: number | null): string =>
  value === null || value === 0 ? 'tray-flat' : value > 0 ? 'tray-up' : 'tray-down';

function DayMoveRow({ move }: { move: DayMove }) {
  const percent = trayPercent(move.pct, 2);
  const amount = formatMoney(move.valued, move.currency || 'INR');
  return (
    <li className={`tray-move ${tone(move.pct)}`} aria-label={`Day move ${percent.replace('%', ' percent')} over ${amount} valued`}>
      <Icon name={move.pct >= 0 ? 'arrow-up-right' : 'arrow-down-right'} size={13} />
      <span className="tray-move-pct">{percent}</span>
      <span className="tray-move-valued">{amount}</span>
    </li>
  );
}

function MarketRow({ line }: { line: MarketLine }) {
  const level = line.price === null ? 'no value' : halfEvenDigits(line.price, 2);
  const percent = line.pct === null ? null : trayPercent(line.pct, 1);
  const name = [line.label, level, ...(percent === null ? [] : [percent])].join(', ');
  return (
    <li className="tray-market" aria-label={name}>
      <span className="tray-market-label">{line.label}</span>
      <Sparkline points={line.sparkline} width={56} height={14} sign={line.pct ?? 0} {...(line.prev_close === null ? {} : { baseline: line.prev_close })} />
      {percent === null ? null : <span className={`tray-market-pct ${tone(line.pct)}`}>{percent}</span>}
    </li>
  );
}

function QuitButton() {
  return (
    <button type="button" className="btn btn-quiet tray-quit" onClick={() => commands.quitApp().catch(() => undefined)}>
      Quit Corvane
    </button>
  );
}

function RestartButton() {
  return (
    <button type="button" className="btn btn-default" onClick={() => commands.coreRestart().catch(() => undefined)}>
      Restart Core
    </button>
  );
}

function LoadedMirror({ snapshot }: { snapshot: MirrorSnapshot }) {
  return (
    <>
      {snapshot.day_moves.length > 0 ? (
        <section className="tray-section" aria-labelledby="tray-day-move">
          <h2 id="tray-day-move" className="tray-heading">
            DAY MOVE
          </h2>
          <ul className="tray-list">
            {snapshot.day_moves.map((move) => (
              <DayMoveRow key={move.currency} move={move} />
            ))}
          </ul>
        </section>
      ) : null}
      {snapshot.research ? (
        <p className="tray-research">
          <Spinner size="mini" label="Research running" />
          <span>
            Researching {snapshot.research.subject} — step {snapshot.research.step} of {RESEARCH_STEPS}
          </span>
        </p>
      ) : null}
      {snapshot.markets.length > 0 ? (
        <section className="tray-section" aria-labelledby="tray-markets">
          <h2 id="tray-markets" className="tray-heading">
            MARKETS
          </h2>
          <ul className="tray-list">
            {snapshot.markets.map((line, index) => (
              <MarketRow key={`${index}-${line.label}`} line={line} />
            ))}
          </ul>
          <p className="tray-note">From the Portfolio surface's quote batch — open the window for the full tape.</p>
        </section>
      ) : null}
      <footer className="tray-foot">
        <span>Research only</span>
        <QuitButton />
      </footer>
    </>
  );
}

function ConnectionState({ snapshot }: { snapshot: MirrorSnapshot | null }) {
  const conn = snapshot?.conn ?? 'disconnected';
  const restart = snapshot?.signed_in === true;
  return (
    <>
      <div className="tray-state">
        {conn === 'connected' ? null : conn === 'connecting' ? (
          <p>connecting…</p>
        ) : conn === 'exhausted' ? (
          <>
            <p className="tray-bad">core needs a restart</p>
            {restart ? <RestartButton /> : null}
          </>
        ) : (
          <>
            <p>core offline</p>
            {restart && conn === 'disconnected' && snapshot !== null ? <RestartButton /> : null}
          </>
        )}
      </div>
      <footer className="tray-foot">
        <QuitButton />
      </footer>
    </>
  );
}

export function TrayPage() {
  const [snapshot, setSnapshot] = useState<MirrorSnapshot | null>(null);
  useEffect(() => {
    let live = true;
    commands.trayMirrorGet().then(
      (answer) => {
        const read = readSnapshot(answer);
        // An event that arrived first is newer than this answer.
        if (live && read) setSnapshot((shown) => shown ?? read);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  useHostEvent('tray://mirror', (payload) => {
    const read = readSnapshot(payload);
    if (read) setSnapshot(read);
  });

  return (
    <main className="tray-page" aria-labelledby="tray-title">
      <header className="tray-head">
        <img src="/logo.png" alt="" className="tray-logo" />
        <h1 id="tray-title" className="tray-page-title">
          Corvane
        </h1>
        <button type="button" className="tray-open" onClick={() => commands.showMain().catch(() => undefined)}>
          Open window
        </button>
      </header>
      {snapshot?.loaded ? <LoadedMirror snapshot={snapshot} /> : <ConnectionState snapshot={snapshot} />}
    </main>
  );
}
