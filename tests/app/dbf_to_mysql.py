#!/usr/bin/python3
"""DBF folders into MySQL through the command line (direction=dbf-to-mysql).

usage: dbf_to_mysql.py <ferroquill executable> <work folder>

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it.
- Round trips: a MySQL table of many types into each of the nine formats and back into MySQL;
  every value equal to the original as the client prints it, except the changes the README's
  table of the way back lists (LOSSY below mirrors it).
- Files written by other programs (python3-dbf, GDAL's ogr2ogr, LibreOffice, Harbour from
  ../shared/tools/harbour or $FQ_HARBOUR_DIR; each skipped when absent) with memos, deleted
  records and code pages other than the default, compared value by value with python3-dbfread's
  reading; Visual FoxPro NULL flags of Harbour's table and of this program's own tables in the
  round trip (python3-dbf writes blanks for None).
- The four kinds and the load types: Replace keeps the old table when the load fails or is
  stopped, Update and Upsert by key, a query over the folder, many tables into one and into as
  many, a damaged value, a missing memo file.
- Visual FoxPro fields of bytes (C and M flagged binary, G, P) compared byte for byte.
- Damaged records (a torn last record, records the header counts but the file lacks, a record
  whose deletion flag is no flag): each in the bad-record file by number, the rest loaded.
"""
import datetime
import decimal
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from script_support import fail, failures, mysql_rows as mysql

HERE = os.path.dirname(os.path.abspath(__file__))


DB = 'fq_d2m_%d' % os.getpid()
EXE = None


def logon(folder, fmt=None):
    keys = ['mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
            'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
            'mysql_database=' + DB, 'dbf_database=' + folder]
    return keys + (['dbf_format=' + fmt, 'dbf_codepage=dpWesternEuropeanANSI'] if fmt else [])


def run(arguments):
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    result = subprocess.run([EXE] + arguments, capture_output=True, env=env, timeout=300)
    return result.returncode, result.stdout.decode(errors='replace') + result.stderr.decode(errors='replace')


def session(work, name, folder, keys, run_keys=()):
    """Writes a dbf-to-mysql session from keys, runs it; returns exit code and output."""
    path = os.path.join(work, name)
    code, out = run(['direction=dbf-to-mysql', 'write_session=' + path] + keys + logon(folder))
    if code != 0:
        return code, out
    return run(['session=' + path] + list(run_keys))


FORMATS = ['dfdBaseIII', 'dfdBaseIV', 'dfdBaseV', 'dfdBaseVII', 'dfFoxPro2', 'dfVisualFoxPro', 'dfHiPerSix',
           'dfCodebase', 'dfClipper']

# The MySQL table of the round trip; one row of edge values, one of NULLs, one of plain values.
ROUND_TABLE = """
CREATE TABLE every (id INT PRIMARY KEY, i INT, bi BIGINT, si SMALLINT, de DECIMAL(12,2), dz DECIMAL(10,0),
  d DOUBLE, vc VARCHAR(30), ch CHAR(5), tx TEXT, dt DATE, ts DATETIME, b TINYINT(1), bl BLOB);
INSERT INTO every VALUES
 (1, -2147483648, 9223372036854775807, -32768, -9999999999.99, 9999999999, 0.1, 'Grüße, "x"', 'ab', 'long\\ntext é',
  '1900-01-01', '2024-02-29 23:59:59', 1, x'00ff10'),
 (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
 (3, 0, 0, 0, 0.5, 0, -1.5e300, '', 'z', '', '2000-02-29', '1999-12-31 00:00:00', 0, '');
"""

# (format, column) -> why the value that comes back differs; the README's table says the same.
# A NULL outside Visual FoxPro has no form of its own: blank numbers and dates come back NULL,
# blank text comes back empty; a DOUBLE is text outside Visual FoxPro B and dBase O fields.
NO_NULL_FLAGS = [f for f in FORMATS if f != 'dfVisualFoxPro']
LOSSY = {}
for _fmt in NO_NULL_FLAGS:
    for _col in ('vc', 'ch', 'tx', 'bl', 'd', 'ts'):
        LOSSY[(_fmt, _col, 2)] = 'NULL text comes back empty'
    LOSSY[(_fmt, 'b', 2)] = 'a NULL logical comes back as the blank logical, NULL'
for _fmt in FORMATS:
    LOSSY[(_fmt, 'tx', 3)] = 'an empty memo and NULL are one in the memo file'
    LOSSY[(_fmt, 'bl', 3)] = 'an empty memo and NULL are one in the memo file'
for _fmt in ('dfdBaseIV', 'dfdBaseV', 'dfdBaseVII'):
    LOSSY[(_fmt, 'tx', 2)] = 'an empty memo and NULL are one in the memo file'
for _fmt in ('dfdBaseIII', 'dfFoxPro2', 'dfHiPerSix', 'dfCodebase', 'dfClipper'):
    LOSSY[(_fmt, 'bl', 1)] = 'bytes are kept as their hexadecimal text in a text memo'


def comparable(value):
    """The client's text of a value, numbers without the zeros a wider type adds."""
    if value is None:
        return None
    if len(value) == 23 and value.endswith('.000') and value[4] == '-':
        value = value[:-4]  # a DATETIME(3) of whole seconds
    try:
        number = decimal.Decimal(value)
        if number.is_finite():
            return format(number.normalize(), 'f') if number == number.to_integral() or '.' in value else value
    except decimal.InvalidOperation:
        pass
    return value


def round_trips(work):
    mysql(ROUND_TABLE, DB)
    columns = [r[0] for r in mysql("SELECT column_name FROM information_schema.columns WHERE table_schema='%s' "
                                   "AND table_name='every' ORDER BY ordinal_position" % DB)]
    select = 'SELECT %s FROM %%s ORDER BY id' % ','.join(
        'hex(%s)' % c if c in ('bl', 'tx') else ('cast(%s as double)' % c if c == 'd' else c) for c in columns)
    original = mysql(select % 'every', DB)
    for fmt in FORMATS:
        folder = os.path.join(work, 'round-' + fmt)
        os.makedirs(folder)
        path = os.path.join(work, fmt + '-out.uld')
        code, out = run(['write_session=' + path, 'source_tables=every', 'dest_table=every'] + logon(folder, fmt))
        code, out = run(['session=' + path, 'dbf_double_field=text'])
        if code not in (0, 5):
            fail('%s: MySQL into DBF exits %d: %s' % (fmt, code, out))
            continue
        back = 'back_' + fmt.lower()
        code, out = session(work, fmt + '-back.uld', folder, ['source_tables=every', 'dest_table=' + back])
        if code != 0:
            fail('%s: DBF into MySQL exits %d: %s' % (fmt, code, out))
            continue
        got = mysql(select.replace(' ORDER BY id', ' ORDER BY cast(id as signed)') % back, DB)
        if len(got) != len(original):
            fail('%s: %d rows came back, %d went out' % (fmt, len(got), len(original)))
            continue
        for row_in, row_out in zip(original, got):
            row_id = int(row_in[0])
            for column, before, after in zip(columns, row_in, row_out):
                if comparable(before) == comparable(after) or (fmt, column, row_id) in LOSSY:
                    continue
                fail('%s: row %d column %s went out as %r and came back as %r' % (fmt, row_id, column, before, after))


def dbfread_rows(path, encoding=None):
    from dbfread import DBF
    return [dict(r) for r in DBF(path, encoding=encoding, char_decode_errors='strict')]


def as_client_text(value):
    """python3-dbfread's value as the MySQL client prints the loaded column."""
    if value is None:
        return None
    if isinstance(value, bool):
        return '1' if value else '0'
    if isinstance(value, datetime.datetime):
        return value.strftime('%Y-%m-%d %H:%M:%S.') + '%03d' % (value.microsecond // 1000)
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, bytes):
        return value.hex().upper()
    if isinstance(value, float):
        return format(decimal.Decimal(repr(value)).normalize(), 'f')
    if isinstance(value, str):
        # As the client's batch output escapes them.
        text = value.rstrip(' ').replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
        return text.replace('\0', '\\0')
    return str(value)


def compare_with_dbfread(label, dbf_path, table, encoding=None):
    expected = dbfread_rows(dbf_path, encoding)
    if not expected:
        return fail('%s: python3-dbfread reads no rows' % label)
    # python3-dbfread shows Visual FoxPro's null flags as a field of their own.
    names = [name for name in expected[0].keys() if not name.startswith('_')]
    types = dict(mysql("SELECT lower(column_name), data_type FROM information_schema.columns WHERE table_schema='%s' "
                       "AND table_name='%s'" % (DB, table)))
    select = ','.join('hex(`%s`)' % n if types.get(n.lower(), '').endswith('blob') else '`%s`' % n for n in names)
    got = mysql('SELECT %s FROM `%s`' % (select, table), DB)
    if len(got) != len(expected):
        return fail('%s: %d rows loaded, python3-dbfread reads %d' % (label, len(got), len(expected)))
    for number, (want, have) in enumerate(zip(expected, got), 1):
        for name, value in zip(names, have):
            wanted = as_client_text(want[name])
            if comparable(wanted) != comparable(value) and not (wanted == '' and value is None):
                fail('%s: row %d field %s: python3-dbfread reads %r, MySQL holds %r' % (label, number, name, wanted,
                                                                                         value))


def foreign_python_dbf(work):
    """Visual FoxPro with NULL flags, a memo, a deleted record, code page 1251."""
    import dbf
    folder = os.path.join(work, 'pydbf')
    os.makedirs(folder)
    # python3-dbf numbers null flags by field position, Visual FoxPro among the nullable fields:
    # with the nullable fields first the two agree.
    table = dbf.Table(os.path.join(folder, 'vfp.dbf'), 'name C(20) NULL; born D NULL; paid N(10,2) NULL; '
                      'note M NULL; ok L NULL; id I', dbf_type='vfp', codepage='cp1251')
    table.open(dbf.READ_WRITE)
    table.append(('Пётр', datetime.date(1970, 1, 2), 12.5, 'память\r\nдве строки', True, 1))
    table.append((None, None, None, None, None, 2))
    table.append(('удалён', datetime.date(2000, 2, 29), -1.25, 'x', False, 3))
    table.append(('Ёж', datetime.date(1999, 12, 31), 0, '', False, 4))
    dbf.delete(table[2])
    table.close()
    db3 = dbf.Table(os.path.join(folder, 'db3.dbf'), 'id N(9,0); name C(15); born D; note M; rate N(12,4); ok L',
                    dbf_type='db3', codepage='cp437')
    db3.open(dbf.READ_WRITE)
    db3.append((1, 'Zoë', datetime.date(1899, 12, 31), 'memo one', 3.1416, True))
    db3.append((2, '', None, '', None, None))
    db3.close()
    for name in ('vfp', 'db3'):
        code, out = session(work, 'pydbf-%s.uld' % name, folder, ['source_tables=' + name, 'dest_table=py_' + name])
        if code != 0:
            fail('python3-dbf %s: exit %d: %s' % (name, code, out))
            continue
        compare_with_dbfread('python3-dbf ' + name, os.path.join(folder, name + '.dbf'), 'py_' + name)
    # python3-dbf writes blanks, not null flags, for None: blank dates, numbers and logicals are
    # NULL, a blank character field empty.
    nulls = mysql('SELECT name, born, paid, ok FROM py_vfp WHERE id = 2', DB)
    if nulls != [[''] + [None] * 3]:
        fail('python3-dbf vfp: the blank row came back as %r' % nulls)
    # Deleted records stay out unless asked for.
    code, out = session(work, 'pydbf-deleted.uld', folder, ['source_tables=vfp', 'dest_table=py_deleted'],
                        ['dbf_include_deleted=true'])
    count = mysql('SELECT count(*) FROM py_deleted', DB)
    if code != 0 or count != [['4']]:
        fail('dbf_include_deleted=true: exit %d, %r rows: %s' % (code, count, out))


def foreign_gdal(work):
    if not shutil.which('ogr2ogr'):
        return print('ogr2ogr absent: GDAL files skipped')
    folder = os.path.join(work, 'gdal')
    os.makedirs(folder)
    csv = os.path.join(work, 'gdal.csv')
    with open(csv, 'w', encoding='utf-8') as f:
        f.write('id,name,amount,day\n1,Ärger,12.75,2021-03-04\n2,,,\n3,Łódź,-0.5,1999-01-01\n')
    # GDAL marks the file 0 in its language-driver byte and names CP1250 in a .cpg beside it.
    result = subprocess.run(['ogr2ogr', '-f', 'ESRI Shapefile', '-lco', 'ENCODING=CP1250', os.path.join(folder, 'g.dbf'),
                             csv, '-oo', 'AUTODETECT_TYPE=YES'], capture_output=True)
    if result.returncode != 0:
        return fail('ogr2ogr: ' + result.stderr.decode())
    code, out = session(work, 'gdal.uld', folder, ['source_tables=g', 'dest_table=gdal_g'])
    if code != 0:
        return fail('GDAL file: exit %d: %s' % (code, out))
    compare_with_dbfread('GDAL', os.path.join(folder, 'g.dbf'), 'gdal_g', encoding='cp1250')


def foreign_libreoffice(work):
    office = shutil.which('soffice')
    if not office:
        return print('LibreOffice absent: its files skipped')
    folder = os.path.join(work, 'office')
    os.makedirs(folder)
    csv = os.path.join(folder, 'lo.csv')
    with open(csv, 'w', encoding='utf-8') as f:
        f.write('ID,NAME,AMOUNT\n1,Straße,1.5\n2,Œuvre,-2.25\n3,,\n')
    # dBase with code page 1252 (filter options: the encoding); its own profile, so no running
    # office is disturbed.
    profile = 'file://' + os.path.join(work, 'lo-profile')
    result = subprocess.run([office, '-env:UserInstallation=' + profile, '--headless', '--convert-to',
                             'dbf:dBase:ANSI', '--outdir', folder, csv], capture_output=True, timeout=180)
    os.remove(csv)
    if not os.path.exists(os.path.join(folder, 'lo.dbf')):
        return print('LibreOffice wrote no file (%s): skipped' % result.stderr.decode(errors='replace').strip())
    code, out = session(work, 'office.uld', folder, ['source_tables=lo', 'dest_table=office_lo'])
    if code != 0:
        return fail('LibreOffice file: exit %d: %s' % (code, out))
    compare_with_dbfread('LibreOffice', os.path.join(folder, 'lo.dbf'), 'office_lo', encoding='cp1252')


def foreign_harbour(work):
    """A FoxPro table of Harbour in code page 850, marked 0: read with dbf_codepage= naming it."""
    harbour = os.environ.get('FQ_HARBOUR_DIR') or os.path.join(HERE, '..', '..', '..', 'shared', 'tools', 'harbour')
    hbmk2 = os.path.join(harbour, 'bin', 'hbmk2')
    if not os.path.exists(hbmk2):
        return print('Harbour absent: its files skipped')
    folder = os.path.join(work, 'harbour')
    os.makedirs(folder)
    program = os.path.join(work, 'harbour_dbf')
    env = dict(os.environ, PATH=os.path.join(harbour, 'bin') + ':' + os.environ.get('PATH', ''))
    result = subprocess.run([hbmk2, '-q0', '-gtcgi', os.path.join(HERE, 'harbour_dbf.prg'), '-o' + program],
                            capture_output=True, env=env, cwd=work)
    if result.returncode != 0:
        return fail('hbmk2: ' + (result.stdout + result.stderr).decode(errors='replace'))
    subprocess.run([program, folder], check=True, capture_output=True)
    code, out = session(work, 'harbour.uld', folder, ['source_tables=hb', 'dest_table=harbour_hb'],
                        ['dbf_codepage=dpWesternEuropeanDOS'])
    if code != 0:
        return fail('Harbour file: exit %d: %s' % (code, out))
    compare_with_dbfread('Harbour', os.path.join(folder, 'hb.dbf'), 'harbour_hb', encoding='cp850')
    # Visual FoxPro NULL flags: python3-dbfread reads past them (blanks), so they are checked here.
    code, out = session(work, 'harbour-null.uld', folder, ['source_tables=hn', 'dest_table=harbour_hn'])
    if code != 0:
        return fail('Harbour NULL flags: exit %d: %s' % (code, out))
    compare_with_dbfread('Harbour NULL flags', os.path.join(folder, 'hn.dbf'), 'harbour_hn')
    got = mysql('SELECT id, name, born, paid, note FROM harbour_hn ORDER BY id', DB)
    if got[1:] != [['2', None, None, None, None], ['3', '', None, '0.00', None]]:
        fail('Harbour NULL flags came back as %r' % got)
    # Fields flagged binary come as their bytes, whatever the code page.
    code, out = session(work, 'harbour-binary.uld', folder, ['source_tables=hx', 'dest_table=harbour_hx'])
    got = mysql('SELECT id, hex(cb), hex(mb) FROM harbour_hx', DB) if code == 0 else None
    if got != [['1', '00FF9461', '8100E17A']]:
        fail('Harbour binary fields: exit %d, %r: %s' % (code, got, out))


def kinds_and_loads(work):
    import dbf
    folder = os.path.join(work, 'kinds')
    os.makedirs(folder)
    for name, rows in (('orders', [(1, 'a', 10), (2, 'b', 20), (3, 'c', 30)]), ('more', [(4, 'd', 40)])):
        table = dbf.Table(os.path.join(folder, name + '.dbf'), 'id N(6,0); code C(3); total N(8,2)', dbf_type='db3')
        table.open(dbf.READ_WRITE)
        for row in rows:
            table.append(row)
        table.close()
    # Replace: the first load creates the table; a failing load leaves the old rows.
    code, out = session(work, 'replace.uld', folder, ['source_tables=orders', 'dest_table=orders', 'load_type=Replace'])
    if code != 0 or mysql('SELECT count(*) FROM orders', DB) != [['3']]:
        return fail('Replace into a new table: exit %d: %s' % (code, out))
    # The column map of the new table stands beside the session.
    column_map = os.path.join(work, 'orders.map.csv')
    lines = open(column_map, encoding='utf-8').read().splitlines() if os.path.exists(column_map) else []
    if 'ID,id,int,,,"from numeric(6,0)"' not in lines or 'TOTAL,total,"decimal(8,2)",,,"from numeric(8,2)"' not in lines:
        fail('the column map of a new MySQL table: %r' % lines)
    mysql('ALTER TABLE orders MODIFY code VARCHAR(3) NOT NULL, ADD UNIQUE (id); '
          'CREATE TABLE narrow (id INT PRIMARY KEY, code CHAR(1) CHECK (code <> \'b\'), total DECIMAL(8,2)); '
          'INSERT INTO narrow VALUES (9, \'z\', 9)', DB)
    code, out = session(work, 'replace-fails.uld', folder, ['source_tables=orders', 'dest_table=narrow',
                                                            'load_type=Replace', 'error_limit=0'])
    kept = mysql('SELECT id, code FROM narrow', DB)
    if code == 0 or kept != [['9', 'z']]:
        fail('a failing Replace: exit %d, the table holds %r (the old row expected)' % (code, kept))
    leftovers = mysql("SELECT table_name FROM information_schema.tables WHERE table_schema='%s' AND table_name "
                      "LIKE '%%fq%%'" % DB)
    if leftovers:
        fail('a failing Replace left %r behind' % leftovers)
    # Update and Upsert by key, through the server.
    mysql("UPDATE orders SET code = 'x', total = 0", DB)
    code, out = session(work, 'update.uld', folder, ['source_tables=orders', 'dest_table=orders', 'load_type=Update',
                                                     'key_fields=id'])
    if code != 0 or mysql('SELECT code FROM orders ORDER BY id', DB) != [['a'], ['b'], ['c']]:
        fail('Update: exit %d: %s' % (code, out))
    mysql("DELETE FROM orders WHERE id = 2; UPDATE orders SET code = 'y'", DB)
    code, out = session(work, 'upsert.uld', folder, ['source_tables=orders', 'dest_table=orders', 'load_type=Upsert',
                                                     'key_fields=id'])
    if code != 0 or mysql('SELECT id, code FROM orders ORDER BY id', DB) != [['1', 'a'], ['2', 'b'], ['3', 'c']]:
        fail('Upsert: exit %d: %s' % (code, out))
    mysql('CREATE TABLE nokey (id INT, code VARCHAR(3), total DECIMAL(8,2))', DB)
    code, out = session(work, 'upsert-nokey.uld', folder, ['source_tables=orders', 'dest_table=nokey',
                                                           'load_type=Upsert', 'key_fields=id'])
    if code == 0 or 'unique key' not in out or mysql('SELECT count(*) FROM nokey', DB) != [['0']]:
        fail('Upsert without a unique key: exit %d: %s' % (code, out))
    # A query over the folder, many tables into one, many into as many.
    code, out = session(work, 'query.ulq', folder, ['source_query=select id, total * 2 as twice from orders '
                                                    'where id > 1', 'dest_table=q'])
    if code != 0 or mysql('SELECT id, twice FROM q ORDER BY id', DB) != [['2', '40'], ['3', '60']]:
        fail('Query To Table: exit %d: %s %r' % (code, out, mysql('SELECT * FROM q', DB) if code == 0 else None))
    code, out = session(work, 'set.uls', folder, ['source_tables=orders,more', 'dest_table=orders',
                                                  'load_type=Replace'])
    if code != 0 or mysql('SELECT count(*) FROM orders', DB) != [['4']]:
        fail('Table Set To Table: exit %d: %s' % (code, out))
    code, out = session(work, 'sets.ula', folder, ['source_tables=orders,more'])
    if code != 0 or mysql('SELECT count(*) FROM more', DB) != [['1']]:
        fail('Table Set To Table Set: exit %d: %s' % (code, out))
    # A damaged value fails its row, named by number, into the bad-record file; the rest load.
    damaged = os.path.join(work, 'damaged')
    os.makedirs(damaged)
    table = dbf.Table(os.path.join(damaged, 'd.dbf'), 'id N(3,0); day D', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    for number in (1, 2, 3):
        table.append((number, datetime.date(2001, 1, number)))
    table.close()
    with open(os.path.join(damaged, 'd.dbf'), 'r+b') as f:
        data = f.read()
        f.seek(data.index(b'20010102'))
        f.write(b'20011340')
    code, out = session(work, 'damaged.uld', damaged, ['source_tables=d', 'dest_table=d'],
                        ['logfile=' + os.path.join(work, 'damaged.log')])
    bad = re.search(r'bad-record file (\S+\.csv)', out)
    bad = bad.group(1) if bad else ''
    if code != 6 or mysql('SELECT id FROM d ORDER BY id', DB) != [['1'], ['3']] or not os.path.exists(bad) \
            or '20011340' not in open(bad, encoding='utf-8', errors='replace').read() or 'Row 2' not in out:
        fail('a damaged date: exit %d, %r: %s' % (code, mysql('SELECT id FROM d', DB), out))
    # Rows the server refuses inside a batch (keys already in the table) go to the bad-record file
    # as themselves, each named by its number; the rows stored count as converted. Three batches:
    # the server still stores one while the next is made, and refusals in each land by number.
    keyed = os.path.join(work, 'keyed')
    os.makedirs(keyed)
    table = dbf.Table(os.path.join(keyed, 'k.dbf'), 'id N(6,0); code C(6)', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    refused = (3, 7, 12003, 24999)
    for number in range(1, 25001):
        table.append((100000 + number if number in refused else number, 'r%d' % number))
    table.close()
    mysql("CREATE TABLE k (id INT PRIMARY KEY, code VARCHAR(6)); INSERT INTO k VALUES "
          + ', '.join("(%d, 'old')" % (100000 + n) for n in refused), DB)
    code, out = session(work, 'keyed.uld', keyed, ['source_tables=k', 'dest_table=k', 'load_type=Append',
                                                     'error_limit=5'])
    bad = re.search(r'bad-record file (\S+\.csv)', out)
    lines = open(bad.group(1), encoding='utf-8').read().splitlines() if bad and os.path.exists(bad.group(1)) else []
    rows = [line for line in lines if re.search(r'\br\d+\b', line)]
    stored = mysql("SELECT COUNT(*), SUM(id), SUM(code = 'old') FROM k", DB)
    expected = [['25000', str(sum(range(1, 25001)) - sum(refused) + sum(100000 + n for n in refused)), '4']]
    named = all('r%d' % n in row and "Row %d: Duplicate entry '%d'" % (n, 100000 + n) in row
                for n, row in zip(refused, rows))
    if code != 6 or stored != expected or len(rows) != 4 or not named \
            or 'Rows read: 25000, converted: 24996, failed (in the bad-record file): 4' not in out:
        fail('refused rows of a batch: exit %d, %r, bad-record file %r: %s' % (code, stored, lines, out))
    # A workspace runs in one direction: its DBF sessions need direction=dbf-to-mysql.
    workspace = os.path.join(work, 'back.txt')
    with open(workspace, 'w') as f:
        f.write(os.path.join(work, 'update.uld') + '\n')
    code, out = run(['workspace=' + workspace])
    if code != 2 or 'direction=dbf-to-mysql' not in out:
        fail('a DBF session in a workspace without direction=: exit %d: %s' % (code, out))
    code, out = run(['workspace=' + workspace, 'direction=dbf-to-mysql'])
    if code != 0:
        fail('a DBF session in a workspace with direction=dbf-to-mysql: exit %d: %s' % (code, out))
    # A missing memo file fails its item unless reading without memos is asked for.
    memo = os.path.join(work, 'memo')
    os.makedirs(memo)
    table = dbf.Table(os.path.join(memo, 'm.dbf'), 'id N(3,0); note M', dbf_type='db3')
    table.open(dbf.READ_WRITE)
    table.append((1, 'text'))
    table.close()
    os.remove(os.path.join(memo, 'm.dbt'))
    code, out = session(work, 'memo.uld', memo, ['source_tables=m', 'dest_table=m'])
    if code != 1 or 'memo file' not in out:
        fail('a missing memo file: exit %d: %s' % (code, out))
    code, out = session(work, 'memo2.uld', memo, ['source_tables=m', 'dest_table=m'], ['dbf_without_memos=true'])
    if code != 0 or mysql('SELECT id, note FROM m', DB) != [['1', None]]:
        fail('dbf_without_memos=true: exit %d: %s' % (code, out))


def binary_fields(work):
    """Visual FoxPro fields of bytes (C and M flagged binary, G, P) load byte for byte into binary
    and blob columns; the same table's text fields still go through the code page."""
    import dbf
    folder = os.path.join(work, 'binary')
    os.makedirs(folder)
    table = dbf.Table(os.path.join(folder, 'b.dbf'), 'id I; cb C(6) BINARY; mb M BINARY; g G; p P; mt M; ct C(4)',
                      dbf_type='vfp', codepage='cp1252')
    table.open(dbf.READ_WRITE)
    rows = [(1, b'\x00\xff\x80ab\x01', bytes(range(256)) * 3, b'GIF89a\x00\x01\x93', b'\x89PNG\r\n\x1a\n\x00',
             'Grüße', 'äb'),
            (2, b'\x93\x94    ', b'\xe4\xf6\xfc', b'', b'', 'x', '')]
    for row in rows:
        table.append(row)
    table.close()
    code, out = session(work, 'binary.uld', folder, ['source_tables=b', 'dest_table=b'])
    if code != 0:
        fail('binary fields: exit %d: %s' % (code, out))
        return
    types = mysql("SELECT column_name, column_type FROM information_schema.columns WHERE table_schema = '%s' AND "
                  "table_name = 'b' ORDER BY ordinal_position" % DB, DB)
    want_types = [['id', 'int(11)'], ['cb', 'varbinary(6)'], ['mb', 'longblob'], ['g', 'longblob'], ['p', 'longblob'],
                  ['mt', 'longtext'], ['ct', 'varchar(4)']]
    if [[name.lower(), kind] for name, kind in types] != want_types:
        fail('binary fields: the new table has the columns %r' % types)
    stored = mysql('SELECT id, hex(cb), hex(mb), hex(g), hex(p), mt, ct FROM b ORDER BY id', DB)
    wanted = [[str(r[0]), r[1].hex().upper(), r[2].hex().upper(), r[3].hex().upper(), r[4].hex().upper(), r[5], r[6]]
              for r in rows]
    if stored != wanted:
        fail('binary fields: MySQL holds %r, the file %r' % (stored, wanted))


def damaged_records(work):
    """Damaged records of a source go to the bad-record file by number; the rest are loaded."""
    import dbf

    def cut_inside_last(data):  # the file ends 5 bytes into record 6
        return data[:HEADER + 5 * LENGTH + 5]

    def counts_more(data):  # the header counts 8 records, the file holds 6 and its end mark
        return data[:4] + (8).to_bytes(4, 'little') + data[8:]

    def bad_flag(data):  # record 3's flag byte is 'X'; record 4 is deleted and stays skipped
        out = bytearray(data)
        out[HEADER + 2 * LENGTH] = ord('X')
        out[HEADER + 3 * LENGTH] = ord('*')
        return bytes(out)

    # (label, damage, ids loaded, bad records with what the message says, read/converted/failed)
    cases = [
        ('torn', cut_inside_last, [1, 2, 3, 4, 5], [(6, 'torn')], (6, 5, 1)),
        ('missing', counts_more, [1, 2, 3, 4, 5, 6], [(7, 'not in the file'), (8, 'not in the file')], (8, 6, 2)),
        ('flag', bad_flag, [1, 2, 5, 6], [(3, '0x58')], (5, 4, 1)),
    ]
    for label, damage, ids, faults, counts in cases:
        folder = os.path.join(work, 'damaged-' + label)
        os.makedirs(folder)
        path = os.path.join(folder, 'd.dbf')
        table = dbf.Table(path, 'id N(3,0); name C(6)', dbf_type='db3')
        table.open(dbf.READ_WRITE)
        for number in range(1, 7):
            table.append((number, 'name%d' % number))
        table.close()
        with open(path, 'rb') as f:
            data = f.read()
        HEADER = int.from_bytes(data[8:10], 'little')
        LENGTH = int.from_bytes(data[10:12], 'little')
        with open(path, 'wb') as f:
            f.write(damage(data))
        code, out = session(work, 'damaged-%s.uld' % label, folder, ['source_tables=d', 'dest_table=d_' + label])
        bad = re.search(r'bad-record file (\S+\.csv)', out)
        text = open(bad.group(1), encoding='utf-8').read() if bad and os.path.exists(bad.group(1)) else ''
        loaded = [int(row[0]) for row in mysql('SELECT id FROM d_%s ORDER BY id' % label, DB)] if code == 6 else None
        line = 'Rows read: %d, converted: %d, failed (in the bad-record file): %d' % counts
        named = all('Record %d of the table %s is damaged' % (number, path) in text and what in text
                    for number, what in faults)
        if code != 6 or loaded != ids or not named or line not in out:
            fail('damaged records (%s): exit %d, loaded %r, bad-record file %r: %s' % (label, code, loaded, text, out))
    # A memo value cut off by the end of its memo file: that record fails, the others load.
    folder = os.path.join(work, 'damaged-memo')
    os.makedirs(folder)
    table = dbf.Table(os.path.join(folder, 'm.dbf'), 'id N(3,0); note M', dbf_type='vfp')
    table.open(dbf.READ_WRITE)
    for number in range(1, 4):
        table.append((number, 'note %d ' % number * 40))
    table.close()
    with open(os.path.join(folder, 'm.fpt'), 'r+b') as f:
        f.truncate(os.path.getsize(os.path.join(folder, 'm.fpt')) - 100)
    code, out = session(work, 'damaged-memo.uld', folder, ['source_tables=m', 'dest_table=d_memo'])
    bad = re.search(r'bad-record file (\S+\.csv)', out)
    text = open(bad.group(1), encoding='utf-8').read() if bad and os.path.exists(bad.group(1)) else ''
    loaded = mysql('SELECT id, length(note) FROM d_memo ORDER BY id', DB) if code == 6 else None
    if code != 6 or loaded != [['1', '280'], ['2', '280']] or 'Record 3 of the table' not in text \
            or 'memo' not in text or 'Rows read: 3, converted: 2, failed (in the bad-record file): 1' not in out:
        fail('a memo cut off: exit %d, loaded %r, bad-record file %r: %s' % (code, loaded, text, out))
    # A query over a damaged table cannot tell its rows apart: it stops before its first row.
    code, out = session(work, 'damaged-query.ulq', os.path.join(work, 'damaged-torn'),
                        ['source_query=select id from d where id > 2', 'dest_table=dq'])
    if code != 1 or 'record 6' not in out or 'load the table itself' not in out:
        fail('a query over a torn table: exit %d: %s' % (code, out))


def stopped_replace(work):
    """A Replace stopped halfway keeps the old table and leaves no new one behind."""
    folder = os.path.join(work, 'stop')
    os.makedirs(folder)
    mysql("CREATE TABLE big (id INT PRIMARY KEY, note TEXT); INSERT INTO big SELECT seq, repeat('x', 200) FROM "
          "seq_1_to_300000", DB)
    path = os.path.join(work, 'stop-out.uld')
    run(['write_session=' + path, 'source_tables=big', 'dest_table=big'] + logon(folder, 'dfVisualFoxPro'))
    code, out = run(['session=' + path, 'verify=false'])
    if code != 0:
        return fail('the table to stop: exit %d: %s' % (code, out))
    mysql("DROP TABLE big; CREATE TABLE big (id INT PRIMARY KEY, note TEXT); INSERT INTO big VALUES (1, 'old')", DB)
    back = os.path.join(work, 'stop-back.uld')
    run(['direction=dbf-to-mysql', 'write_session=' + back, 'source_tables=big', 'dest_table=big',
         'load_type=Replace'] + logon(folder))
    process = subprocess.Popen([EXE, 'session=' + back], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    new = "SELECT count(*) FROM information_schema.tables WHERE table_schema = '%s' AND table_name = 'big__fq_new'" % DB
    for _ in range(600):
        if mysql(new) == [['1']] and mysql('SELECT count(*) > 0 FROM big__fq_new', DB) == [['1']]:
            break
        time.sleep(0.05)
    process.send_signal(signal.SIGTERM)
    code = process.wait(timeout=120)
    if code != 7 or mysql('SELECT id, note FROM big', DB) != [['1', 'old']] or mysql(new) != [['0']]:
        fail('a stopped Replace: exit %d, the table holds %s rows' % (code, mysql('SELECT count(*) FROM big', DB)))


def dump_tables(folder):
    """Every loaded table as the client prints it, one file each, rows in order: two runs of the
    test (before and after a change of the way rows are read) compare file by file."""
    os.makedirs(folder, exist_ok=True)
    for (table,) in mysql("SELECT table_name FROM information_schema.tables WHERE table_schema='%s'" % DB):
        count = len(mysql("SELECT column_name FROM information_schema.columns WHERE table_schema='%s' AND "
                          "table_name='%s'" % (DB, table)))
        order = ','.join(str(i + 1) for i in range(count))
        env = dict(os.environ, MYSQL_PWD=os.environ['FQ_MYSQL_PASSWORD'])
        with open(os.path.join(folder, table + '.tsv'), 'wb') as out:
            subprocess.run(['mariadb', '--no-defaults', '-h', os.environ['FQ_MYSQL_HOST'], '-P',
                            os.environ['FQ_MYSQL_PORT'], '-u', os.environ['FQ_MYSQL_USER'],
                            '--default-character-set=utf8mb4', '-B', '-e',
                            'SELECT * FROM `%s` ORDER BY %s' % (table, order), DB], stdout=out, env=env, check=True)


def main():
    global EXE
    if 'FQ_MYSQL_HOST' not in os.environ:
        print('no MySQL server (FQ_MYSQL_*): skipped')
        return 77
    EXE, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    mysql('DROP DATABASE IF EXISTS %s; CREATE DATABASE %s CHARACTER SET utf8mb4' % (DB, DB))
    try:
        steps = (kinds_and_loads, damaged_records, binary_fields, round_trips, foreign_python_dbf, foreign_gdal,
                 foreign_libreoffice, foreign_harbour, stopped_replace)
        # FQ_STEPS=name,name runs only those steps (while working on one of them).
        wanted = [name for name in os.environ.get('FQ_STEPS', '').split(',') if name]
        for step in steps:
            if wanted and step.__name__ not in wanted:
                continue
            try:
                step(work)
            except Exception as error:  # one step's fault does not hide the others'
                fail('%s: %r' % (step.__name__, error))
    finally:
        if os.environ.get('FQ_D2M_DUMP'):
            dump_tables(os.environ['FQ_D2M_DUMP'])
        mysql('DROP DATABASE IF EXISTS %s' % DB)
    print('%d failures' % len(failures) if failures else 'all values as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
