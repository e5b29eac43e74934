// The news surface, until its screen arrives.
import { EmptySurface } from '../ui/placeholders';

export function NewsSurface() {
  return (
    <div className="surface-placeholder">
      <EmptySurface title="News" icon="news" />
    </div>
  );
}
