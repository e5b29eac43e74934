// The two news blocks inside a stage's findings. Sources, headlines and notes
// come from the news wire and model workers: text only, no links.
import type { NewsAdjustmentView } from './news-adjustment';
import type { NewsHereRow } from './news-here';
import { NOTHING_MOVED } from './news-here';

export function NewsHereBlock({ rows }: { rows: readonly NewsHereRow[] }) {
  return (
    <section className="finding-block finding-news" aria-label="What the news did here">
      <h4 className="finding-block-title">What the news did here</h4>
      <ul className="finding-news-rows">
        {rows.map((row, index) =>
          row.kind === 'none' ? (
            <li key={index}>{NOTHING_MOVED}</li>
          ) : (
            <li key={index}>
              <strong className="finding-news-source">{row.source}</strong>
              {row.detail ? <span className="finding-news-detail">{row.detail}</span> : null}
              {row.soWhat ? <p className="finding-news-so-what">{row.soWhat}</p> : null}
            </li>
          ),
        )}
      </ul>
    </section>
  );
}

export function NewsAdjustmentBlock({ view }: { view: NewsAdjustmentView }) {
  return (
    <section className="finding-block finding-news-adjustment" aria-label="News and the value estimate">
      <h4 className="finding-block-title">News and the value estimate</h4>
      <p>{view.lede}</p>
      {view.effect ? <p>{view.effect}</p> : null}
      {view.lines.map((line, index) => (
        <p key={index} className="finding-news-line">
          {line}
        </p>
      ))}
    </section>
  );
}
