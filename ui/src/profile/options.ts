// The research profile's questions and their choices, in display order. The
// ids are what the research core stores.

export interface ChoiceOption {
  readonly id: string;
  readonly label: string;
  readonly caption?: string;
}

export const HORIZONS: readonly ChoiceOption[] = [
  { id: 'long_term', label: 'Long-term investing', caption: 'Years-long holdings; fundamentals and valuation matter most.' },
  { id: 'medium_term', label: 'Medium-term positions', caption: 'Weeks to months; catalysts, earnings cycles, and trend shifts.' },
  { id: 'short_term', label: 'Short-term trading', caption: 'Days or intraday; momentum, liquidity, and news-driven moves.' },
  { id: 'learning_only', label: 'Learning only', caption: 'Exploring markets and building knowledge; no active positions yet.' },
];

export const GOALS: readonly ChoiceOption[] = [
  { id: 'wealth_building', label: 'Wealth building' },
  { id: 'income', label: 'Income / dividends' },
  { id: 'capital_preservation', label: 'Capital preservation' },
  { id: 'speculation', label: 'Speculation / high growth' },
  { id: 'education', label: 'Education / research practice' },
];

export const MARKETS: readonly ChoiceOption[] = [
  { id: 'indian_equity', label: 'Indian equity (NSE / BSE)' },
  { id: 'commodities', label: 'Commodities' },
  { id: 'forex', label: 'Forex / macro' },
];

export const EXPERIENCE_LEVELS: readonly ChoiceOption[] = [
  { id: 'beginner', label: 'Beginner', caption: 'New to markets; still learning the basics.' },
  { id: 'intermediate', label: 'Intermediate', caption: 'Comfortable reading financials and following markets.' },
  { id: 'advanced', label: 'Advanced', caption: 'Experienced across multiple asset classes and strategies.' },
];

export const INTERESTS: readonly ChoiceOption[] = [
  { id: 'fundamentals', label: 'Fundamentals & financials' },
  { id: 'valuation', label: 'Valuation & DCF' },
  { id: 'technical', label: 'Technical analysis' },
  { id: 'macro', label: 'Macro & policy' },
  { id: 'news', label: 'News & sentiment' },
  { id: 'risk', label: 'Risk & portfolio construction' },
];

export const UPDATE_FREQUENCIES: readonly ChoiceOption[] = [
  { id: 'daily', label: 'Daily' },
  { id: 'weekly', label: 'Weekly' },
  { id: 'monthly', label: 'Monthly' },
  { id: 'on_demand', label: 'On demand only' },
];

export const RISK_COMFORTS: readonly ChoiceOption[] = [
  { id: 'conservative', label: 'Conservative', caption: 'Prefer stability; large drawdowns are stressful.' },
  { id: 'moderate', label: 'Moderate', caption: 'Comfortable with some volatility for better long-run returns.' },
  { id: 'aggressive', label: 'Aggressive', caption: 'Can tolerate significant swings; focused on growth.' },
];

export const BENCHMARKS: readonly ChoiceOption[] = [
  { id: 'NIFTY 50', label: 'NIFTY 50', caption: "The default opponent — India's large-cap index." },
  { id: 'NIFTY 500', label: 'NIFTY 500', caption: 'Broader; a harder benchmark to beat on breadth.' },
  { id: 'NIFTY MIDCAP 150', label: 'Nifty Midcap 150', caption: 'If you fish mostly below the large caps.' },
];

export type SplitTriple = readonly [core: number, satellite: number, cash: number];

export interface SplitOption extends ChoiceOption {
  readonly triple: SplitTriple;
}

export const SPLITS: readonly SplitOption[] = [
  { id: 'steady', label: 'Mostly core', caption: '80% core · 15% satellite · 5% cash', triple: [80, 15, 5] },
  { id: 'balanced', label: 'Balanced', caption: '60% core · 30% satellite · 10% cash', triple: [60, 30, 10] },
  { id: 'active', label: 'Active', caption: '50% core · 40% satellite · 10% cash', triple: [50, 40, 10] },
  { id: 'all_in', label: 'All core', caption: '100% core — every position is a long-term hold', triple: [100, 0, 0] },
];

export const CUSTOM_SPLIT_ID = 'custom';

export const SINGLE_NAME_CAPS: readonly ChoiceOption[] = [
  { id: '5', label: '5%', caption: 'Nothing single-handedly ruins the year.' },
  { id: '10', label: '10%', caption: 'A common ceiling for a concentrated book.' },
  { id: '15', label: '15%', caption: 'High conviction; a bad one hurts visibly.' },
  { id: '25', label: '25%', caption: 'Very concentrated — four names is the whole book.' },
];

export const SECTOR_CAPS: readonly ChoiceOption[] = [
  { id: '20', label: '20%' },
  { id: '30', label: '30%' },
  { id: '40', label: '40%', caption: 'Concentrated by sector; a policy change moves everything at once.' },
];

export const TAX_REGIMES: readonly ChoiceOption[] = [
  {
    id: 'india',
    label: 'India',
    caption: 'STCG at or under 12 months, LTCG beyond; losses carry forward 8 years if the return is filed on time.',
  },
  { id: 'us', label: 'United States', caption: '30-day wash sale; capped ordinary-income offset.' },
  {
    id: 'none',
    label: 'Prefer not to say',
    caption: 'Holding-period and loss maths will say it cannot compute rather than guess.',
  },
];

export const TOO_HARD: readonly ChoiceOption[] = [
  { id: 'no_moat_commodity', label: 'Pure commodity producers' },
  { id: 'pre_revenue', label: 'Pre-revenue / pre-profit companies' },
  { id: 'holding_companies', label: 'Holding companies and cross-holdings' },
  { id: 'regulated_utilities', label: 'Price-regulated utilities' },
  { id: 'financials', label: 'Banks, NBFCs and insurers' },
  { id: 'promoter_pledged', label: 'Heavily pledged promoter holdings' },
  { id: 'recent_listings', label: 'Listed under three years' },
];

export const CONFIRMATION_PHRASE = 'lower my risk comfort';
export const CONFIRM_LOWERING_ERROR = 'Type "lower my risk comfort" to confirm lowering your risk comfort.';
export const SPLIT_RANGE_ERROR = 'Allocation must total 98–102%.';
export const DEFAULT_HOME_CURRENCY = 'INR';
