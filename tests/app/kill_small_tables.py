#!/usr/bin/python3
"""kill -9 at a random moment of a Replace run of many small tables, again and again: each table
must be the old one or the new one as a whole (its records, memo values and index together),
never a mix, once the program has opened the folder again; and the next run must work and leave
no files of its own behind.

Each round copies the folder of the old tables, starts a Tables To Tables Replace of 200 tables
(10 rows each, with a memo column and a primary key: Visual FoxPro table, memo and index files),
kills it, then lets the program open every table again (an Append of no rows from empty source
tables, which also checks what it wrote) and reads every table with python3-dbfread.

The new-tables rounds run the same Replace into an empty folder, where it creates every table,
and kill it: once the program has opened the folder again, each table must be absent (a table
whose creation had not reached the disk with the rest of the run) or the new one, whole. The
opening is an Append of no rows into the tables the run finished (those without the marker of an
unfinished new table, <table>.fqnew) and into one more table, probe, so that there is always one:
the folder's unfinished tables must be gone, the finished ones new and whole.

usage: kill_small_tables.py <ferroquill executable> <work folder> [rounds] [tables] [new-table rounds]

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

import dbfread

from script_support import fail, failures, mysql_text as mysql

DB = 'fq_kill_%d' % os.getpid()


def make_sources(names):
    """Three databases of the same tables: the old rows, the new rows (more of them, other text)
    and none."""
    script = []
    for version, rows in (('old', 10), ('new', 12), ('empty', 0)):
        db = '%s_%s' % (DB, version)
        script.append('DROP DATABASE IF EXISTS %s; CREATE DATABASE %s CHARACTER SET utf8mb4; USE %s;' % (db, db, db))
        for n, name in enumerate(names):
            script.append('CREATE TABLE %s (id INT PRIMARY KEY, name VARCHAR(30), note TEXT);' % name)
            if rows:
                script.append("INSERT INTO %s SELECT seq, concat('%s %d ', seq), repeat('%s memo %d ', seq %% 7 + 1) "
                              "FROM seq_1_to_%d;" % (name, version, n, version, n, rows))
    mysql('\n'.join(script))


def make_probe():
    """A table only the opening of the new-tables rounds names (no rows)."""
    mysql('CREATE TABLE %s_empty.probe (id INT PRIMARY KEY, name VARCHAR(30), note TEXT);' % DB)


def drop_sources():
    mysql(''.join('DROP DATABASE IF EXISTS %s_%s;' % (DB, v) for v in ('old', 'new', 'empty')))


def run_args(exe, work, folder, version, load_type, names):
    session = os.path.join(work, '%s.ula' % load_type)
    with open(session, 'w', encoding='utf-8') as f:
        f.write('[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n'
                'SourceSchema=%s_%s\nSelectedItems=%s\nLoadType=%s\nTableMaps=%s\nErrorsToAllow=0\n'
                % (DB, version, ','.join(names), load_type, '|'.join('-1;%s;%s' % (n, n) for n in names)))
    return [exe, 'session=' + session, 'logfile=' + os.path.join(work, 'run.log'),
            'mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
            'mysql_database=%s_%s' % (DB, version), 'dbf_database=' + folder, 'dbf_format=dfVisualFoxPro']


def run(args):
    result = subprocess.run(args, capture_output=True, text=True, timeout=600)
    return result.returncode, result.stdout + result.stderr


def contents(folder, names):
    """Each table's records as python3-dbfread reads them (None: it cannot read the table)."""
    tables = {}
    for name in names:
        try:
            tables[name] = [tuple(record.values()) for record in dbfread.DBF(os.path.join(folder, name + '.dbf'),
                                                                            load=True, char_decode_errors='strict')]
        except Exception as error:  # a torn table is what this test looks for
            tables[name] = 'unreadable: %s' % error
    return tables


def foreign_files(folder):
    """Files of the folder that are not a table's table, memo or index file (a Replace's copy,
    t001__fqnew.dbf, is none)."""
    return sorted(f for f in os.listdir(folder)
                  if not f.lower().endswith(('.dbf', '.fpt', '.cdx')) or '__fqnew' in f.lower())


def kill_at_random(exe, work, folder, names, span, chance):
    """A Replace run of the new rows killed (SIGKILL) at a random moment within span seconds;
    returns the moment."""
    moment = chance.uniform(0.0, span)
    proc = subprocess.Popen(run_args(exe, work, folder, 'new', 'Replace', names),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(moment)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    return moment


def new_table_rounds(exe, work, names, new, rounds, chance):
    """kill -9 during runs that create every table; returns the counts of tables found absent
    and new."""
    folder = os.path.join(work, 'dbf')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    start = time.monotonic()
    code, out = run(run_args(exe, work, folder, 'new', 'Replace', names))
    span = time.monotonic() - start
    if code != 0 or contents(folder, names) != new:
        fail('an uninterrupted run into an empty folder did not write the new tables (%d): %s' % (code, out[-2000:]))
    print('run creating %d tables: %.2f s' % (len(names), span))
    seen = {'absent': 0, 'new': 0}
    for round_no in range(rounds):
        shutil.rmtree(folder)
        os.makedirs(folder)
        moment = kill_at_random(exe, work, folder, names, span, chance)
        label = 'new tables, round %d (kill after %.3f s)' % (round_no, moment)
        present = set(n for n in names if os.path.exists(os.path.join(folder, n + '.dbf')))
        unfinished = set(n for n in names if os.path.exists(os.path.join(folder, n + '.dbf.fqnew')))
        finished = sorted(present - unfinished)
        code, out = run(run_args(exe, work, folder, 'empty', 'Append', finished + ['probe']))
        if code != 0:
            fail('%s: the tables do not open cleanly (%d): %s' % (label, code, out[-2000:]))
        got = contents(folder, finished)
        for name in names:
            if name in finished:
                if got[name] == new[name]:
                    seen['new'] += 1
                else:
                    fail('%s: table %s, finished by the run, is not the new one: %r' % (label, name, got[name]))
            elif any(f.lower().startswith(name + '.') for f in os.listdir(folder)):
                fail('%s: files of the unfinished table %s are left: %s'
                     % (label, name, sorted(f for f in os.listdir(folder) if f.lower().startswith(name + '.'))))
            else:
                seen['absent'] += 1
        left = foreign_files(folder)
        if left:
            fail('%s: files left after the folder was opened again: %s' % (label, left[:10]))
        for name in ('probe.dbf', 'probe.fpt', 'probe.cdx'):
            os.remove(os.path.join(folder, name))
    # The next run creates what is missing and replaces the rest.
    code, out = run(run_args(exe, work, folder, 'new', 'Replace', names))
    if code != 0 or contents(folder, names) != new:
        fail('the run after the kills of new tables did not write the new tables (%d): %s' % (code, out[-2000:]))
    if foreign_files(folder):
        fail('files left after the run that followed the kills of new tables: %s' % foreign_files(folder)[:10])
    print('after %d kills while creating: %d tables absent, %d new' % (rounds, seen['absent'], seen['new']))


def main():
    if not os.environ.get('FQ_MYSQL_PORT'):
        print('no MySQL server (FQ_MYSQL_*): skipped')
        return 77
    exe, work = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    new_rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 12
    names = ['t%03d' % i for i in range(count)]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    make_sources(names)
    make_probe()
    try:
        old_folder, new_folder, folder = (os.path.join(work, f) for f in ('old', 'new', 'dbf'))
        for path, version in ((old_folder, 'old'), (new_folder, 'new')):
            os.makedirs(path)
            code, out = run(run_args(exe, work, path, version, 'Replace', names))
            if code != 0:
                fail('the %s tables were not written (%d): %s' % (version, code, out[-2000:]))
                return 1
        old, new = contents(old_folder, names), contents(new_folder, names)
        # The whole run into a copy of the old tables, timed: the kills fall anywhere inside it.
        shutil.copytree(old_folder, folder)
        start = time.monotonic()
        code, out = run(run_args(exe, work, folder, 'new', 'Replace', names))
        span = time.monotonic() - start
        if code != 0 or contents(folder, names) != new:
            fail('an uninterrupted run over the old tables did not write the new ones (%d): %s' % (code, out[-2000:]))
        seed = int(os.environ.get('FQ_KILL_SEED', time.time()))
        print('run of %d tables: %.2f s; seed %d' % (count, span, seed))
        chance = random.Random(seed)
        mixes = {'old': 0, 'new': 0}
        for round_no in range(rounds):
            shutil.rmtree(folder)
            shutil.copytree(old_folder, folder)
            moment = kill_at_random(exe, work, folder, names, span, chance)
            label = 'round %d (kill after %.3f s)' % (round_no, moment)
            # The program opens every table again: an Append of no rows, with the check of the
            # written tables that follows each item.
            code, out = run(run_args(exe, work, folder, 'empty', 'Append', names))
            if code != 0:
                fail('%s: the tables do not open cleanly (%d): %s' % (label, code, out[-2000:]))
            got = contents(folder, names)
            for name in names:
                if got[name] == old[name]:
                    mixes['old'] += 1
                elif got[name] == new[name]:
                    mixes['new'] += 1
                else:
                    fail('%s: table %s is neither the old nor the new one: %r' % (label, name, got[name]))
            left = foreign_files(folder)
            if left:
                fail('%s: files left after the folder was opened again: %s' % (label, left[:10]))
        print('after %d kills: %d tables old, %d new' % (rounds, mixes['old'], mixes['new']))
        # The next run works and leaves only the tables.
        code, out = run(run_args(exe, work, folder, 'new', 'Replace', names))
        if code != 0 or contents(folder, names) != new:
            fail('the run after the kills did not write the new tables (%d): %s' % (code, out[-2000:]))
        if sorted(os.listdir(folder)) != sorted(os.listdir(new_folder)):
            fail('the folder after the last run holds other files than a clean run leaves: %s'
                 % sorted(set(os.listdir(folder)) ^ set(os.listdir(new_folder))))
        new_table_rounds(exe, work, names, new, new_rounds, chance)
    finally:
        drop_sources()
    print('%d failures' % len(failures) if failures else 'ok')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
