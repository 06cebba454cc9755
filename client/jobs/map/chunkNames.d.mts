export function mapChunkFileName(moduleIds: readonly string[]): string | null;
