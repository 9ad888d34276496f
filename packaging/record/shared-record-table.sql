-- The shared service record's table: one row per attempt, forwarded by every bench from its
-- local record (velanto-upgrade's service-record.sqlite). The tool runs this file itself where
-- the table is missing and its role may create tables; shared-record.sql runs it for a
-- database administrator. Rows are only ever added: an attempt's id is its key, so that a row
-- forwarded twice is kept once.
CREATE TABLE IF NOT EXISTS velanto_attempts (
    attempt_id uuid PRIMARY KEY,
    origin text NOT NULL CHECK (origin IN ('window', 'cli', 'bench')),
    serial text NOT NULL,
    usb_path text NOT NULL DEFAULT '',
    product text NOT NULL,                    -- the product's id, as MORV
    product_code integer NOT NULL,            -- its type code in the unit's OTP block
    revision_before text,
    revision_after text,
    image_revision text,
    image_sha256 text,                        -- lower-case hex
    verdict text NOT NULL,
    phase text NOT NULL,
    percent integer NOT NULL CHECK (percent BETWEEN 0 AND 100),
    write_verdict text,                       -- NULL when nothing was written
    outcome text NOT NULL CHECK (outcome <> 'running'),
    fault text NOT NULL,
    dfu_exit_code integer,
    started_at timestamptz NOT NULL,
    ended_at timestamptz,
    bench text NOT NULL CHECK (bench <> ''),
    host text NOT NULL,
    login_user text,                          -- NULL where the bench records no user
    program_version text NOT NULL,
    dfu_util_version text NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS velanto_attempts_by_serial
    ON velanto_attempts (lower(serial), started_at DESC);
CREATE INDEX IF NOT EXISTS velanto_attempts_by_bench ON velanto_attempts (bench, started_at DESC);
