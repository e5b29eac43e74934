// The host's update-state record as update_status, update_check and
// "update://state" carry it: every member, in the host's order, at its start-up
// value; a test states only what its case changes.
export function updateState(overrides = {}) {
  return {
    revision: 0,
    phase: 'idle',
    retiring: false,
    userInitiated: false,
    offerId: null,
    version: null,
    build: null,
    notes: '',
    currentVersion: '0.2.18',
    currentBuild: 1,
    downloaded: 0,
    total: null,
    detail: null,
    ...overrides,
  };
}
