export * from './storage';
export * from './tokenStore';
export * from './cache';
export * from './queueStore';
export * from './offlineQueue';
export * from './clearDevice';
export * from './memoryStorage';
export * from './owner';
