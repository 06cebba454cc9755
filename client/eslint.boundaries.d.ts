import type { Linter } from 'eslint';

/** The import-direction check, one configuration per folder (see eslint.boundaries.js). */
export declare const importBoundaries: Linter.Config[];
