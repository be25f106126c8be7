// Pure helpers of the settings sliders.

/** A slider's text value as a base-10 integer; null when it is not a number. */
export function parseSliderValue(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

/** Where `value` sits between `min` and `max`, in percent (0 to 100). */
export function sliderFill(value: number, min: number, max: number): number {
  if (max <= min) return 0;
  return Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100));
}
