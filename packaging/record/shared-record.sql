-- The shared service record for a database administrator, run once in the database that keeps
-- it (again after an upgrade of the tool: every step may be repeated):
--
--   psql -v ON_ERROR_STOP=1 -d velanto -f shared-record.sql
--
-- It makes the table (shared-record-table.sql, beside this file), the group role
-- velanto_bench, and the rule that a bench adds rows of its own bench name alone and reads
-- every bench's rows; nobody but the administrator changes or removes a row. A bench's role is
-- made with the procedure velanto_add_bench, by the name its setting logs in with and the
-- bench name it records under ([record] bench= in velanto-upgrade.conf):
--
--   CALL velanto_add_bench('bench3', 'Bench 3');
--   \password bench3
--
-- The bench keeps that password in ~/.pgpass (mode 0600) or its service file, never in
-- velanto-upgrade.conf, and names the database there:
--
--   [record]
--   bench=Bench 3
--   shared=host=db.example dbname=velanto user=bench3
\ir shared-record-table.sql

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velanto_bench') THEN
        CREATE ROLE velanto_bench NOLOGIN;
    END IF;
END
$$;

-- Which role records as which bench.
CREATE TABLE IF NOT EXISTS velanto_bench_roles (
    role_name name PRIMARY KEY,
    bench text NOT NULL CHECK (bench <> '')
);

REVOKE ALL ON velanto_attempts, velanto_bench_roles FROM PUBLIC;
GRANT SELECT, INSERT ON velanto_attempts TO velanto_bench;
GRANT SELECT ON velanto_bench_roles TO velanto_bench;

ALTER TABLE velanto_attempts ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS velanto_bench_reads ON velanto_attempts;
CREATE POLICY velanto_bench_reads ON velanto_attempts FOR SELECT TO velanto_bench USING (true);
DROP POLICY IF EXISTS velanto_bench_adds_its_own ON velanto_attempts;
CREATE POLICY velanto_bench_adds_its_own ON velanto_attempts FOR INSERT TO velanto_bench
    WITH CHECK (bench = (SELECT r.bench FROM velanto_bench_roles r
                         WHERE r.role_name = current_user));

-- A bench's login role, a member of velanto_bench, recording under this bench name.
CREATE OR REPLACE PROCEDURE velanto_add_bench(new_role name, bench_name text)
LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = new_role) THEN
        EXECUTE format('CREATE ROLE %I LOGIN', new_role);
    END IF;
    EXECUTE format('GRANT velanto_bench TO %I', new_role);
    INSERT INTO velanto_bench_roles (role_name, bench) VALUES (new_role, bench_name)
        ON CONFLICT (role_name) DO UPDATE SET bench = EXCLUDED.bench;
END
$$;
REVOKE ALL ON PROCEDURE velanto_add_bench(name, text) FROM PUBLIC;
