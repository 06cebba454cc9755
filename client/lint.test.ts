import { ESLint } from 'eslint';
import { resolve } from 'node:path';
import tseslint from 'typescript-eslint';
import { importBoundaries } from './eslint.boundaries.js';

// Vitest runs from the client folder.
const here = `${resolve('.')}/`;

/** Lints one import line as if it stood in the given file, with only the import-direction check. */
async function importProblems(file: string, from: string): Promise<number> {
  const eslint = new ESLint({
    cwd: here,
    overrideConfigFile: true,
    overrideConfig: [{ files: ['**/*.{ts,tsx}'], languageOptions: { parser: tseslint.parser } }, ...importBoundaries],
  });
  const [result] = await eslint.lintText(`import { x } from '${from}';\nexport const y = x;\n`, { filePath: `${here}${file}` });
  return result!.messages.filter((m) => m.ruleId === 'no-restricted-imports').length;
}

describe('the import direction between folders', () => {
  it.each([
    { file: 'core/app/x.ts', from: '../../jobs/api', refused: true },
    { file: 'core/x.tsx', from: '../desk/register', refused: true },
    { file: 'core/api/x.ts', from: '../storage', refused: false },
    { file: 'jobs/x.ts', from: '../mechanic/screens', refused: true },
    { file: 'jobs/x.ts', from: '../core/api', refused: false },
    { file: 'operator/x.ts', from: '../mechanic/api', refused: true },
    { file: 'operator/x.ts', from: '../jobs/api', refused: false },
    { file: 'mechanic/deep/x.tsx', from: '../../desk', refused: true },
    { file: 'desk/x.ts', from: '../account/screens', refused: true },
    { file: 'account/x.ts', from: '../operator/api', refused: true },
    { file: 'account/x.ts', from: '../core/app/registry', refused: false },
  ])('$file importing $from: refused $refused', async ({ file, from, refused }) => {
    expect(await importProblems(file, from)).toBe(refused ? 1 : 0);
  });
});
