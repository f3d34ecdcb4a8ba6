#!/usr/bin/python3
"""A DBF table of the orders mix with memos into MySQL, against the MariaDB client's LOAD DATA
LOCAL INFILE of the same rows as CSV and against GDAL's ogr2ogr.

usage: dbf_to_mysql_bench.py <ferroquill executable> [rows] [work folder]

Needs a server (FQ_MYSQL_*, as scripts/test or tools/with-mysql export them). Makes the rows on the
server, writes them into a Visual FoxPro table with ferroquill (not timed), then times:
- ferroquill direction=dbf-to-mysql, Replace into a new table (peak memory from the kernel),
- mariadb --local-infile: LOAD DATA LOCAL INFILE of the CSV the client wrote of the same rows,
- ogr2ogr -f MySQL, when GDAL has its MySQL driver, of a dBase III copy of the rows: GDAL reads
  Visual FoxPro's binary fields (I, T, the memo references) as text and memo files not at all, so
  the Visual FoxPro table loads as wrong values (exit 0, one code-page warning). Its options:
  SHAPE_ENCODING names the copy's code page, InnoDB tables, -nlt NONE (no geometry column), 5000
  rows per transaction. GDAL reads no memo file: the note column stays empty.
The target: ferroquill within 1.3 times the client's load.
"""
import os
import resource
import shutil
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


def timed(command, **kwargs):
    """Seconds and the child's peak resident size in MB."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.monotonic()
    result = subprocess.run(command, capture_output=True, **kwargs)
    seconds = time.monotonic() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if result.returncode != 0:
        raise RuntimeError('%s failed: %s' % (command[0], (result.stdout + result.stderr).decode(errors='replace')))
    return seconds, max(peak, before) / 1024


def logon(folder, fmt='dfVisualFoxPro'):
    return ['mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
            'mysql_database=' + DB, 'dbf_database=' + folder, 'dbf_format=' + fmt]


def main():
    exe = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    work = sys.argv[3] if len(sys.argv) > 3 else '/tmp/fq-bench-d2m'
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
    fq_seconds, fq_peak = timed([exe, 'session=' + back])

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
    client_seconds, _ = timed(client(['--local-infile=1', '-e', load, DB]), env=env_with_password())
    count = sql('SELECT count(*) FROM loaded_client', extra=['-N']).strip()

    ogr_seconds = None
    ogr_count = None
    if shutil.which('ogr2ogr'):
        target = 'MySQL:%s,host=%s,port=%s,user=%s,password=%s' % (
            DB, os.environ['FQ_MYSQL_HOST'], os.environ['FQ_MYSQL_PORT'], os.environ['FQ_MYSQL_USER'],
            os.environ['FQ_MYSQL_PASSWORD'])
        try:
            ogr_seconds, _ = timed(['ogr2ogr', '--config', 'SHAPE_ENCODING', 'CP1252', '-f', 'MySQL', target,
                                    os.path.join(folder3, 'orders.dbf'), '-nln', 'loaded_ogr', '-overwrite',
                                    '-lco', 'ENGINE=InnoDB', '-nlt', 'NONE', '-gt', '5000'])
            ogr_count = sql('SELECT count(*) FROM loaded_ogr', extra=['-N']).strip()
        except RuntimeError as error:
            print("ogr2ogr: %s" % str(error).strip())

    print('rows: %d (the client loaded %s)' % (rows, count))
    print('ferroquill dbf-to-mysql Replace: %.1f s, peak %.0f MB' % (fq_seconds, fq_peak))
    print('mariadb LOAD DATA LOCAL INFILE:  %.1f s' % client_seconds)
    if ogr_seconds is not None:
        print('ogr2ogr -f MySQL (dBase III):   %.1f s, %s rows, memos not read' % (ogr_seconds, ogr_count))
    ratio = fq_seconds / client_seconds
    print('ferroquill / client: %.2f (target at most 1.3)' % ratio)
    sql('DROP DATABASE %s' % DB, database='')
    return 0


if __name__ == '__main__':
    sys.exit(main())
