// The direction of imports between the client's folders: desk/, operator/, mechanic/ and account/
// may import jobs/ and core/; jobs/ only core/; core/ no domain at all. Nothing imports upward or
// sideways. Kept apart from eslint.config.js so that a test can run exactly this check.

const DOMAINS = ['jobs', 'operator', 'mechanic', 'desk', 'account'];

/** Import patterns that reach any of the given folders. */
function reaching(folders) {
  return folders.flatMap((folder) => [`**/${folder}`, `**/${folder}/**`]);
}

/** The rule for files of one folder: every folder it must not import. */
function boundary(folder, forbidden, why) {
  return {
    files: [`${folder}/**/*.{ts,tsx}`],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ group: reaching(forbidden), message: why }] }],
    },
  };
}

export const importBoundaries = [
  boundary('core', DOMAINS, 'The core knows no domain: domains register with it instead (core/app/registry.ts).'),
  boundary('jobs', ['operator', 'mechanic', 'desk', 'account'], 'jobs/ imports only core/; the other domains fill its slots.'),
  ...['operator', 'mechanic', 'desk', 'account'].map((folder) =>
    boundary(
      folder,
      DOMAINS.filter((other) => other !== folder && other !== 'jobs'),
      `${folder}/ imports only jobs/ and core/; reach another domain through the registry (nav.open).`,
    ),
  ),
];
