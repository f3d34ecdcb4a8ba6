#!/usr/bin/python3
"""The operator's record of command-line runs, as a cron job would leave it: standard error, the
log file's bytes, the exit code and the JSON summary, checked against the tables python3-dbfread
reads back, for a run with a failed row, a failed item, a stop and a success; the faults a nightly
job meets (a missing password file, a session file of one huge line, an unwritable summary); and
a run without a home folder (env -i) whose failed row is in the file its log names.

usage: run_record.py <ferroquill executable> <work folder>

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it.
"""
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time

import dbfread

from script_support import fail, failures, mysql_text as mysql

DB = 'fq_record_%d' % os.getpid()


def check(condition, message):
    if not condition:
        fail(message)
    return condition


SETUP = """
DROP DATABASE IF EXISTS {db};
CREATE DATABASE {db} CHARACTER SET utf8mb4;
USE {db};
CREATE TABLE cities (id INT PRIMARY KEY, name VARCHAR(40));
INSERT INTO cities VALUES (1, 'Paris'), (2, '\u0141\u00f3d\u017a'), (3, 'Leeds'), (4, 'Caf\u00e9');
CREATE TABLE plain (id INT PRIMARY KEY, name VARCHAR(20));
INSERT INTO plain VALUES (1, 'one'), (2, 'two'), (3, 'three');
CREATE TABLE notes (id INT PRIMARY KEY, note TEXT);
INSERT INTO notes VALUES (1, 'first note'), (2, 'second note');
CREATE TABLE big (id INT PRIMARY KEY, name VARCHAR(40), note TEXT);
INSERT INTO big SELECT seq, concat('row ', seq), repeat('x', 200) FROM seq_1_to_400000;
"""


def logon_keys(folder):
    return ['mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
            'mysql_database=' + DB, 'dbf_database=' + folder, 'dbf_format=dfdBaseIII',
            'dbf_codepage=dpWesternEuropeanANSI']


def table_session(path, source, dest, load_type='Append'):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceSchema=%s\n'
                'SourceTable=%s\nDestTable=%s\nLoadType=%s\nErrorsToAllow=10\n' % (DB, source, dest, load_type))


def tables_session(path, items):
    with open(path, 'w', encoding='utf-8') as f:
        # No SourceType: the ConvertType says the items are tables.
        f.write('[Load]\nConvertType=TableSetToTableSet\nDestType=TableSet\nSourceSchema=%s\n'
                'SelectedItems=%s\nLoadType=Replace\nTableMaps=%s\nErrorsToAllow=10\n'
                % (DB, ','.join(items), '|'.join('-1;%s;To Be Created' % i for i in items)))


def run(exe, arguments, env=None):
    environment = dict(os.environ) if env is None else env
    environment.pop('DISPLAY', None)
    result = subprocess.run([exe] + arguments, capture_output=True, env=environment, timeout=300)
    return result.returncode, result.stderr.decode('utf-8'), result.stdout.decode('utf-8')


def read_log(path, case):
    """The log's lines; its bytes must be UTF-8 with LF line ends, each line with a time stamp."""
    data = open(path, 'rb').read()
    check(b'\r' not in data, '%s: the log holds a carriage return' % case)
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError as error:
        fail('%s: the log is no UTF-8: %s' % (case, error))
        return []
    lines = text.split('\n')
    check(lines[-1] == '', '%s: the log does not end with a line end' % case)
    stamp = re.compile(r'^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] ')
    for line in lines[:-1]:
        check(stamp.match(line), '%s: a log line without its time stamp: %r' % (case, line[:100]))
        check(not re.search(r'\bT[A-Z][A-Za-z]+\.[A-Z][A-Za-z]+', line), '%s: a class name in the log: %r' % (case, line))
    return lines[:-1]


def read_summary(path, case, code):
    """The summary file, parsed by Python's json, with the fields every run has."""
    with open(path, encoding='utf-8') as f:
        summary = json.load(f)
    check(summary.get('schema') == 1, '%s: schema %r' % (case, summary.get('schema')))
    check(summary.get('exit_code') == code, '%s: exit_code %r, the process exited %d' % (case, summary.get('exit_code'), code))
    for key in ('version', 'started', 'ended', 'result', 'meaning', 'items'):
        check(key in summary, '%s: no %s in the summary' % (case, key))
    check(summary['started'] <= summary['ended'], '%s: started after ended' % case)
    check(stat.S_IMODE(os.stat(path).st_mode) == 0o600, '%s: the summary file is not owner-only' % case)
    return summary


def check_item_against_table(case, item, folder, expected_rows=None):
    """The item's counts and target against the table python3-dbfread reads."""
    target = item['targets'][0]
    path = target['file']
    if not check(path and os.path.exists(path), '%s: the target file %r does not exist' % (case, path)):
        return []
    check(os.path.dirname(path) == os.path.realpath(folder), '%s: the target %s is not in %s' % (case, path, folder))
    table = dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict')
    records = list(table)
    check(item['rows']['converted'] == len(records),
          '%s: converted %d, the table holds %d records' % (case, item['rows']['converted'], len(records)))
    check(target['version_byte'] == table.header.dbversion,
          '%s: version byte %r, dbfread reads %r' % (case, target['version_byte'], table.header.dbversion))
    check(target['language_driver'] == table.header.language_driver,
          '%s: language driver %r, dbfread reads %r' % (case, target['language_driver'], table.header.language_driver))
    check(target['format'] == 'dfdBaseIII' and target['code_page'] == 1252,
          '%s: format %r, code page %r' % (case, target['format'], target['code_page']))
    if expected_rows is not None:
        check([dict(r) for r in records] == expected_rows, '%s: the table holds %r' % (case, [dict(r) for r in records]))
    return records


def case_success(exe, work):
    case = 'success'
    folder = os.path.join(work, 'success')
    os.makedirs(folder)
    session, log, summary_file = (os.path.join(work, n) for n in ('plain.uld', 'plain.log', 'plain.json'))
    table_session(session, 'plain', 'plain')
    code, err, out = run(exe, ['session=' + session, 'logfile=' + log, 'summary=' + summary_file] + logon_keys(folder))
    check(code == 0, '%s: exit %d: %s' % (case, code, err))
    check(err == 'Finished with exit code 0 (success): 1 items, 1 succeeded, 3 rows converted, 0 rows failed\n',
          '%s: standard error %r' % (case, err))
    check(out == '', '%s: standard output %r' % (case, out))
    lines = read_log(log, case)
    check(lines and lines[-1].endswith('[info]\t' + err.strip()), '%s: the log does not end with the summary line' % case)
    summary = read_summary(summary_file, case, code)
    check(summary['result'] == 'success', '%s: result %r' % (case, summary['result']))
    item = summary['items'][0]
    check(item['state'] == 'success' and item['kind'] == 'table' and item['source'] == {'schema': DB, 'table': 'plain'},
          '%s: item %r' % (case, item))
    check(item['rows'] == {'read': 3, 'converted': 3, 'failed': 0, 'lost': 0, 'not_converted': 0, 'not_reached': 0},
          '%s: rows %r' % (case, item['rows']))
    check(item['bad_record_file'] is None and item['error'] is None and item['load_type'] == 'Append',
          '%s: item %r' % (case, item))
    check(item['verification']['checked'] and 'Verified: plain (3 records' in item['verification']['text'],
          '%s: verification %r' % (case, item['verification']))
    check_item_against_table(case, item, folder,
                             [{'id': 1, 'name': 'one'}, {'id': 2, 'name': 'two'}, {'id': 3, 'name': 'three'}])


def case_failed_row(exe, work):
    case = 'failed row'
    folder = os.path.join(work, 'failed-row')
    os.makedirs(folder)
    session, log, summary_file = (os.path.join(work, n) for n in ('cities.uld', 'cities.log', 'cities.json'))
    table_session(session, 'cities', 'cities')
    code, err, _ = run(exe, ['session=' + session, 'logfile=' + log, 'summary=' + summary_file] + logon_keys(folder))
    check(code == 6, '%s: exit %d: %s' % (case, code, err))
    check('error: Row 2, column name, value "\u0141\u00f3d\u017a": the character "\u0141" (U+0141) is not in the '
          'code page 1252' in err, '%s: standard error does not name the row and the value: %r' % (case, err))
    check(err.endswith('Finished with exit code 6 (rows_failed): 1 items, 0 succeeded, 3 rows converted, 1 rows failed\n'),
          '%s: standard error %r' % (case, err))
    lines = read_log(log, case)
    # The value keeps every character in the log, and one failure is reported once, with one row number.
    row_lines = [line for line in lines if 'U+0141' in line]
    check(len(row_lines) == 1 and 'value "\u0141\u00f3d\u017a"' in row_lines[0], '%s: the row error in the log: %r' % (case, row_lines))
    check(not any('On record index' in line for line in lines), '%s: a second row number for the failure' % case)
    summary = read_summary(summary_file, case, code)
    item = summary['items'][0]
    check(item['state'] == 'partly' and summary['result'] == 'rows_failed', '%s: %r %r' % (case, item['state'], summary['result']))
    check(item['rows'] == {'read': 4, 'converted': 3, 'failed': 1, 'lost': 0, 'not_converted': 0, 'not_reached': 0},
          '%s: rows %r' % (case, item['rows']))
    check_item_against_table(case, item, folder, [{'id': 1, 'name': 'Paris'}, {'id': 3, 'name': 'Leeds'},
                                                  {'id': 4, 'name': 'Caf\u00e9'}])
    bad = item['bad_record_file']
    if check(bad and os.path.exists(bad), '%s: bad-record file %r' % (case, bad)):
        check(stat.S_IMODE(os.stat(bad).st_mode) == 0o600, '%s: the bad-record file is not owner-only' % case)
        check('"2","\u0141\u00f3d\u017a"' in open(bad, encoding='utf-8-sig').read(), '%s: the failed row is not in %s' % (case, bad))
        check(any(bad in line for line in lines), '%s: the log does not name %s' % (case, bad))


def case_failed_item(exe, work):
    case = 'failed item'
    folder = os.path.join(work, 'failed-item')
    os.makedirs(folder)
    session, log, summary_file = (os.path.join(work, n) for n in ('two.ula', 'two.log', 'two.json'))
    tables_session(session, ['plain', 'gone'])
    code, err, _ = run(exe, ['session=' + session, 'logfile=' + log, 'summary=' + summary_file] + logon_keys(folder))
    check(code == 1, '%s: exit %d: %s' % (case, code, err))
    check(re.search(r'^error: .*gone', err, re.M), '%s: standard error does not name the missing table: %r' % (case, err))
    lines = read_log(log, case)
    check(any(line.endswith('] Total 2 tables') for line in lines), '%s: the log does not count 2 tables' % case)
    summary = read_summary(summary_file, case, code)
    check(summary['result'] == 'item_failed', '%s: result %r' % (case, summary['result']))
    states = [item['state'] for item in summary['items']]
    check(states == ['success', 'failed'], '%s: states %r' % (case, states))
    if len(summary['items']) == 2:
        check_item_against_table(case, summary['items'][0], folder)
        failed = summary['items'][1]
        check(failed['error'] and 'gone' in failed['error'], '%s: the failed item says %r' % (case, failed['error']))
        check(failed['rows']['converted'] == 0 and failed['targets'] == [], '%s: %r' % (case, failed))
        check(failed['source'] == {'schema': DB, 'table': 'gone'}, '%s: source %r' % (case, failed['source']))
    # The same missing table in a session of one table is the same cause: the same exit code.
    single = os.path.join(work, 'gone.uld')
    table_session(single, 'gone', 'gone')
    code, err, _ = run(exe, ['session=' + single, 'logfile=' + log, 'summary=' + summary_file] + logon_keys(folder))
    check(code == 1, '%s (one table): exit %d: %s' % (case, code, err))
    summary = read_summary(summary_file, case, code)
    check([(i['state'], i['source']) for i in summary['items']] == [('failed', {'schema': DB, 'table': 'gone'})],
          '%s (one table): items %r' % (case, summary['items']))


def case_stop(exe, work):
    case = 'stop'
    folder = os.path.join(work, 'stop')
    os.makedirs(folder)
    session, log, summary_file = (os.path.join(work, n) for n in ('big.uld', 'big.log', 'big.json'))
    table_session(session, 'big', 'big')
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    process = subprocess.Popen([exe, 'session=' + session, 'logfile=' + log, 'summary=' + summary_file]
                               + logon_keys(folder), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    # Stopped once rows are being written (the table file grows past its first commit).
    deadline = time.time() + 60
    while time.time() < deadline and process.poll() is None:
        path = os.path.join(folder, 'big.dbf')
        if os.path.exists(path) and os.path.getsize(path) > 200000:
            break
        time.sleep(0.02)
    process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=120)
    err = err.decode('utf-8')
    code = process.returncode
    check(code == 7, '%s: exit %d: %s' % (case, code, err))
    check('Stopped' in err and 'Finished with exit code 7 (stopped)' in err, '%s: standard error %r' % (case, err))
    read_log(log, case)
    summary = read_summary(summary_file, case, code)
    check(summary['result'] == 'stopped', '%s: result %r' % (case, summary['result']))
    item = summary['items'][0] if summary['items'] else None
    if check(item is not None, '%s: no item in the summary' % case):
        check(item['state'] == 'stopped', '%s: state %r' % (case, item['state']))
        rows = item['rows']
        # A table this large is counted by the server's estimate: the rows not reached are about right.
        check(0 < rows['converted'] < 400000 and rows['not_reached'] > 0
              and abs(rows['read'] + rows['not_reached'] - 400000) < 40000, '%s: rows %r' % (case, rows))
        check_item_against_table(case, item, folder)


def case_faults(exe, work):
    """Faults a nightly job meets: each refused at once with exit code 2, naming the file and what to do."""
    folder = os.path.join(work, 'faults')
    os.makedirs(folder)
    session = os.path.join(work, 'plain.uld')
    huge = os.path.join(work, 'huge.uld')
    with open(huge, 'w') as f:
        f.write('[Load]\nConvertType=TableToTable\nSourceTable=' + 'x' * 20000000 + '\n')
    empty_query = os.path.join(work, 'empty.ulq')
    open(empty_query, 'w').close()
    nul_table = os.path.join(work, 'nul.uld')
    table_session(nul_table, 'plain', 'pl\0ain')
    cases = [
        ('NUL in DestTable', ['session=' + nul_table],
         'error: The session file %s: the value of DestTable holds the control character \\x00 at position 3.' % nul_table),
        ('empty query session', ['session=' + empty_query],
         'error: The session file %s holds no query: a Query To Table session needs its statement as Sql=' % empty_query),
        ('missing password file', ['session=' + session, 'mysql_password_file=' + work + '/no-password'],
         'error: The password file %s/no-password (mysql_password_file=) does not exist.' % work),
        ('session of one huge line', ['session=' + huge],
         'error: The session file %s is no session file: its line 3 is longer than' % huge),
        ('summary in a missing folder', ['session=' + session, 'summary=' + work + '/none/s.json'],
         'The summary file "%s/none/s.json" cannot be written' % work),
    ]
    for case, arguments, first in cases:
        log = os.path.join(work, 'fault.log')
        if os.path.exists(log):
            os.remove(log)
        summary_file = os.path.join(work, 'fault.json')
        keys = [k for k in logon_keys(folder) if not k.startswith('mysql_password=')] if 'password' in case else logon_keys(folder)
        extra = [] if 'summary' in case else ['summary=' + summary_file]
        started = time.time()
        code, err, _ = run(exe, arguments + ['logfile=' + log] + extra + keys)
        check(time.time() - started < 5, '%s: took %.1f s' % (case, time.time() - started))
        check(code == 2, '%s: exit %d: %s' % (case, code, err[:300]))
        check(err.startswith(first), '%s: standard error %r' % (case, err[:300]))
        check(err.endswith('Finished with exit code 2 (bad_input): 0 items, 0 succeeded, 0 rows converted, 0 rows failed\n'),
              '%s: standard error %r' % (case, err[-300:]))
        if extra:
            read_log(log, case)
            read_summary(summary_file, case, code)
    # A script for the source needs no DBF folder.
    script = os.path.join(work, 'select.sql')
    with open(script, 'w') as f:
        f.write('select 1;\n')
    code, err, _ = run(exe, ['sql=' + script] + [k for k in logon_keys(folder) if not k.startswith('dbf_')])
    check(code == 0, 'sql= without a DBF folder: exit %d: %s' % (code, err))
    # A password file others can read is taken with a warning; quiet=true keeps it off standard error.
    password = os.path.join(work, 'password')
    with open(password, 'w') as f:
        f.write(os.environ['FQ_MYSQL_PASSWORD'] + '\n')
    os.chmod(password, 0o644)
    keys = [k for k in logon_keys(folder) if not k.startswith('mysql_password=')]
    for quiet in (False, True):
        log = os.path.join(work, 'quiet.log')
        code, err, _ = run(exe, ['session=' + session, 'logfile=' + log, 'mysql_password_file=' + password]
                           + (['quiet=true'] if quiet else []) + keys)
        warned = 'warning: The password file %s can be read by other users: chmod 600 %s.' % (password, password) in err
        check(code == 0 and warned != quiet, 'password file (quiet=%s): exit %d: %r' % (quiet, code, err))
        check('[warn]\tThe password file %s can be read by other users' % password in open(log, encoding='utf-8').read(),
              'password file (quiet=%s): the log has no warning' % quiet)


def case_damaged_files(exe, work):
    """A table or memo file cut inside its header (an interrupted copy): the item fails with a message
    naming the file, where it ends and the header's length, and what to do; the memo file is not
    called missing."""
    # (case, format, file cut, its length after the cut, the message's fault)
    cases = [
        ('table cut in its descriptors', 'dfFoxPro2', 'notes.dbf', 40,
         'The table file {folder}/notes.dbf is shorter than its header: it ends at byte 40 inside its header of 97 bytes.'),
        ('table cut in its first bytes', 'dfdBaseIII', 'notes.dbf', 20,
         'The table file {folder}/notes.dbf is shorter than its header: it ends at byte 20 inside its header of 97 bytes.'),
        ('FoxPro memo cut in its header', 'dfFoxPro2', 'notes.fpt', 100,
         'The memo file {folder}/notes.fpt is shorter than its header: it holds 100 bytes, its header takes 512.'),
        ('dBase IV memo cut in its header', 'dfdBaseIV', 'notes.dbt', 10,
         'The memo file {folder}/notes.dbt is shorter than its header: it holds 10 bytes, its header takes 22.'),
    ]
    session = os.path.join(work, 'notes.uld')
    table_session(session, 'notes', 'notes')
    for case, dbf_format, cut_file, length, fault in cases:
        folder = os.path.join(work, 'damaged-' + re.sub(r'\W+', '-', case))
        os.makedirs(folder)
        keys = [k for k in logon_keys(folder) if not k.startswith('dbf_format=')] + ['dbf_format=' + dbf_format]
        code, err, _ = run(exe, ['session=' + session] + keys)
        if not check(code == 0, '%s: creating the table exited %d: %s' % (case, code, err)):
            continue
        os.truncate(os.path.join(folder, cut_file), length)
        summary_file = os.path.join(work, 'damaged.json')
        code, err, _ = run(exe, ['session=' + session, 'summary=' + summary_file] + keys)
        check(code == 1, '%s: exit code %d, not 1 (item failed)' % (case, code))
        expected = fault.format(folder=folder)
        check(expected in err, '%s: standard error lacks %r: %s' % (case, expected, err))
        check('Restore' in err and 'so the run creates' in err, '%s: standard error does not say what to do: %s' % (case, err))
        check('is missing' not in err, '%s: an existing file is called missing: %s' % (case, err))
        summary = read_summary(summary_file, case, code)
        errors = [item.get('error') or '' for item in summary['items']]
        check(any(expected in e for e in errors), '%s: the summary\'s error lacks the fault: %r' % (case, errors))


def case_no_home(exe, work):
    """env -i: no HOME; the failed row goes beside the log, which names the file."""
    case = 'no home'
    folder = os.path.join(work, 'no-home')
    logs = os.path.join(work, 'no-home-logs')
    os.makedirs(folder)
    os.makedirs(logs)
    session = os.path.join(work, 'cities-no-home.uld')
    table_session(session, 'cities', 'cities')
    log = os.path.join(logs, 'run.log')
    env = {'PATH': '/usr/bin:/bin'}
    code, err, _ = run(exe, ['session=' + session, 'logfile=' + log] + logon_keys(folder), env=env)
    check(code == 6, '%s: exit %d: %s' % (case, code, err))
    named = [m.group(1) for m in map(re.compile(r'\] \[info\]\tBad-record file: (.*)$').search, read_log(log, case)) if m]
    if check(len(named) == 1, '%s: the log names %r' % (case, named)):
        path = named[0]
        check(os.path.dirname(path) == logs, '%s: the bad-record file %s is not beside the log' % (case, path))
        check(os.path.exists(path) and '"2","\u0141\u00f3d\u017a"' in open(path, encoding='utf-8-sig').read(),
              '%s: the failed row is not in %s' % (case, path))
    check(not os.path.exists('/Documents/Ferroquill/cities_bad.csv'), '%s: a folder was made under /' % case)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.environ.get('FQ_MYSQL_PORT'):
        return 77
    exe, work = sys.argv[1], os.path.realpath(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    mysql(SETUP.format(db=DB))
    try:
        for case in (case_success, case_failed_row, case_failed_item, case_stop, case_faults, case_damaged_files, case_no_home):
            case(exe, work)
    finally:
        mysql('DROP DATABASE IF EXISTS %s;' % DB)
    if failures:
        print('%d failures' % len(failures), file=sys.stderr)
        return 1
    print('run record: every case passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
