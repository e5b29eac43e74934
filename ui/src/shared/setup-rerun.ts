// "Re-run Setup" in the preferences sets this with a switch to phase setup;
// the setup screen then shows its form at once. A successful launch clears it.
let rerun = false;

export function requestSetupRerun(): void {
  rerun = true;
}

export function setupRerunRequested(): boolean {
  return rerun;
}

export function clearSetupRerun(): void {
  rerun = false;
}
