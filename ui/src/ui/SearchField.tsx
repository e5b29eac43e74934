import type { RefObject } from 'react';
import { Icon } from './Icon';
import { isComposing } from './composition';

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  onSubmit?: (value: string) => void;
  label: string;
  inputRef?: RefObject<HTMLInputElement | null>;
}

export function SearchField({ value, onChange, placeholder, onSubmit, label, inputRef }: SearchFieldProps) {
  return (
    <div className="search-field">
      <Icon name="search" size={13} />
      <input
        ref={inputRef}
        type="search"
        value={value}
        aria-label={label}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !isComposing(event.nativeEvent)) onSubmit?.(value);
        }}
      />
      {value !== '' ? (
        <button type="button" className="search-clear" aria-label="Clear search" onClick={() => onChange('')}>
          <Icon name="x" size={12} />
        </button>
      ) : null}
    </div>
  );
}
