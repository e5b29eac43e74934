// The profile's question cards: title and the line that says why it is asked.
export const QUESTIONS = {
  horizon: ['Research horizon', 'Adjusts the default timeframe in research dossiers and scenario analysis.'],
  goals: ['Goals', 'Helps prioritise which research angles to surface first.'],
  markets: ['Preferred markets', 'Pre-selects markets in news gathering and watchlist suggestions.'],
  experience: [
    'Experience level',
    'Tunes terminology density — fewer definitions for experienced operators, more context for newcomers.',
  ],
  interests: ['Research interests', 'Emphasises matching stages in the nine-stage dossier framework.'],
  frequency: ['Update frequency', 'Sets the default cadence for news digests and research refreshes.'],
  risk: [
    'Risk comfort',
    'Informs how research frames volatility and drawdown scenarios. This is NOT a suitability assessment or investment advice.',
  ],
  currency: [
    'Currency & exclusions',
    'Home currency is what amounts are shown in and what the planning maths assumes. Exclusions name companies or sectors research must refuse to cover.',
  ],
  benchmark: [
    'Standing benchmark',
    'The opponent. Every pick has to beat this after costs and taxes, or the money belongs in it instead — and relative strength is meaningless without one.',
  ],
  split: [
    'Core, satellite, cash',
    'Where a new position is allowed to come from. Picked as a whole so the three always add to 100 — three separate boxes is how a book ends up at 130% invested.',
  ],
  singleName: ['Most in one company', 'Decided now, while no particular company is in front of you.'],
  sector: ['Most in one sector', 'Five banks bought on five separate good arguments is still one bet.'],
  tax: [
    'Tax regime',
    'Turns holding periods and booked losses into real numbers. Rates are inputs here, never constants — they change with nearly every budget.',
  ],
  tooHard: [
    'Too-hard pile',
    'What you refuse to research at all, agreed before a good story about one of them shows up. The fast-kill screen reads this.',
  ],
} as const satisfies Record<string, readonly [string, string]>;
