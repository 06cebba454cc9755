import { useState } from 'preact/hooks';
import type { CsvExport } from '../../core/api';
import { isApiError, isOffline } from '../../core/api';
import { isPhone, saveFileNamed, type SaveOutcome } from '../../core/platform';

type Phase = { kind: 'idle' } | { kind: 'working' } | { kind: 'done'; text: string; bad: boolean };

/** What a finished save says under the button. */
export function saveSentence(outcome: SaveOutcome): { text: string; bad: boolean } {
  if (outcome.result === 'saved') return { text: `Saved as ${outcome.name}, in your Downloads.`, bad: false };
  if (outcome.result === 'shared') return { text: `${outcome.name} — choose where to keep it.`, bad: false };
  return { text: 'This phone cannot save a file from the app. The same CSV saves from the Windows or Mac app.', bad: true };
}

/** What a failed export says under the button. */
export function failureSentence(failure: unknown): string {
  if (isOffline(failure)) return 'No connection.';
  if (isApiError(failure)) return failure.message;
  return 'The CSV could not be made. Try again.';
}

interface CsvButtonProps {
  /** Asks the service for the export. */
  make: () => Promise<CsvExport>;
  /** Saves the file; the platform's file saving unless a test gives another. */
  save?: (name: string, text: string) => Promise<SaveOutcome>;
}

/** The CSV button: asks the service for the file and saves it, then says where it went. Can be pressed again. */
export function CsvButton({ make, save = (name, text) => saveFileNamed(name, text, 'text/csv') }: CsvButtonProps) {
  const [phase, setPhase] = useState<Phase>({ kind: 'idle' });
  async function run() {
    setPhase({ kind: 'working' });
    try {
      const file = await make();
      setPhase({ kind: 'done', ...saveSentence(await save(file.filename, file.csv)) });
    } catch (failure) {
      setPhase({ kind: 'done', text: failureSentence(failure), bad: true });
    }
  }
  const working = phase.kind === 'working';
  return (
    <div class="csv-export">
      <button type="button" class="secondary" onClick={run} disabled={working}>
        {working ? 'Making the CSV…' : isPhone() ? 'Share the CSV for your accountant' : 'Save the CSV for your accountant'}
      </button>
      <p class={phase.kind === 'done' && phase.bad ? 'error' : 'meta'} role="status">
        {phase.kind === 'done' ? phase.text : ''}
      </p>
    </div>
  );
}
