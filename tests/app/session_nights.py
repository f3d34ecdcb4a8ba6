#!/usr/bin/python3
"""Saved sessions run on two nights, as a cron user runs them: what the session and the
documentation say is what runs, and night 2 runs as night 1 did.

usage: session_nights.py <ferroquill executable> <work folder> [case ...]

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it. Each case of the
table CASES is one thing a user meets; a case returns nothing when it holds and says what went
wrong otherwise. python3-dbfread reads the tables back.
"""
import os
import re
import shutil
import subprocess
import sys

from dbfread import DBF

from script_support import failures, mysql_text as mysql

EXE = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ''
WORK = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ''
ONLY = sys.argv[3:]
DB = 'fq_nights_%d' % os.getpid()


SETUP = """
DROP DATABASE IF EXISTS {db};
CREATE DATABASE {db} CHARACTER SET utf8mb4;
USE {db};
CREATE TABLE tiny (id INT PRIMARY KEY, name VARCHAR(20));
INSERT INTO tiny SELECT seq, CONCAT('n', seq) FROM seq_1_to_10;
CREATE TABLE `odd name's` (id INT PRIMARY KEY);
INSERT INTO `odd name's` VALUES (1), (2);
CREATE TABLE `semi;colon` (id INT PRIMARY KEY);
INSERT INTO `semi;colon` VALUES (1), (2), (3);
CREATE TABLE `pipe|name` (id INT PRIMARY KEY);
INSERT INTO `pipe|name` VALUES (1);
CREATE TABLE `tab``bt` (id INT PRIMARY KEY);
INSERT INTO `tab``bt` VALUES (1), (2);
CREATE TABLE `a-b` (id INT PRIMARY KEY);
INSERT INTO `a-b` VALUES (7);
CREATE TABLE places (id INT PRIMARY KEY, city VARCHAR(20), country VARCHAR(20));
INSERT INTO places VALUES (1, 'Köln', 'DE'), (2, 'Oslo', 'Oslo'), (3, 'Malmö', 'SE'), (4, 'Lyon', 'FR'),
  (5, 'Oslo', 'NO'), (6, 'Bern', 'CH');
CREATE TABLE wide (id INT PRIMARY KEY, n INT);
INSERT INTO wide VALUES (1, 5), (2, 123456), (3, 7);
CREATE VIEW `v"q` AS SELECT id, name FROM tiny WHERE id <= 4;
CREATE TABLE cased (id INT PRIMARY KEY);
INSERT INTO cased VALUES (1);
CREATE TABLE Cased (id INT PRIMARY KEY, extra INT);
INSERT INTO Cased VALUES (1, 1), (2, 2);
CREATE TABLE a_table_whose_name_is_longer_than_most_formats_allow (id INT PRIMARY KEY,
  c_mediumtext_longer_name MEDIUMTEXT);
INSERT INTO a_table_whose_name_is_longer_than_most_formats_allow VALUES (1, 'x'), (2, 'y'), (3, NULL);
"""


def logon(folder, fmt='dfFoxPro2'):
    return ['mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_database=' + DB,
            'dbf_database=' + folder, 'dbf_format=' + fmt]


def run(args, cwd=None, home=None):
    home = home or os.path.join(WORK, 'home')
    env = dict(os.environ, FERROQUILL_MYSQL_PASSWORD=os.environ['FQ_MYSQL_PASSWORD'],
               XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_DATA_HOME=os.path.join(home, 'data'))
    result = subprocess.run([EXE] + args, capture_output=True, env=env, cwd=cwd or WORK, timeout=300)
    return result.returncode, result.stdout.decode(errors='replace'), result.stderr.decode(errors='replace')


def rows(folder, table):
    return [dict(r) for r in DBF(os.path.join(folder, table + '.dbf'), encoding='cp1252', ignore_missing_memofile=True,
                                 lowernames=True)]


def fields(folder, table):
    return [f.lower() for f in DBF(os.path.join(folder, table + '.dbf'), ignore_missing_memofile=True).field_names]


def folder_for(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(os.path.join(path, 'dbf'))
    return path, os.path.join(path, 'dbf')


def write_file(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def two_nights(args, cwd=None):
    """Runs the same command twice; returns the outcomes of both nights."""
    return run(args, cwd), run(args, cwd)


def expect_rc(outcome, code, what):
    rc, out, err = outcome
    if rc != code:
        return '%s: exit %d, expected %d\n%s%s' % (what, rc, code, out, err)
    return None


# --- the cases --------------------------------------------------------------------------------------------


def renamed_tables_night_two():
    """Tables whose DBF name the first night changed run again on the second."""
    base, dbf = folder_for('renamed')
    session = os.path.join(base, 'odd.ula')
    tables = ["odd name's", 'semi;colon', 'pipe|name', 'tab`bt', 'a-b']
    rc = run(['write_session=' + session, 'source_schema=' + DB, 'source_tables=' + ','.join(tables),
              'load_type=Replace'])
    if rc[0] != 0:
        return expect_rc(rc, 0, 'write_session')
    for night in (1, 2):
        problem = expect_rc(run(['session=' + session, 'logfile=' + os.path.join(base, 'run.log')] + logon(dbf)), 0,
                            'night %d' % night)
        if problem:
            return problem + open(os.path.join(base, 'run.log'), encoding='utf-8', errors='replace').read()[-3000:]
    made = sorted(f for f in os.listdir(dbf) if f.endswith('.dbf'))
    if len(made) != len(tables):
        return 'night 2 left %d tables, expected %d: %s' % (len(made), len(tables), made)
    return None


def four_kinds_two_nights():
    """Sessions of the four kinds written by write_session= with hostile names run twice."""
    base, dbf = folder_for('four_kinds')
    write_file(os.path.join(base, 'create.sql'), 'create table all_ids (id numeric(10,0));\n')
    problem = expect_rc(run(['dest_sql=' + os.path.join(base, 'create.sql')] + logon(dbf, 'dfdBaseIII')), 0, 'dest_sql')
    if problem:
        return problem
    long_table = 'a_table_whose_name_is_longer_than_most_formats_allow'
    sessions = [
        ('one.uld', ["source_tables=odd name's", "dest_table=odd name's"], None),
        ('long.uld', ['source_tables=' + long_table, 'dest_table=' + long_table], None),
        ('view.ulq', ['source_query=select id, name from %s.`v"q`' % DB, 'dest_table=v"q;|`x'], None),
        ('set.uls', ['source_tables=semi;colon,pipe|name,tab`bt', 'dest_table=all_ids'], {'all_ids': 6}),
        ('all.ula', ["source_tables=odd name's,semi;colon,pipe|name,tab`bt,a-b,cased,Cased,v\"q," + long_table],
         None),
    ]
    for name, keys, counts in sessions:
        session = os.path.join(base, name)
        problem = expect_rc(run(['write_session=' + session, 'source_schema=' + DB, 'load_type=Replace'] + keys), 0,
                            'write_session ' + name)
        if problem:
            return problem
        log = os.path.join(base, name + '.log')
        for night in (1, 2):
            before = set(os.listdir(dbf))
            problem = expect_rc(run(['session=' + session, 'logfile=' + log] + logon(dbf, 'dfdBaseIII')), 0,
                                '%s night %d' % (name, night))
            if problem:
                return problem + open(log, encoding='utf-8', errors='replace').read()[-2500:]
            if night == 2 and set(os.listdir(dbf)) != before:
                return '%s night 2 made new files: %s' % (name, sorted(set(os.listdir(dbf)) - before))
        for table, want in (counts or {}).items():
            got = len(rows(dbf, table))
            if got != want:
                return '%s: %s holds %d rows after two nights, expected %d' % (name, table, got, want)
    # Every table holds one night's rows, not two.
    total = {f: len(rows(dbf, f[:-4])) for f in os.listdir(dbf) if f.endswith('.dbf')}
    doubled = {f: n for f, n in total.items() if n not in (1, 2, 3, 4, 6)}
    return 'tables with unexpected row counts: %s' % doubled if doubled else None


def created_table_follows_field_map():
    """A table created for a session with chosen, renamed columns has those fields, in order."""
    base, dbf = folder_for('field_map')
    session = os.path.join(base, 'pick.uld')
    write_file(session, '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=places\nDestTable=picked\n'
               'Columns=2;city|1;id\nMapColumns=1\nDestFields=town;;;|num;;;\nLoadType=Replace\nErrorsToAllow=0\n' % DB)
    log = os.path.join(base, 'run.log')
    for night in (1, 2):
        problem = expect_rc(run(['session=' + session, 'logfile=' + log] + logon(dbf)), 0, 'night %d' % night)
        if problem:
            return problem + open(log, encoding='utf-8', errors='replace').read()[-2000:]
    got = fields(dbf, 'picked')
    if got != ['town', 'num']:
        return 'the created table has the fields %s, expected [town, num]' % got
    values = sorted((r['num'], r['town']) for r in rows(dbf, 'picked'))
    if values[0] != (1, 'Köln') or len(values) != 6:
        return 'rows %s' % values
    # The same for many tables: the stored field map of a table "To Be Created".
    many = os.path.join(base, 'pick.ula')
    write_file(many, '[Load]\nConvertType=TableSetToTableSet\nSourceSchema=%s\nSelectedItems=places\n'
               'TableMaps=-1;places;To Be Created\nFieldsMaps=places=-1;id;num;;0|-1;city;town;;0|0;country;;;0\n'
               'LoadType=Replace\nErrorsToAllow=0\n' % DB)
    for night in (1, 2):
        problem = expect_rc(run(['session=' + many, 'logfile=' + log] + logon(dbf)), 0, '.ula night %d' % night)
        if problem:
            return problem + open(log, encoding='utf-8', errors='replace').read()[-2000:]
    got = fields(dbf, 'places')
    if got != ['num', 'town']:
        return 'the table created for the .ula has the fields %s, expected [num, town]' % got
    return None if len(rows(dbf, 'places')) == 6 else 'places holds %d rows' % len(rows(dbf, 'places'))


def session_names_read_back():
    """A session the program wrote names the tables it was given, blanks and quotes included."""
    base, dbf = folder_for('names')
    session = os.path.join(base, 'names.uls')
    problem = expect_rc(run(['dest_sql=' + os.path.join(base, 'create.sql')] + logon(dbf)), 2, 'no script') or None
    write_file(os.path.join(base, 'create.sql'), 'create table all_ids (id numeric(10,0));\n')
    problem = expect_rc(run(['dest_sql=' + os.path.join(base, 'create.sql')] + logon(dbf)), 0, 'dest_sql')
    if problem:
        return problem
    problem = expect_rc(run(['write_session=' + session, 'source_schema=' + DB,
                             "source_tables=odd name's,semi;colon", 'dest_table=all_ids', 'load_type=Replace']), 0,
                        'write_session')
    if problem:
        return problem
    problem = expect_rc(run(['session=' + session] + logon(dbf)), 0, 'run')
    if problem:
        return problem
    got = len(rows(dbf, 'all_ids'))
    return None if got == 5 else 'all_ids holds %d rows, expected 5' % got


def edit_in_place():
    """write_session= naming the session it starts from changes it and keeps its logons."""
    base, dbf = folder_for('inplace')
    session = os.path.join(base, 'nightly.ula')
    problem = expect_rc(run(['write_session=' + session, 'source_schema=' + DB, 'source_tables=tiny',
                             'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD']] + logon(dbf)), 0, 'write_session')
    if problem:
        return problem
    problem = expect_rc(run(['write_session=' + session, 'session=' + session, 'load_type=Append']), 0, 'edit')
    if problem:
        return problem
    if not os.path.exists(session):
        return 'the session file is gone'
    text = open(session, encoding='utf-8').read()
    if 'LoadType=Append' not in text or '[SourceDB]' not in text:
        return 'the edited session lost its load type or logons:\n' + text
    leftovers = [f for f in os.listdir(base) if f not in ('nightly.ula', 'dbf')]
    return 'files left behind: %s' % leftovers if leftovers else None


def uld_without_load_type_replaces():
    """A .uld without LoadType replaces, as the documentation says."""
    base, dbf = folder_for('uld_default')
    session = os.path.join(base, 'tiny.uld')
    write_file(session, '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=tiny\nDestTable=tiny\n' % DB)
    log = os.path.join(base, 'run.log')
    for night in (1, 2):
        problem = expect_rc(run(['session=' + session, 'logfile=' + log] + logon(dbf)), 0, 'night %d' % night)
        if problem:
            return problem
    got = len(rows(dbf, 'tiny'))
    if got != 10:
        return 'tiny holds %d rows after two nights, expected 10' % got
    if 'Load type: Replace (the session names none)' not in open(log, encoding='utf-8').read():
        return 'the log does not say which load type ran and why'
    return None


def keys_with_session_refused():
    """Keys a session holds, given beside session=, are refused rather than ignored."""
    base, dbf = folder_for('refused')
    session = os.path.join(base, 'tiny.uld')
    write_file(session, '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=tiny\nDestTable=tiny\n' % DB)
    for key in ('load_type=Append', 'rows=2', 'source_tables=places', 'dest_table=other'):
        rc, out, err = run(['session=' + session, key] + logon(dbf))
        name = key.split('=')[0]
        if rc != 2 or name not in err or 'write_session=' not in err:
            return '%s beside session=: exit %d, stderr %r' % (key, rc, err)
    if os.path.exists(os.path.join(dbf, 'tiny.dbf')):
        return 'a refused run converted'
    return None


def unknown_session_key_on_stderr():
    """A misspelt key inside a session file is reported on standard error, not only in the log."""
    base, dbf = folder_for('misspelt')
    session = os.path.join(base, 'tiny.uld')
    write_file(session, '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=tiny\nDestTable=tiny\n'
               'LodType=Append\n' % DB)
    rc, out, err = run(['session=' + session, 'logfile=' + os.path.join(base, 'run.log')] + logon(dbf))
    return None if 'LodType' in err else 'stderr does not name LodType (exit %d): %r' % (rc, err)


def quotes_kept():
    """Values on Linux are taken as the shell passed them: double quotes are part of the value."""
    base, dbf = folder_for('quotes')
    session = os.path.join(base, 'q.ulq')
    problem = expect_rc(run(['write_session=' + session,
                             'source_query=select id, city from %s.places where country <> "city"' % DB,
                             'dest_table=places_q']), 0, 'write_session')
    if problem:
        return problem
    problem = expect_rc(run(['session=' + session] + logon(dbf)), 0, 'run')
    if problem:
        return problem
    got = len(rows(dbf, 'places_q'))
    return None if got == 6 else 'the query copied %d rows, expected 6 (its quotes were removed)' % got


def error_limit_zero_stops():
    """error_limit=0 stops at the first failing row and a Replace keeps the old table."""
    base, dbf = folder_for('errors')
    write_file(os.path.join(base, 'create.sql'), 'create table narrow (id numeric(3,0), n numeric(3,0));\n'
               'insert into narrow values (9, 9);\n')
    problem = expect_rc(run(['dest_sql=' + os.path.join(base, 'create.sql')] + logon(dbf)), 0, 'dest_sql')
    if problem:
        return problem
    strict = os.path.join(base, 'strict.uld')
    write_file(strict, '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=wide\nDestTable=narrow\n'
               'LoadType=Replace\nErrorsToAllow=0\n' % DB)
    rc, out, err = run(['session=' + strict] + logon(dbf))
    if rc != 1:
        return 'ErrorsToAllow=0 with a failing row: exit %d, expected 1' % rc
    kept = [r['id'] for r in rows(dbf, 'narrow')]
    if kept != [9]:
        return 'a failed Replace swapped in a table of rows %s' % kept
    lenient = os.path.join(base, 'lenient.uld')
    write_file(lenient, '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=wide\nDestTable=narrow\n'
               'LoadType=Replace\nErrorsToAllow=5\n' % DB)
    log = os.path.join(base, 'run.log')
    rc, out, err = run(['session=' + lenient, 'logfile=' + log] + logon(dbf))
    got = sorted(r['id'] for r in rows(dbf, 'narrow'))
    # Failed rows, every item run to its end: exit code 6.
    if rc != 6 or got != [1, 3]:
        return 'ErrorsToAllow=5: exit %d, rows %s; expected exit 6 and rows [1, 3]' % (rc, got)
    if 'lacks 1 row' not in open(log, encoding='utf-8').read():
        return 'the log does not say how many rows the new table lacks'
    return None


def workspace_runs_each_session():
    """A workspace: each session with its own logons, paths relative to the workspace, comments
    and blank lines skipped, and a failing session does not stop the next."""
    base, dbf = folder_for('workspace')
    jobs = os.path.join(base, 'jobs')
    os.makedirs(jobs)
    other = os.path.join(base, 'other')
    os.makedirs(other)
    for name, folder, table in (('broken.uld', dbf, 'missing_table'), ('a.uld', dbf, 'tiny'), ('b.uld', other, 'tiny')):
        problem = expect_rc(run(['write_session=' + os.path.join(jobs, name), 'source_schema=' + DB,
                                 'source_tables=' + table, 'dest_table=tiny_' + name[0],
                                 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD']] + logon(folder)), 0,
                            'write_session ' + name)
        if problem:
            return problem
    workspace = os.path.join(jobs, 'nightly.txt')
    write_file(workspace, '# the nightly jobs\n\nbroken.uld\na.uld\n\nb.uld\n')
    rc, out, err = run(['workspace=' + workspace], cwd='/')
    # The worst outcome counts: a session whose source table is gone has a failed item (1), as
    # in a session of many tables.
    if rc != 1 or 'broken.uld' not in err:
        return 'a workspace with one broken session: exit %d, expected 1 naming it\n%s' % (rc, err)
    for folder, table in ((dbf, 'tiny_a'), (other, 'tiny_b')):
        if not os.path.exists(os.path.join(folder, table + '.dbf')) or len(rows(folder, table)) != 10:
            return '%s was not written into its own session\'s folder\n%s' % (table, err)
    return None


def failed_item_named():
    """The failed-items list names the table that failed, not the one before it."""
    base, dbf = folder_for('failed_name')
    session = os.path.join(base, 'two.ula')
    write_file(session, '[Load]\nConvertType=TableSetToTableSet\nSourceSchema=%s\nSelectedItems=tiny\n'
               'TableMaps=-1;tiny;To Be Created|-1;ghost;To Be Created\nLoadType=Replace\n' % DB)
    log = os.path.join(base, 'run.log')
    rc, out, err = run(['session=' + session, 'logfile=' + log] + logon(dbf))
    text = open(log, encoding='utf-8').read()
    parts = re.split(r'Failed \(partly\) \w+:', text)
    listed = parts[-1] if len(parts) > 1 else ''
    if rc != 1 or 'ghost' not in listed or 'tiny' in listed:
        return 'exit %d, failed items listed as %r' % (rc, listed.strip()[:200])
    return None


def uld_kind_and_schema():
    """A .uld whose ConvertType names another kind is refused; without SourceSchema the logon's
    database is the source."""
    base, dbf = folder_for('kind')
    wrong = os.path.join(base, 'wrong.uld')
    write_file(wrong, '[Load]\nConvertType=QueryToTable\nSql=select 1\nSourceTable=tiny\nDestTable=tiny\n')
    rc, out, err = run(['session=' + wrong] + logon(dbf))
    if rc != 2:
        return 'a .uld of kind QueryToTable: exit %d, expected 2' % rc
    plain = os.path.join(base, 'plain.uld')
    write_file(plain, '[Load]\nConvertType=TableToTable\nSourceTable=tiny\nDestTable=tiny\n')
    problem = expect_rc(run(['session=' + plain] + logon(dbf)), 0, 'no SourceSchema')
    if problem:
        return problem
    got = len(rows(dbf, 'tiny'))
    return None if got == 10 else 'tiny holds %d rows, expected 10' % got


def recent_lists_absolute_once():
    """Command-line runs put a session into the window's recent list by its absolute path, once,
    and only when it parsed."""
    base, dbf = folder_for('recent')
    home = os.path.join(base, 'home')
    write_file(os.path.join(base, 'tiny.uld'), '[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=tiny\n'
               'DestTable=tiny\n' % DB)
    write_file(os.path.join(base, 'wrong.uld'), '[Load]\nConvertType=QueryToTable\nSql=select 1\nDestTable=x\n')
    for spelling in ('tiny.uld', './tiny.uld', 'wrong.uld'):
        run(['session=' + spelling] + logon(dbf), cwd=base, home=home)
    conf = os.path.join(home, 'config', 'Tarnwell', 'Ferroquill.conf')
    listed = [line.split('=', 1)[1] for line in open(conf, encoding='utf-8').read().splitlines() if line.startswith('Item')]
    want = [os.path.join(base, 'tiny.uld')]
    return None if listed == want else 'the recent lists hold %s, expected %s' % (listed, want)


CASES = [
    ('1 renamed tables run again on night 2', renamed_tables_night_two),
    ('1 four kinds with hostile names, two nights', four_kinds_two_nights),
    ('2 created table follows the field map', created_table_follows_field_map),
    ('3 session names read back', session_names_read_back),
    ('4 editing a session in place', edit_in_place),
    ('5 .uld without LoadType replaces', uld_without_load_type_replaces),
    ('6 keys beside session= are refused', keys_with_session_refused),
    ('6 unknown session keys on stderr', unknown_session_key_on_stderr),
    ('7 double quotes are part of a value', quotes_kept),
    ('8 error_limit=0 stops, Replace keeps the table', error_limit_zero_stops),
    ('9 workspace sessions run on their own', workspace_runs_each_session),
    ('10 failed items named right', failed_item_named),
    ('11 kind mismatch and default schema', uld_kind_and_schema),
    ('12 recent lists hold absolute paths once', recent_lists_absolute_once),
]


def main():
    if not os.environ.get('FQ_MYSQL_PORT'):
        print('no MariaDB server (FQ_MYSQL_*): skipped')
        return 77
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    mysql(SETUP.format(db=DB))
    try:
        for title, case in CASES:
            if ONLY and not any(word in title for word in ONLY):
                continue
            try:
                problem = case()
            except Exception as error:  # a case that raises fails; the others still run
                problem = 'raised %r' % error
            print(('FAIL ' if problem else 'ok   ') + title)
            if problem:
                failures.append(title)
                print('     ' + problem.replace('\n', '\n     '))
    finally:
        mysql('DROP DATABASE IF EXISTS %s;' % DB)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
