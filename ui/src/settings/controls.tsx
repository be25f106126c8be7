// The building blocks of the settings sections.
import type { CSSProperties, ReactNode } from 'react';
import { parseSliderValue, sliderFill } from './slider';

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-section">
      <h3>{title}</h3>
      {children}
    </section>
  );
}

export function Hint({ children }: { children: ReactNode }) {
  return <p className="settings-hint">{children}</p>;
}

interface SliderProps {
  label: string;
  hint?: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange(value: number): void;
}

/** A range slider whose filled part shows the value's place in the range. */
export function Slider({ label, hint, min, max, step, value, onChange }: SliderProps) {
  return (
    <label className="settings-row">
      <span className="settings-label">{label}</span>
      <input
        type="range"
        className="settings-slider"
        min={min}
        max={max}
        step={step}
        value={value}
        style={{ '--fill': `${sliderFill(value, min, max)}%` } as CSSProperties}
        onChange={(event) => {
          const parsed = parseSliderValue(event.target.value);
          if (parsed !== null) onChange(parsed);
        }}
      />
      {hint && <Hint>{hint}</Hint>}
    </label>
  );
}

interface ChoiceProps<T extends string> {
  label: string;
  hint?: string;
  choices: ReadonlyArray<{ value: T; label: string }>;
  /** None chosen yet: no button is pressed. */
  value: T | undefined;
  onChange(value: T): void;
}

/** One of a few choices, as a row of buttons of which one is pressed. */
export function Choice<T extends string>({ label, hint, choices, value, onChange }: ChoiceProps<T>) {
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <div className="settings-choice" role="radiogroup" aria-label={label}>
        {choices.map((choice) => (
          <button
            key={choice.value}
            type="button"
            role="radio"
            aria-checked={choice.value === value}
            className={`settings-choice-button${choice.value === value ? ' current' : ''}`}
            onClick={() => onChange(choice.value)}
          >
            {choice.label}
          </button>
        ))}
      </div>
      {hint && <Hint>{hint}</Hint>}
    </div>
  );
}

interface ToggleProps {
  label: string;
  hint?: string;
  checked: boolean;
  onChange(checked: boolean): void;
}

export function Toggle({ label, hint, checked, onChange }: ToggleProps) {
  return (
    <div className="settings-row">
      <div className="settings-toggle-row">
        <span className="settings-label">{label}</span>
        <button
          type="button"
          role="switch"
          aria-checked={checked}
          aria-label={label}
          className={`settings-toggle${checked ? ' on' : ''}`}
          onClick={() => onChange(!checked)}
        >
          <span className="settings-toggle-knob" />
        </button>
      </div>
      {hint && <Hint>{hint}</Hint>}
    </div>
  );
}
