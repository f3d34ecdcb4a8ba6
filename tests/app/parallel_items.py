#!/usr/bin/python3
"""parallel=N against a run in one process: the same tables, counts, summary, log lines and
bad-record files from a Tables To Tables run of 20 tables (one with rows that fail), and a stop
(SIGTERM) during a Replace run of 200 tables in 2 processes leaves every table old or new, read by
python3-dbfread, with the exit code of a stop and no process left behind.

usage: parallel_items.py <ferroquill executable> <work folder>

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import dbfread

from script_support import fail, failures, mysql_text as mysql

DB = 'fq_par_%d' % os.getpid()
STOPPED = 7


def make_source(db, names, rows, text, bad=None):
    """Tables of rows with a memo column and a primary key; the table bad gets two rows the
    target's code page cannot hold (they fail; the item ends Partly)."""
    script = ['DROP DATABASE IF EXISTS %s; CREATE DATABASE %s CHARACTER SET utf8mb4; USE %s;' % (db, db, db)]
    for n, name in enumerate(names):
        script.append('CREATE TABLE %s (id INT PRIMARY KEY, name VARCHAR(30), note TEXT);' % name)
        script.append("INSERT INTO %s SELECT seq, concat('%s %d ', seq), repeat('memo %d ', seq %% 7 + 1) "
                      "FROM seq_1_to_%d;" % (name, text, n, n, rows + n))
        if name == bad:
            script.append("INSERT INTO %s VALUES (1000, 'bad \u4e2d', 'x'), (1001, 'bad \u6587', 'y');" % name)
    mysql('\n'.join(script))


def run_args(exe, work, folder, db, names, load_type, tag, *extra):
    """A session as written by hand: the kind from ConvertType alone."""
    session = os.path.join(work, '%s.ula' % tag)
    with open(session, 'w', encoding='utf-8') as f:
        f.write('[Load]\nConvertType=TableSetToTableSet\n'
                'SourceSchema=%s\nSelectedItems=%s\nLoadType=%s\nTableMaps=%s\nErrorsToAllow=10\n'
                % (db, ','.join(names), load_type, '|'.join('-1;%s;%s' % (n, n) for n in names)))
    return [exe, 'session=' + session, 'logfile=' + os.path.join(work, tag + '.log'),
            'summary=' + os.path.join(work, tag + '.json'),
            'mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
            'mysql_database=' + db, 'dbf_database=' + folder, 'dbf_format=dfVisualFoxPro'] + list(extra)


def run(args, home=None):
    env = dict(os.environ, HOME=home) if home else None
    result = subprocess.run(args, capture_output=True, text=True, timeout=600, env=env)
    return result.returncode, result.stderr


def file_bytes(path):
    """A file's bytes; a table's date of last update (header bytes 1-3) left out."""
    with open(path, 'rb') as f:
        data = f.read()
    return data[:1] + data[4:] if path.lower().endswith('.dbf') else data


def log_lines(path, folder, work):
    """The log's lines without their time stamps, the folders named alike."""
    lines = []
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = re.sub(r'^\[[^]]*\] ', '', line.rstrip('\n'))
            lines.append(re.sub(r'home\d/', 'home/', line.replace(folder, '<dbf>').replace(work, '<work>')))
    return lines


def summary_items(path, folder, home):
    with open(path, encoding='utf-8') as f:
        items = json.load(f)['items']
    for item in items:
        item.pop('duration_ms', None)
    return json.loads(json.dumps(items).replace(folder, '<dbf>').replace(home, '<home>'))


def contents(folder, names):
    tables = {}
    for name in names:
        try:
            tables[name] = [tuple(r.values()) for r in dbfread.DBF(os.path.join(folder, name + '.dbf'), load=True,
                                                                   char_decode_errors='strict')]
        except Exception as error:  # a torn table is what the stop test looks for
            tables[name] = 'unreadable: %s' % error
    return tables


def same_as_serial(exe, work):
    names = ['t%02d' % i for i in range(20)]
    db = DB + '_twenty'
    make_source(db, names, 30, 'row', bad='t07')
    result = {}
    for ways in (1, 2):
        folder, home = os.path.join(work, 'ways%d' % ways), os.path.join(work, 'home%d' % ways)
        os.makedirs(folder)
        os.makedirs(home)
        code, err = run(run_args(exe, work, folder, db, names, 'Append', 'ways%d' % ways, 'parallel=%d' % ways), home)
        result[ways] = (folder, code, err)
    (one, code1, err1), (two, code2, err2) = result[1], result[2]
    if code1 != 6 or code2 != code1:
        fail('exit codes: one process %d, two %d (both should be 6, rows failed): %s' % (code1, code2, err2[-2000:]))
    if sorted(os.listdir(one)) != sorted(os.listdir(two)):
        fail('files: one process %s, two %s' % (sorted(os.listdir(one)), sorted(os.listdir(two))))
    for name in sorted(set(os.listdir(one)) & set(os.listdir(two))):
        if file_bytes(os.path.join(one, name)) != file_bytes(os.path.join(two, name)):
            fail('%s differs between one process and two' % name)
    summary1 = summary_items(os.path.join(work, 'ways1.json'), one, os.path.join(work, 'home1'))
    summary2 = summary_items(os.path.join(work, 'ways2.json'), two, os.path.join(work, 'home2'))
    if summary1 != summary2:
        fail('the summaries differ:\n%s\n%s' % (summary1, summary2))
    # The failing rows' file of each run, where each summary says it is.
    bad = [os.path.join(work, 'ways%d.json' % ways) for ways in (1, 2)]
    bad = [[item['bad_record_file'] for item in json.load(open(path, encoding='utf-8'))['items'] if item['bad_record_file']]
           for path in bad]
    if len(bad[0]) != 1 or len(bad[1]) != 1:
        fail('bad-record files: %r' % bad)
    elif open(bad[0][0], 'rb').read() != open(bad[1][0], 'rb').read():
        fail('the bad-record files differ: %s, %s' % (bad[0][0], bad[1][0]))
    lines1 = log_lines(os.path.join(work, 'ways1.log'), one, work)
    lines2 = [line for line in log_lines(os.path.join(work, 'ways2.log'), two, work)
              if 'processes at once' not in line]
    lines1 = [line.replace('ways1', 'waysN') for line in lines1]
    lines2 = [line.replace('ways2', 'waysN') for line in lines2]
    if lines1 != lines2:
        import difflib
        fail('the logs differ:\n' + '\n'.join(difflib.unified_diff(lines1, lines2, lineterm='', n=1)))
    if err1.strip().splitlines()[-1:] != err2.strip().splitlines()[-1:]:
        fail('the last lines differ: %r / %r' % (err1[-300:], err2[-300:]))
    # Values that are no number of processes are refused before anything runs, on the command
    # line and in the session; another kind of session runs its item in this process, saying so.
    folder = os.path.join(work, 'refused')
    os.makedirs(folder)
    for value in ('0', '17', 'two', '2.5'):
        code, err = run(run_args(exe, work, folder, db, names, 'Append', 'refused', 'parallel=' + value))
        if code != 2 or 'parallel' not in err or os.listdir(folder):
            fail('parallel=%s: exit %d, files %s: %s' % (value, code, os.listdir(folder), err[-500:]))
    args = run_args(exe, work, folder, db, names, 'Append', 'refused')
    with open(args[1].split('=', 1)[1], 'a', encoding='utf-8') as f:
        f.write('Parallel=0\n')
    code, err = run(args)
    if code != 2 or 'Parallel=0' not in err:
        fail('a session with Parallel=0: exit %d: %s' % (code, err[-500:]))
    single = os.path.join(work, 'single.uld')
    with open(single, 'w', encoding='utf-8') as f:
        f.write('[Load]\nConvertType=TableToTable\nSourceSchema=%s\nSourceTable=t01\nDestTable=t01\n'
                'LoadType=Replace\n' % db)
    args = run_args(exe, work, folder, db, names, 'Append', 'single', 'parallel=2')
    args[1] = 'session=' + single
    code, err = run(args)
    with open(os.path.join(work, 'single.log'), encoding='utf-8') as f:
        log = f.read()
    if code != 0 or 'TableSetToTableSet sessions only' not in log or len(os.listdir(folder)) == 0:
        fail('a TableToTable session with parallel=2: exit %d: %s' % (code, log[-800:]))
    mysql('DROP DATABASE IF EXISTS %s;' % db)


def stop_keeps_old_or_new(exe, work):
    names = ['s%03d' % i for i in range(200)]
    old_db, new_db = DB + '_old', DB + '_new'
    make_source(old_db, names, 5, 'old')
    make_source(new_db, names, 8, 'new')
    base = os.path.join(work, 'stop')
    old_folder, new_folder, folder = (os.path.join(base, f) for f in ('old', 'new', 'dbf'))
    for path, db in ((old_folder, old_db), (new_folder, new_db)):
        os.makedirs(path)
        code, err = run(run_args(exe, base, path, db, names, 'Replace', 'write'))
        if code != 0:
            fail('the tables of %s were not written (%d): %s' % (db, code, err[-2000:]))
            return
    old, new = contents(old_folder, names), contents(new_folder, names)
    shutil.copytree(old_folder, folder)
    proc = subprocess.Popen(run_args(exe, base, folder, new_db, names, 'Replace', 'stopped', 'parallel=2'),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # Once some tables are new: the stop falls in the middle of the run.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and proc.poll() is None:
        if sum(contents(folder, names[:40:4])[n] == new[n] for n in names[:40:4]) >= 2:
            break
        time.sleep(0.02)
    proc.send_signal(signal.SIGTERM)
    _, err = proc.communicate(timeout=120)
    if proc.returncode != STOPPED:
        fail('a stopped parallel run exited with %d, not %d: %s' % (proc.returncode, STOPPED, err[-2000:]))
    got = contents(folder, names)
    counts = {'old': 0, 'new': 0}
    for name in names:
        if got[name] == old[name]:
            counts['old'] += 1
        elif got[name] == new[name]:
            counts['new'] += 1
        else:
            fail('table %s is neither the old nor the new one: %r' % (name, got[name]))
    print('after the stop: %(old)d tables old, %(new)d new' % counts)
    if counts['old'] == 0 or counts['new'] == 0:
        fail('the stop did not fall inside the run: %r' % counts)
    with open(os.path.join(base, 'stopped.json'), encoding='utf-8') as f:
        record = json.load(f)
    # Items the stop kept from starting are not in it; one under way may end Stopped or, small as
    # these are, before it sees the stop.
    if record.get('exit_code') != STOPPED or record.get('result') != 'stopped' or len(record['items']) >= len(names):
        fail('the summary of the stopped run says %r (%r), %d items' % (record.get('exit_code'), record.get('result'),
                                                                       len(record['items'])))
    for item in record['items']:
        if item['state'] not in ('success', 'stopped'):
            fail('after a stop, item %r is %s' % (item['source'], item['state']))
        elif got[item['source']['table']] != (new if item['state'] == 'success' else old)[item['source']['table']]:
            fail('item %r is %s but its table is not the %s one' % (item['source'], item['state'],
                                                                  'new' if item['state'] == 'success' else 'old'))
    left = subprocess.run(['pgrep', '-f', 'parallel_part=.*' + re.escape(base)], capture_output=True, text=True).stdout
    if left.strip():
        fail('processes of the run are left: %s' % left)
    crashed_process(exe, base, names, old_folder, new_folder, new_db, old, new)
    for db in (old_db, new_db):
        mysql('DROP DATABASE IF EXISTS %s;' % db)


def crashed_process(exe, base, names, old_folder, new_folder, new_db, old, new):
    """One of the processes is killed (SIGKILL) in the middle: the item it was running fails,
    named in the log, the other process runs the rest, the run exits 1."""
    folder = os.path.join(base, 'crash')
    shutil.copytree(old_folder, folder)
    args = run_args(exe, base, folder, new_db, names, 'Replace', 'crash', 'parallel=2')
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    victim = None
    while time.monotonic() < deadline and proc.poll() is None and victim is None:
        if sum(contents(folder, names[:40:4])[n] == new[n] for n in names[:40:4]) >= 2:
            shares = subprocess.run(['pgrep', '-f', 'parallel_part=.*/0 .*' + re.escape(folder)],
                                    capture_output=True, text=True).stdout.split()
            victim = int(shares[0]) if shares else None
        time.sleep(0.01)
    if victim is None:
        fail('no process of the run to kill')
        proc.kill()
        proc.communicate()
        return
    os.kill(victim, signal.SIGKILL)
    _, err = proc.communicate(timeout=120)
    with open(os.path.join(base, 'crash.json'), encoding='utf-8') as f:
        items = json.load(f)['items']
    failed = [item for item in items if item['state'] != 'success']
    got = contents(folder, names)
    for name in names:
        if got[name] != old[name] and got[name] != new[name]:
            fail('after a crashed process, table %s is neither the old nor the new one: %r' % (name, got[name]))
    if len(items) != len(names):
        fail('after a crashed process the summary lists %d items of %d' % (len(items), len(names)))
    if failed:
        # Killed inside an item: that item fails, named, and its table is the old one.
        with open(os.path.join(base, 'crash.log'), encoding='utf-8') as f:
            log = f.read()
        name = failed[0]['source']['table'] if isinstance(failed[0]['source'], dict) else failed[0]['source']
        if proc.returncode != 1 or len(failed) != 1 or 'ended abnormally' not in log or name not in log:
            fail('a crashed process: exit %d, failed %r, log %s' % (proc.returncode, failed, log[-1500:]))
    elif proc.returncode != 0:
        # Killed between two items: the other process ran them all.
        fail('a process killed between items: exit %d: %s' % (proc.returncode, err[-1500:]))
    others = [n for n in names if not any(n in json.dumps(item['source']) for item in failed)]
    if any(got[n] != new[n] for n in others):
        fail('after a crashed process, items that did not fail are not new: %r'
             % [n for n in others if got[n] != new[n]])
    # An item that ended reached the disk before it said so: no marker would put its old table
    # back at the next open.
    pending = [n for n in others if os.path.exists(os.path.join(folder, n + '.dbf.fqundo'))]
    if pending:
        fail('after a crashed process, items that ended still wait for the disk: %r' % pending)


def main():
    if not os.environ.get('FQ_MYSQL_PORT'):
        print('no MySQL server (FQ_MYSQL_*): skipped')
        return 77
    exe, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    same_as_serial(exe, work)
    stop_keeps_old_or_new(exe, work)
    print('%d failures' % len(failures) if failures else 'ok')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
