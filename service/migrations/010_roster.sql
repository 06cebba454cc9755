-- The desk's mechanic roster (the name on the verified ID is the identity page's, from step 8): suspension, the latest certificate check,
-- the register re-check flag and the latest note; and the airmen register the checks read.
ALTER TABLE mechanics ADD COLUMN suspended_at TEXT;
ALTER TABLE mechanics ADD COLUMN suspended_reason TEXT;
ALTER TABLE mechanics ADD COLUMN cert_check_status TEXT;
ALTER TABLE mechanics ADD COLUMN cert_check_note TEXT;
ALTER TABLE mechanics ADD COLUMN cert_check_at TEXT;
-- Set by an import that no longer lists a mechanic the register listed before; cleared by hand.
ALTER TABLE mechanics ADD COLUMN faa_flagged_at TEXT;
-- The last import that listed this mechanic's certificate.
ALTER TABLE mechanics ADD COLUMN faa_listed_at TEXT;
ALTER TABLE mechanics ADD COLUMN last_note TEXT;
-- The certificate number as the register and the search compare it: no spaces or dashes, upper case.
ALTER TABLE mechanics ADD COLUMN cert_key TEXT
  GENERATED ALWAYS AS (upper(replace(replace(certificate_number, ' ', ''), '-', ''))) VIRTUAL;
CREATE INDEX mechanics_cert_key ON mechanics(cert_key);
CREATE INDEX mechanics_verification ON mechanics(verification_status, user_id);

-- The airmen register in force: replaced whole by each good import, never partly.
CREATE TABLE airmen (
  cert_key TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  ratings TEXT NOT NULL
) WITHOUT ROWID;

-- Every good import, newest last; the newest is the register in force.
CREATE TABLE airmen_imports (
  id INTEGER PRIMARY KEY,
  source TEXT NOT NULL,
  rows INTEGER NOT NULL,
  digest TEXT NOT NULL,
  imported_at TEXT NOT NULL
);
