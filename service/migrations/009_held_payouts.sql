-- Card money held back from a mechanic whose payouts were not ready when the operator paid: `held_for`
-- names that mechanic until payouts become ready, when `released_at` is stamped and `held_for` cleared.
ALTER TABLE payments ADD COLUMN held_for INTEGER REFERENCES users(id);
ALTER TABLE payments ADD COLUMN released_at TEXT;
CREATE INDEX payments_held ON payments(held_for) WHERE held_for IS NOT NULL;

-- The books read each job's current (not superseded) record.
CREATE INDEX records_current ON records(job_id) WHERE superseded_by_id IS NULL;
CREATE INDEX records_signer ON records(mechanic_id) WHERE superseded_by_id IS NULL;
