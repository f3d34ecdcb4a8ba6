#!/usr/bin/python3
"""A DBF table of the orders mix with memos into MySQL, against the MariaDB client's LOAD DATA
LOCAL INFILE of the same rows as CSV and against GDAL's ogr2ogr.

usage: dbf_to_mysql_bench.py <ferroquill executable> [rows] [work folder] [rounds] [--compare=<executable>]

Needs a server (FQ_MYSQL_*, as scripts/test or tools/with-mysql export them). Makes the rows on the
server, writes them into a Visual FoxPro table with ferroquill (not timed), then times:
- ferroquill direction=dbf-to-mysql, Replace into a new table (peak memory from the kernel),
- mariadb --local-infile: LOAD DATA LOCAL INFILE of the CSV the client wrote of the same rows,
- ogr2ogr -f MySQL, when GDAL has its MySQL driver, of a dBase III copy of the rows: GDAL reads
  Visual FoxPro's binary fields (I, T, the memo references) as text and memo files not at all, so
  the Visual FoxPro table loads as wrong values (exit 0, one code-page warning). Its options:
  SHAPE_ENCODING names the copy's code page, InnoDB tables, -nlt NONE (no geometry column), 5000
  rows per transaction. GDAL reads no memo file: the note column stays empty.
The two loads take turns for the given rounds (3 by default): the best and the median of each
are printed, with the machine's load average before and after. --compare names another build
(the one before a change, say) that takes its turn in the same rounds.
The target: ferroquill within 1.3 times the client's load.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

DB = 'fq_bench_d2m'


def env_with_password():
    return dict(os.environ, MYSQL_PWD=os.environ['FQ_MYSQL_PASSWORD'])


def client(extra=()):
    return ['mariadb', '--no-defaults', '-h', os.environ['FQ_MYSQL_HOST'], '-P', os.environ['FQ_MYSQL_PORT'],
            '-u', os.environ['FQ_MYSQL_USER'], '--default-character-set=utf8mb4'] + list(extra)


def sql(text, database=DB, extra=()):
    result = subprocess.run(client(extra) + [database], input=text.encode(), capture_output=True,
                            env=env_with_password())
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode())
    return result.stdout.decode()


def timed(command, env=None):
    """Seconds, the child's own peak resident size in MB (not the largest of every child so far) and
    its CPU seconds (user and system), which a busy machine changes less than the wall time."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    output = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise RuntimeError('%s failed: %s' % (command[0], output.decode(errors='replace')))
    return seconds, usage.ru_maxrss / 1024, usage.ru_utime + usage.ru_stime


def logon(folder, fmt='dfVisualFoxPro'):
    return ['mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
            'mysql_database=' + DB, 'dbf_database=' + folder, 'dbf_format=' + fmt]


def main():
    compare = [a.split('=', 1)[1] for a in sys.argv[1:] if a.startswith('--compare=')]
    args = [a for a in sys.argv[1:] if not a.startswith('--compare=')]
    exe = args[0]
    rows = int(args[1]) if len(args) > 1 else 1000000
    work = args[2] if len(args) > 2 else '/tmp/fq-bench-d2m'
    rounds = int(args[3]) if len(args) > 3 else 3
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    folder = os.path.join(work, 'dbf')
    os.makedirs(folder)
    sql('DROP DATABASE IF EXISTS %s; CREATE DATABASE %s CHARACTER SET utf8mb4' % (DB, DB), database='')
    # The orders mix: keys, money, a status word, a moment, a date, a flag and a memo of some length.
    sql("""CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(12,2), status VARCHAR(12),
             ordered DATETIME, due DATE, paid TINYINT(1), note TEXT);
           INSERT INTO orders SELECT seq, seq % 9973, (seq % 100000) / 100, ELT(1 + seq % 4, 'open', 'paid',
             'shipped', 'cancelled'), '2024-01-01' + INTERVAL (seq % 500000) SECOND, '2024-01-01' + INTERVAL (seq % 700)
             DAY, seq % 2, IF(seq % 3 = 0, NULL, REPEAT(CONCAT('Lieferung ', seq, ' für Kunde; '), 1 + seq % 5))
           FROM seq_1_to_ROWS;""".replace('ROWS', str(rows)))
    session = os.path.join(work, 'out.uld')
    subprocess.run([exe, 'write_session=' + session, 'source_tables=orders', 'dest_table=orders'] + logon(folder),
                   check=True, capture_output=True)
    subprocess.run([exe, 'session=' + session, 'verify=false'], check=True, capture_output=True)
    # The copy GDAL can read: dBase III in the Western European ANSI page.
    folder3 = os.path.join(work, 'dbase3')
    os.makedirs(folder3)
    session3 = os.path.join(work, 'out3.uld')
    subprocess.run([exe, 'write_session=' + session3, 'source_tables=orders', 'dest_table=orders',
                    'dbf_codepage=dpWesternEuropeanANSI'] + logon(folder3, 'dfdBaseIII'), check=True, capture_output=True)
    subprocess.run([exe, 'session=' + session3, 'verify=false'], check=True, capture_output=True)
    sql('DROP TABLE orders')

    back = os.path.join(work, 'back.uld')
    subprocess.run([exe, 'direction=dbf-to-mysql', 'write_session=' + back, 'source_tables=orders',
                    'dest_table=loaded_fq', 'load_type=Replace'] + logon(folder), check=True, capture_output=True)
    subprocess.run([exe, 'session=' + back], check=True, capture_output=True)  # creates the table

    # The client's load of the same rows, as CSV it wrote itself (the file is not timed).
    csv = os.path.join(work, 'orders.csv')
    sql('CREATE TABLE loaded_client LIKE loaded_fq')
    columns = sql("SELECT column_name FROM information_schema.columns WHERE table_schema = '%s' AND table_name = "
                  "'loaded_fq' ORDER BY ordinal_position" % DB, extra=['-N']).split()
    select = 'SELECT %s FROM loaded_fq' % ', '.join("ifnull(`%s`, '\\\\N')" % c for c in columns)
    with open(csv, 'wb') as out:
        subprocess.run(client(['-N', '-B', '-r', '-e', select, DB]), stdout=out, check=True, env=env_with_password())
    load = ("SET unique_checks=0; LOAD DATA LOCAL INFILE '%s' INTO TABLE loaded_client FIELDS TERMINATED BY '\\t' "
            "ESCAPED BY '\\\\' LINES TERMINATED BY '\\n'" % csv)

    load_before = open('/proc/loadavg').read().split()[0]
    fq_times, fq_cpu, client_times, fq_peak = [], [], [], 0
    other_times, other_cpu = [], []
    for _ in range(rounds):
        seconds, peak, cpu = timed([exe, 'session=' + back])
        fq_times.append(seconds)
        fq_cpu.append(cpu)
        fq_peak = max(fq_peak, peak)
        if compare:
            seconds, _, cpu = timed([compare[0], 'session=' + back])
            other_times.append(seconds)
            other_cpu.append(cpu)
        sql('TRUNCATE TABLE loaded_client')
        seconds, _, _ = timed(client(['--local-infile=1', '-e', load, DB]), env=env_with_password())
        client_times.append(seconds)
    load_after = open('/proc/loadavg').read().split()[0]
    count = sql('SELECT count(*) FROM loaded_client', extra=['-N']).strip()

    ogr_seconds = None
    ogr_count = None
    if shutil.which('ogr2ogr'):
        target = 'MySQL:%s,host=%s,port=%s,user=%s,password=%s' % (
            DB, os.environ['FQ_MYSQL_HOST'], os.environ['FQ_MYSQL_PORT'], os.environ['FQ_MYSQL_USER'],
            os.environ['FQ_MYSQL_PASSWORD'])
        try:
            ogr_seconds, _, _ = timed(['ogr2ogr', '--config', 'SHAPE_ENCODING', 'CP1252', '-f', 'MySQL', target,
                                       os.path.join(folder3, 'orders.dbf'), '-nln', 'loaded_ogr', '-overwrite',
                                       '-lco', 'ENGINE=InnoDB', '-nlt', 'NONE', '-gt', '5000'])
            ogr_count = sql('SELECT count(*) FROM loaded_ogr', extra=['-N']).strip()
        except RuntimeError as error:
            print("ogr2ogr: %s" % str(error).strip())

    print('rows: %d (the client loaded %s), %d rounds, load average %s before, %s after'
          % (rows, count, rounds, load_before, load_after))
    print('ferroquill dbf-to-mysql Replace: best %.1f s, median %.1f s, peak %.0f MB, CPU best %.1f s, median %.1f s'
          % (min(fq_times), statistics.median(fq_times), fq_peak, min(fq_cpu), statistics.median(fq_cpu)))
    if compare:
        print('compared build (%s): best %.1f s, median %.1f s, CPU best %.1f s; / client: best %.2f, median %.2f'
              % (compare[0], min(other_times), statistics.median(other_times), min(other_cpu),
                 min(other_times) / min(client_times), statistics.median(other_times) / statistics.median(client_times)))
    print('mariadb LOAD DATA LOCAL INFILE:  best %.1f s, median %.1f s'
          % (min(client_times), statistics.median(client_times)))
    if ogr_seconds is not None:
        print('ogr2ogr -f MySQL (dBase III):   %.1f s, %s rows, memos not read' % (ogr_seconds, ogr_count))
    print('ferroquill / client: best %.2f, median %.2f (target at most 1.3)'
          % (min(fq_times) / min(client_times), statistics.median(fq_times) / statistics.median(client_times)))
    sql('DROP DATABASE %s' % DB, database='')
    return 0


if __name__ == '__main__':
    sys.exit(main())
