// The news surface, until its screen arrives: its own main landmark and heading.
import { EmptySurface } from '../ui/placeholders';

export function NewsSurface() {
  return (
    <main className="surface-placeholder" aria-labelledby="news-heading">
      <h1 id="news-heading" className="visually-hidden">
        News
      </h1>
      <EmptySurface title="News" icon="news" />
    </main>
  );
}
