// Provider choice: one tile per on-ramp provider, and "More…" for the rest.
import { useId, useState } from 'react';
import { findProvider, groupedProviders } from '../catalogue/catalogue';
import { PROVIDERS, SETUP_ON_RAMP_IDS } from '../catalogue/providers';
import { Button } from '../ui/Button';

const ON_RAMP = SETUP_ON_RAMP_IDS.flatMap((id) => findProvider(id) ?? []);
const MORE_GROUPS = groupedProviders(PROVIDERS.filter((entry) => !SETUP_ON_RAMP_IDS.includes(entry.id)));
const MORE_IDS = new Set(MORE_GROUPS.flatMap((group) => group.rows.map((row) => row.id)));

export function ProviderPicker({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const [more, setMore] = useState(false);
  const labelId = useId();
  return (
    <div className="provider-picker">
      <span id={labelId} className="field-label">
        Provider
      </span>
      <div className="provider-tiles" role="group" aria-labelledby={labelId}>
        {ON_RAMP.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className="provider-tile"
            aria-pressed={entry.id === value}
            onClick={() => onChange(entry.id)}
          >
            {entry.name}
          </button>
        ))}
        <Button variant="ghost" aria-expanded={more} onClick={() => setMore(!more)}>
          {more ? 'Less' : 'More…'}
        </Button>
      </div>
      {more ? (
        <select
          className="text-input"
          aria-label="Other providers"
          value={MORE_IDS.has(value) ? value : ''}
          onChange={(event) => {
            if (event.target.value !== '') onChange(event.target.value);
          }}
        >
          <option value="" disabled>
            Other providers
          </option>
          {MORE_GROUPS.map((group) => (
            <optgroup key={group.category} label={group.label}>
              {group.rows.map((row) => (
                <option key={row.id} value={row.id}>
                  {row.name}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
      ) : null}
    </div>
  );
}
