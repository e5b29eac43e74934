// What other screens use of research: opening a dossier from anywhere, the
// run machinery an IPO run shares, the stage names, and the brief sheet.
export { openDossierFlow, OPEN_TEXTS, briefOpenKey, openingNoticeKey, exchangeNotice, type OpenedDossier } from './flow/open-dossier-flow';
export { SingleFlightRunner, ALREADY_ADMITTED, RESEARCH_CANCELLED, RESEARCH_DEADLINE } from './run/single-flight';
export { ResearchRunController, RUN_TEXTS, ADVANCE_DEADLINE_MS, DEFAULT_RUN_SETTINGS, isActivePhase, type RunPhase, type RunState, type RunDeps } from './run/run-controller';
export { shownStep } from './workspace/run-panel-view';
export { BriefSheet, type BriefSheetProps } from './workspace/BriefSheet';
export { STAGE_KEYS, STAGE_NAMES, stageName, stageShortName, stageRows, type StageKey, type StageRow } from './stages';
export { RESEARCH_KEY, RESEARCH_LIST_KEY, RESEARCH_INPUTS_KEY, researchSubjectKey, refreshWorkspaceQueries } from './queries';
