import { useRef, type KeyboardEvent } from 'react';
import { Icon } from './Icon';
import { SlidingHighlight } from './SlidingHighlight';

export interface SegmentOption<T extends string> {
  value: T;
  label: string;
  icon?: string;
  badge?: string;
}

export interface SegmentedControlProps<T extends string> {
  options: readonly SegmentOption<T>[];
  value: T;
  onChange: (value: T) => void;
  label: string;
  title?: string;
}

/** A tab list with one selected tab; arrows move, wrap, select and focus. */
export function SegmentedControl<T extends string>({ options, value, onChange, label, title }: SegmentedControlProps<T>) {
  const list = useRef<HTMLDivElement>(null);
  const move = (event: KeyboardEvent, index: number) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    event.preventDefault();
    const step = event.key === 'ArrowRight' ? 1 : -1;
    const next = options[(index + step + options.length) % options.length];
    if (!next) return;
    onChange(next.value);
    const tabs = list.current?.querySelectorAll<HTMLElement>('[data-pill-key]') ?? [];
    [...tabs].find((tab) => tab.dataset['pillKey'] === next.value)?.focus();
  };
  return (
    <div className="segmented" role="tablist" aria-label={label} title={title} ref={list}>
      <SlidingHighlight container={list} value={value} />
      {options.map((option, index) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="tab"
            className={selected ? 'segment segment-selected' : 'segment'}
            aria-selected={selected}
            tabIndex={selected ? 0 : -1}
            data-pill-key={option.value}
            onClick={() => onChange(option.value)}
            onKeyDown={(event) => move(event, index)}
          >
            {option.icon ? <Icon name={option.icon} size={13} /> : null}
            <span>{option.label}</span>
            {option.badge ? <span className="segment-badge">{option.badge}</span> : null}
          </button>
        );
      })}
    </div>
  );
}
