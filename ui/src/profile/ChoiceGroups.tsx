// The form's choice controls: radios that clear on a second click, and checkboxes.
import { useId, type ReactNode } from 'react';
import type { ChoiceOption } from './options';

function OptionText({ option }: { option: ChoiceOption }) {
  return (
    <span className="choice-text">
      <span className="choice-label">{option.label}</span>
      {option.caption ? <span className="choice-caption">{option.caption}</span> : null}
    </span>
  );
}

export interface SingleChoiceProps {
  label: string;
  options: readonly ChoiceOption[];
  value: string;
  onChange: (value: string) => void;
}

export function SingleChoice({ label, options, value, onChange }: SingleChoiceProps) {
  const name = useId();
  return (
    <div className="choices" role="radiogroup" aria-label={label}>
      {options.map((option) => (
        <label key={option.id} className="choice">
          <input
            type="radio"
            name={name}
            value={option.id}
            checked={value === option.id}
            onChange={() => onChange(option.id)}
            // A second click on the chosen option clears the question.
            onClick={() => {
              if (value === option.id) onChange('');
            }}
          />
          <OptionText option={option} />
        </label>
      ))}
    </div>
  );
}

export interface MultiChoiceProps {
  label: string;
  options: readonly ChoiceOption[];
  values: readonly string[];
  onChange: (values: string[]) => void;
}

export function MultiChoice({ label, options, values, onChange }: MultiChoiceProps) {
  return (
    <div className="choices" role="group" aria-label={label}>
      {options.map((option) => (
        <label key={option.id} className="choice">
          <input
            type="checkbox"
            checked={values.includes(option.id)}
            onChange={(event) =>
              onChange(event.target.checked ? [...values, option.id] : values.filter((id) => id !== option.id))
            }
          />
          <OptionText option={option} />
        </label>
      ))}
    </div>
  );
}

export function QuestionCard({ title, explanation, children }: { title: string; explanation: string; children: ReactNode }) {
  return (
    <section className="card question-card" aria-label={title}>
      <h2 className="question-title">{title}</h2>
      <p className="caption">{explanation}</p>
      {children}
    </section>
  );
}
