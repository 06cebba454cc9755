/** Builds the approach-view page into `outDir`; the page's default tile service is `tileBaseUrl`. */
export function buildHarness(outDir: string, tileBaseUrl: string): Promise<void>;
