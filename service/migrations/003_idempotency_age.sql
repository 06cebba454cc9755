-- Old idempotency answers are purged by age; the purge needs to find them without a full scan.
CREATE INDEX idempotency_age ON idempotency(created_at);
