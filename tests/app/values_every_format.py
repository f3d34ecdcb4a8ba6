#!/usr/bin/python3
"""Valid MySQL values through the command line into every DBF format, read back by programs we
did not write and compared with what the server holds.

usage: values_every_format.py <ferroquill executable> <work folder> [format ...]

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it. One table per
kind of value that used to be lost or changed: times beyond a day, doubles and floats at the
limits of their types, the dates around 1900-01-01, a UNIQUE column with NULLs, empty and NULL
bytes, two tables whose names differ only in letter case, text beyond the target code page,
numbers given as text under two locales, a Table To Table session whose target is missing, and
a query (Query To Table) into a new table, whose FLOAT, DOUBLE, TIME and date columns are read
otherwise than a table's.
"""
import datetime
import json
import math
import os
import shutil
import struct
import subprocess
import sys

from script_support import fail, failures, mysql_rows


def mysql(sql, database=None):
    return mysql_rows(sql, database, raw=True)


HERE = os.path.dirname(os.path.abspath(__file__))
DUMP_PYTHON = os.path.join(HERE, '..', 'dbf', 'interop', 'dump_python.py')
DUMP_PERL = os.path.join(HERE, '..', 'dbf', 'interop', 'dump_perl.pl')

FORMATS = ['dfdBaseIII', 'dfdBaseIV', 'dfdBaseV', 'dfdBaseVII', 'dfFoxPro2', 'dfVisualFoxPro', 'dfHiPerSix',
           'dfCodebase', 'dfClipper']
# Formats with a field for a moment (Visual FoxPro T, dBase VII @); elsewhere a date-time is text.
MOMENT_FORMATS = {'dfVisualFoxPro', 'dfdBaseVII'}
# Formats whose fields tell NULL from an empty value (Visual FoxPro's null flags). Of the readers
# only python3-dbf reads null flags, and it numbers them by field position rather than among the
# nullable fields: so the tables here have their nullable columns first.
NULL_FLAG_FORMATS = {'dfVisualFoxPro'}


DB = 'fq_values_%d' % os.getpid()

SETUP = """
DROP DATABASE IF EXISTS {db};
CREATE DATABASE {db} CHARACTER SET utf8mb4;
USE {db};
CREATE TABLE times (t TIME, t6 TIME(6), id INT PRIMARY KEY);
INSERT INTO times VALUES ('-838:59:59', '-838:59:59.999999', 1), ('838:59:59', '838:59:59.999999', 2),
  ('24:00:00', '24:00:00.5', 3), ('00:00:00', '00:00:00', 4), ('-00:00:01', '12:34:56.000001', 5), (NULL, NULL, 6);
CREATE TABLE reals (d DOUBLE, f FLOAT, id INT PRIMARY KEY);
INSERT INTO reals VALUES (0.1138807140643681, 16777216, 1), (1e-20, 123456.703125, 2), (3.4e38, 0.1, 3),
  (1.7976931348623157e308, 3.4028234e38, 4), (-2.2250738585072014e-308, 1.17549435e-38, 5),
  (1.2345678901234567e19, -1.4e-45, 6), (5e-324, -16777215, 7), (-0.0, 1e-10, 8), (NULL, NULL, 9),
  (0.30000000000000004, 0.3, 10);
CREATE TABLE dates (d DATE, dt DATETIME, id INT PRIMARY KEY);
INSERT INTO dates VALUES ('1900-01-01', '1900-01-01 00:00:00', 1), ('1899-12-31', '1899-12-31 00:00:00', 2),
  ('1899-12-30', '1899-12-30 00:00:00', 3), ('0001-01-01', '0001-01-01 00:00:00', 4),
  ('9999-12-31', '9999-12-31 23:59:59', 5), (NULL, NULL, 6), ('1899-12-30', '1899-12-30 00:00:01', 7);
CREATE TABLE uniq (u VARCHAR(10) UNIQUE, id INT PRIMARY KEY, n VARCHAR(10) NOT NULL);
INSERT INTO uniq VALUES (NULL, 1, 'a'), ('x', 2, 'b'), (NULL, 3, '');
CREATE TABLE bytes (b BLOB, vb VARBINARY(10), id INT PRIMARY KEY);
INSERT INTO bytes VALUES ('', '', 1), (NULL, NULL, 2), (x'00FF41', x'FF00', 3);
CREATE TABLE Cased (id INT PRIMARY KEY, v VARCHAR(10));
INSERT INTO Cased VALUES (1, 'upper');
CREATE TABLE cased (id INT PRIMARY KEY, v VARCHAR(10));
INSERT INTO cased VALUES (1, 'lower'), (2, 'lower2');
CREATE TABLE names (id INT PRIMARY KEY, s VARCHAR(10));
INSERT INTO names VALUES (1, 'Plain'), (2, '\u0141\u00f3d\u017a'), (3, 'Caf\u00e9');
CREATE TABLE numtext (id INT PRIMARY KEY, n VARCHAR(20));
INSERT INTO numtext VALUES (1, '2,5'), (2, '1,234.5'), (3, '12.5'), (4, '-0.25'), (5, '1,234');
CREATE TABLE jp (id INT PRIMARY KEY, s VARCHAR(10));
INSERT INTO jp VALUES (1, '\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059'), (2, 'abc');
CREATE TABLE notarget (id INT PRIMARY KEY, v VARCHAR(10), d DOUBLE);
INSERT INTO notarget VALUES (1, 'one', 0.1), (2, 'two', NULL);
"""


def session_tables(path, items, load_type='Replace', maps=None, fields=None, errors_to_allow=0):
    """A Tables To Tables session; maps names existing destination tables, fields the columns of
    their source tables (each to the field of the same name)."""
    maps = maps or {}
    table_maps = '|'.join('-1;%s;%s' % (item, maps.get(item, 'To Be Created')) for item in items)
    fields_maps = ','.join('%s=%s' % (item, '|'.join('-1;%s;%s;;0' % (c, c) for c in columns))
                           for item, columns in (fields or {}).items())
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n'
                'SourceStoreType=\nSourceSchema=%s\nShowViews=0\nSelectedItems=%s\nDestSchema=\n'
                'LoadType=%s\nTableMaps=%s\nFieldsMaps=%s\nErrorsToAllow=%d\n'
                % (DB, ','.join(items), load_type, table_maps, fields_maps, errors_to_allow))


def session_table(path, source, dest):
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\nSourceStoreType=\n'
                'SourceSchema=%s\nSourceTable=%s\nDestSchema=\nDestTable=%s\nLoadType=Append\n'
                'ErrorsToAllow=50\n' % (DB, source, dest))


def run(exe, folder, fmt, arguments, locale=None, codepage='dpWesternEuropeanANSI'):
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    if locale:
        env['LC_ALL'] = locale
        env['LANG'] = locale
    command = [exe] + arguments + [
        'mysql_server=' + os.environ['FQ_MYSQL_HOST'], 'mysql_port=' + os.environ['FQ_MYSQL_PORT'],
        'mysql_username=' + os.environ['FQ_MYSQL_USER'], 'mysql_password=' + os.environ['FQ_MYSQL_PASSWORD'],
        'mysql_database=' + DB, 'dbf_database=' + folder, 'dbf_format=' + fmt, 'dbf_codepage=' + codepage]
    result = subprocess.run(command, capture_output=True, env=env, timeout=300)
    return result.returncode, result.stdout.decode(errors='replace') + result.stderr.decode(errors='replace')


def find_file(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower() + '.dbf':
            return os.path.join(folder, entry)
    return None


def python_reader(reader, fmt, path):
    arguments = [DUMP_PYTHON, reader, path]
    if reader == 'dbfread' and fmt == 'dfHiPerSix':
        arguments += ['--ignore-missing-memo', '--raw', 'M']
    if reader == 'dbfread' and fmt == 'dfVisualFoxPro':
        # dbfread takes Visual FoxPro's B (a double) for dBase's binary memo and wants a memo file
        # beside a table without memo fields; python3-dbf refuses such a table when one is there.
        arguments += ['--ignore-missing-memo']
    if reader == 'dbf' and fmt == 'dfClipper':
        arguments += ['--dbf-type', 'clp', '--accept-version', '0x0b,0x8b', '--ignore-memos']
    out = subprocess.run(['/usr/bin/python3'] + arguments, capture_output=True, timeout=120)
    return json.loads(out.stdout.decode() or '{"error": "no output"}')


def perl_reader(path, codepage='cp1252'):
    out = subprocess.run(['perl', DUMP_PERL, path, codepage], capture_output=True, timeout=120)
    return json.loads(out.stdout.decode() or '{"error": "no output"}')


def dbase7_reader(path):
    """dBase VII files, which none of the Debian readers opens (48-byte field descriptors): the
    fields this test's tables use, read by the published layout."""
    with open(path, 'rb') as f:
        data = f.read()
    records, header_size, record_size = struct.unpack('<IHH', data[4:12])
    fields, offset = [], 1
    position = 68
    while data[position] != 0x0D:
        name = data[position:position + 32].split(b'\0')[0].decode('ascii')
        letter = chr(data[position + 32])
        length = data[position + 33]
        fields.append((name.upper(), letter, offset, length))
        offset += length
        position += 48
    rows = []
    for r in range(records):
        record = data[header_size + r * record_size:header_size + (r + 1) * record_size]
        if record[0:1] == b'*':
            continue
        row = []
        for name, letter, start, length in fields:
            raw = record[start:start + length]
            if letter == 'C':
                row.append(raw.decode('cp1252').rstrip(' '))
            elif letter == 'N' or letter == 'F':
                text = raw.strip()
                row.append(None if not text else (float(text) if b'.' in text or b'e' in text else int(text)))
            elif letter == 'D':
                text = raw.decode('ascii').strip()
                row.append(None if not text else '%s-%s-%s' % (text[0:4], text[4:6], text[6:8]))
            elif letter == '@':
                bits = struct.unpack('>Q', raw)[0]
                if bits == 0:
                    row.append(None)
                    continue
                # Milliseconds since 0000-12-31 as a big-endian double.
                msecs = int(round(struct.unpack('>d', raw)[0]))
                moment = datetime.datetime(1, 1, 1) + datetime.timedelta(milliseconds=msecs - 86400000)
                row.append(moment.strftime('%Y-%m-%d %H:%M:%S'))
            else:
                row.append({'raw': raw.hex()})
        rows.append(row)
    return {'fields': [f[0] for f in fields], 'records': rows}


def readers_of(fmt):
    """The independent readers that open the format: (name, function of the file)."""
    if fmt == 'dfdBaseVII':
        return [('dBase VII layout', dbase7_reader)]
    readers = [('python3-dbfread', lambda p: python_reader('dbfread', fmt, p))]
    if fmt in ('dfdBaseIII', 'dfFoxPro2', 'dfVisualFoxPro', 'dfClipper', 'dfCodebase'):
        readers.append(('python3-dbf', lambda p: python_reader('dbf', fmt, p)))
    if fmt in ('dfdBaseIII', 'dfdBaseIV', 'dfdBaseV', 'dfHiPerSix'):
        readers.append(('Perl XBase', perl_reader))
    return readers


def as_float(value):
    if value is None or value == '':
        return None
    return float(value)


def single(value):
    return None if value is None else struct.unpack('<f', struct.pack('<f', value))[0]


def same_float(read, expected, is_single):
    got = as_float(read)
    if got is None or expected is None:
        return (got is None) == (expected is None)
    if is_single:
        return single(got) == single(expected)
    return got == expected and math.copysign(1, got) == math.copysign(1, expected) or (got == 0 and expected == 0)


def padded_date(value):
    """A date as the readers print it, with the year in four digits (strftime drops the zeros of
    year 1)."""
    if not isinstance(value, str) or '-' not in value:
        return value
    year, rest = value.split('-', 1)
    return year.zfill(4) + '-' + rest


def blank_is_null(value):
    return None if value in ('', None) else value


def compare(fmt, reader, table, got, expected, checks):
    """expected: rows of the source (by id); checks: per column a function(read, source) -> bool."""
    if 'error' in got:
        fail('%s %s %s: the reader failed: %s' % (fmt, reader, table, got['error']))
        return
    fields = got['fields']
    rows = {}
    for record in got['records']:
        values = dict(zip(fields, record))
        rows[int(values['ID'])] = values
    if sorted(rows) != sorted(expected):
        fail('%s %s %s: rows %s, expected %s' % (fmt, reader, table, sorted(rows), sorted(expected)))
        return
    for key, source in expected.items():
        for column, check in checks.items():
            value = rows[key].get(column.upper())
            if not check(value, source[column]):
                fail('%s %s %s row %d column %s: read %r, source %r' % (fmt, reader, table, key, column, value,
                                                                       source[column]))


def source_rows(sql, columns):
    rows = {}
    for row in mysql(sql, DB):
        rows[int(row[0])] = dict(zip(columns, row))
    return rows


def main():
    if not os.environ.get('FQ_MYSQL_PORT'):
        print('no MySQL server (run through scripts/test)')
        return 77
    exe, work = sys.argv[1], sys.argv[2]
    formats = sys.argv[3:] or FORMATS
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.environ['XDG_CONFIG_HOME'] = os.path.join(work, 'config')
    os.environ['XDG_DATA_HOME'] = os.path.join(work, 'data')
    os.environ['HOME'] = work
    mysql(SETUP.format(db=DB))
    try:
        for fmt in formats:
            check_format(exe, work, fmt)
    finally:
        mysql('DROP DATABASE IF EXISTS %s' % DB)
    if failures:
        print('%d failures' % len(failures), file=sys.stderr)
        return 1
    print('every value arrived in %s' % ', '.join(formats))
    return 0


def check_format(exe, work, fmt):
    folder = os.path.join(work, fmt)
    os.makedirs(folder)
    items = ['times', 'reals', 'dates', 'uniq', 'bytes', 'Cased', 'cased']
    session = os.path.join(work, fmt + '.ula')
    session_tables(session, items)
    log = os.path.join(work, fmt + '.log')
    code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log])
    log_text = open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else ''
    if code != 0:
        fail('%s: the tables run exited with %d: %s %s' % (fmt, code, out, log_text[-3000:]))

    moments = fmt in MOMENT_FORMATS
    null_flags = fmt in NULL_FLAG_FORMATS

    for reader, read in readers_of(fmt):
        strict = null_flags and reader == 'python3-dbf'

        def text_or_null(read, source, strict=strict):
            return read == source if strict else blank_is_null(read) == blank_is_null(source)

        def date_or_null(read, source, strict=strict):
            if isinstance(read, int):  # Perl XBase gives a D field's digits as a number
                read = '%08d' % read
                read = '%s-%s-%s' % (read[0:4], read[4:6], read[6:8])
            return padded_date(read) == source if strict or source is not None else read in (None, '')

        def table(name):
            path = find_file(folder, name)
            return read(path) if path else {'error': 'no file %s.dbf' % name}

        compare(fmt, reader, 'times', table('times'),
                source_rows('SELECT id, t, t6 FROM times', ['id', 't', 't6']),
                {'t': text_or_null, 't6': text_or_null})
        # A reader blind to null flags sees the 0 a NULL B field holds.
        compare(fmt, reader, 'reals', table('reals'),
                source_rows('SELECT id, d, cast(f AS DOUBLE) FROM reals', ['id', 'd', 'f']),
                {'d': lambda r, s, x=strict: same_float(r, as_float(s), False) or (not x and s is None and r == 0),
                 'f': lambda r, s, x=strict: same_float(r, as_float(s), True) or (not x and s is None and r == 0)})
        date_rows = source_rows('SELECT id, d, dt FROM dates', ['id', 'd', 'dt'])
        compare(fmt, reader, 'dates', table('dates'), date_rows,
                {'d': date_or_null, 'dt': date_or_null if moments else text_or_null})
        if strict or not null_flags:
            compare(fmt, reader, 'uniq', table('uniq'), source_rows('SELECT id, u, n FROM uniq', ['id', 'u', 'n']),
                    {'u': text_or_null, 'n': text_or_null})
        compare(fmt, reader, 'Cased', table('Cased'), source_rows('SELECT id, v FROM Cased', ['id', 'v']),
                {'v': text_or_null})
        compare(fmt, reader, 'cased_1', table('cased_1'), source_rows('SELECT id, v FROM cased', ['id', 'v']),
                {'v': text_or_null})
    if 'cased_1' not in log_text:
        fail('%s: the log does not name the file cased_1 was written to: %s' % (fmt, log_text[-2000:]))

    check_bytes(fmt, folder, null_flags)
    check_code_page(exe, work, fmt, folder)
    check_number_texts(exe, work, fmt, folder)
    check_missing_target(exe, work, fmt, folder)
    check_query(exe, work, fmt, folder)
    if fmt == 'dfVisualFoxPro':
        check_double_byte(exe, work, fmt)


def check_double_byte(exe, work, fmt):
    # Ten Japanese characters in code page 932 take twenty bytes: the field is made for them.
    folder = os.path.join(work, fmt + '-932')
    os.makedirs(folder)
    session = os.path.join(work, fmt + '-jp.ula')
    session_tables(session, ['jp'])
    log = os.path.join(work, fmt + '-jp.log')
    code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log], codepage='dpJapanese')
    if code != 0:
        fail('%s code page 932: exit %d: %s' % (fmt, code, out))
    got = python_reader('dbfread', fmt, find_file(folder, 'jp'))
    compare(fmt, 'python3-dbfread', 'jp', got, source_rows('SELECT id, s FROM jp', ['id', 's']),
            {'s': lambda r, s: r == s})


def vfp_null_bits(path):
    """Which fields of each record of a Visual FoxPro table are NULL, by the published layout: a
    bit in "_NullFlags" for each nullable field, in field order."""
    with open(path, 'rb') as f:
        data = f.read()
    records, header_size, record_size = struct.unpack('<IHH', data[4:12])
    fields, position, flags_field = [], 32, None
    while data[position] != 0x0D:
        name = data[position:position + 11].split(b'\0')[0].decode('ascii').upper()
        offset = struct.unpack('<I', data[position + 12:position + 16])[0]
        if chr(data[position + 11]) == '0':
            flags_field = offset
        elif data[position + 18] & 0x02:
            fields.append(name)
        position += 32
    rows = []
    for r in range(records):
        record = data[header_size + r * record_size:header_size + (r + 1) * record_size]
        bits = int.from_bytes(record[flags_field:flags_field + (len(fields) + 7) // 8], 'little')
        rows.append({name: bool(bits >> i & 1) for i, name in enumerate(fields)})
    return rows


def check_bytes(fmt, folder, null_flags):
    # Bytes go to Visual FoxPro's G memo field, whose bytes dbfread reads; NULL and empty differ by
    # the null flags, read from the file's own layout (dbfread ignores them).
    path = find_file(folder, 'bytes')
    # Elsewhere bytes go to text memos, which hold their hexadecimal text.
    if fmt != 'dfVisualFoxPro':
        return
    got = python_reader('dbfread', fmt, path)
    expected = {1: {'b': '', 'vb': ''}, 2: {'b': None, 'vb': None}, 3: {'b': '00ff41', 'vb': 'ff00'}}
    nulls = vfp_null_bits(path) if null_flags else None

    def hex_of(read):
        if read is None:
            return ''
        if isinstance(read, dict):
            return read['hex']
        return read.encode('latin-1').hex()

    if 'error' not in got:
        for index, record in enumerate(got['records']):
            values = dict(zip(got['fields'], record))
            for column in ('b', 'vb'):
                source = expected[int(values['ID'])][column]
                value = hex_of(values[column.upper()])
                is_null = nulls[index][column.upper()] if nulls else None
                if value != (source or '') or (nulls is not None and is_null != (source is None)):
                    fail('%s bytes row %s column %s: read %r (null flag %r), source %r'
                         % (fmt, values['ID'], column, value, is_null, source))
    else:
        fail('%s bytes: the reader failed: %s' % (fmt, got['error']))


def check_code_page(exe, work, fmt, folder):
    # "Łódź" has characters cp1252 lacks: its row fails (named in the log), unless the run asks
    # for substitution, which then ends with the exit code that says values were changed.
    session = os.path.join(work, fmt + '-names.ula')
    # The failing row is allowed, so the other rows are kept (a Replace beyond its limit keeps the old table).
    session_tables(session, ['names'], errors_to_allow=5)
    log = os.path.join(work, fmt + '-names.log')
    code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log])
    text = open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else out
    if code != 6:
        fail('%s names: exit %d, expected 6 (a row failed): %s' % (fmt, code, text[-2000:]))
    if 'U+0141' not in text or 'column s' not in text:
        fail('%s names: the log does not name the column and the character: %s' % (fmt, text[-2000:]))
    got = readers_of(fmt)[0][1](find_file(folder, 'names'))
    compare(fmt, 'first reader', 'names', got, {1: {'s': 'Plain'}, 3: {'s': 'Caf\u00e9'}}, {'s': lambda r, s: r == s})
    os.remove(find_file(folder, 'names'))
    code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log, 'dbf_replace_unmappable=true'])
    text = open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else out
    if code != 5:
        fail('%s names with substitution: exit %d, expected 5 (values changed): %s' % (fmt, code, text[-2000:]))
    got = readers_of(fmt)[0][1](find_file(folder, 'names'))
    compare(fmt, 'first reader', 'names substituted', got,
            {1: {'s': 'Plain'}, 2: {'s': '?\u00f3d?'}, 3: {'s': 'Caf\u00e9'}}, {'s': lambda r, s: r == s})


def check_number_texts(exe, work, fmt, folder):
    # Texts into an existing number field read the same under every locale: "." is the point,
    # nothing groups digits.
    for locale in ('en_US.UTF-8', 'de_DE.UTF-8'):
        script = os.path.join(work, 'numtarget.sql')
        with open(script, 'w') as f:
            f.write('create table numtarget (id numeric(5,0), n numeric(12,4))')
        code, out = run(exe, folder, fmt, ['dest_sql=' + script])
        if code != 0:
            fail('%s: the destination script failed: %s' % (fmt, out))
        session = os.path.join(work, fmt + '-numbers.ula')
        session_tables(session, ['numtext'], load_type='Append', maps={'numtext': 'numtarget'},
                       fields={'numtext': ['id', 'n']}, errors_to_allow=5)
        log = os.path.join(work, fmt + '-numbers-%s.log' % locale)
        code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log], locale=locale)
        got = readers_of(fmt)[0][1](find_file(folder, 'numtarget'))
        compare(fmt, 'first reader (%s)' % locale, 'numtarget', got, {3: {'n': 12.5}, 4: {'n': -0.25}},
                {'n': lambda r, s: as_float(r) == s})
        os.remove(find_file(folder, 'numtarget'))


def check_missing_target(exe, work, fmt, folder):
    session = os.path.join(work, fmt + '-notarget.uld')
    session_table(session, 'notarget', 'fresh')
    log = os.path.join(work, fmt + '-notarget.log')
    code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log])
    text = open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else out
    if code != 0:
        fail('%s missing target: exit %d: %s' % (fmt, code, text[-2000:]))
    if 'destination fields take them' in text:
        fail('%s missing target: an internal message: %s' % (fmt, text[-2000:]))
    # A session that says its target must exist fails instead, naming table and folder.
    strict = os.path.join(work, fmt + '-mustexist.uld')
    session_table(strict, 'notarget', 'absent')
    with open(strict, 'a', encoding='utf-8') as f:
        f.write('DestTableMustExist=1\n')
    code, out = run(exe, folder, fmt, ['session=' + strict])
    if code == 0 or 'Table absent does not exist in folder ' + folder not in out or find_file(folder, 'absent'):
        fail('%s target that must exist: exit %d: %s' % (fmt, code, out[-2000:]))
    path = find_file(folder, 'fresh')
    got = readers_of(fmt)[0][1](path) if path else {'error': 'no file fresh.dbf'}
    compare(fmt, 'first reader', 'fresh', got, source_rows('SELECT id, v, d FROM notarget', ['id', 'v', 'd']),
            {'v': lambda r, s: blank_is_null(r) == blank_is_null(s),
             # dbfread is blind to null flags: a NULL B field shows its 0.
             'd': lambda r, s: same_float(r, as_float(s), False) or (fmt in NULL_FLAG_FORMATS and s is None
                                                                     and r == 0)})


def check_query(exe, work, fmt, folder):
    """A query's FLOAT arrives as the value the server stores, not its six-digit text; its TIME,
    dates and decimals keep their types in the table created for it."""
    select = ('SELECT r.id, r.f, r.d, t.t6, dt.d AS dd, dt.dt, CAST(r.id * 1.25 AS DECIMAL(8,2)) AS dec2 '
              'FROM reals r LEFT JOIN times t ON t.id = r.id LEFT JOIN dates dt ON dt.id = r.id ORDER BY r.id DESC')
    session = os.path.join(work, fmt + '-query.ulq')
    with open(session, 'w', encoding='utf-8') as f:
        f.write('\n[Load]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\nSourceStoreType=\n'
                'Sql=%s\nDestSchema=\nDestTable=fromquery\nLoadType=Replace\nErrorsToAllow=50\n' % select)
    log = os.path.join(work, fmt + '-query.log')
    code, out = run(exe, folder, fmt, ['session=' + session, 'logfile=' + log])
    if code != 0:
        text = open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else out
        fail('%s query: exit %d: %s' % (fmt, code, text[-2000:]))
    path = find_file(folder, 'fromquery')
    moments = fmt in MOMENT_FORMATS
    expected = source_rows('SELECT r.id, CAST(r.f AS DOUBLE), r.d, t.t6, dt.d, dt.dt, CAST(r.id * 1.25 AS DECIMAL(8,2)) '
                           'FROM reals r LEFT JOIN times t ON t.id = r.id LEFT JOIN dates dt ON dt.id = r.id',
                           ['id', 'f', 'd', 't6', 'dd', 'dt', 'dec2'])

    def date_or_null(read, source):
        if isinstance(read, int):  # Perl XBase gives a D field's digits as a number
            read = '%08d' % read
            read = '%s-%s-%s' % (read[0:4], read[4:6], read[6:8])
        return padded_date(read) == source if source is not None else read in (None, '')

    def number(is_single):
        return lambda r, s: same_float(r, as_float(s), is_single) or (s is None and r in (0, None, ''))

    for reader, read in readers_of(fmt):
        got = read(path) if path else {'error': 'no file fromquery.dbf'}
        compare(fmt, reader, 'fromquery', got, expected,
                {'f': number(True), 'd': number(False), 'dec2': number(False),
                 't6': lambda r, s: blank_is_null(r) == blank_is_null(s),
                 'dd': date_or_null,
                 'dt': date_or_null if moments else lambda r, s: blank_is_null(r) == blank_is_null(s)})


if __name__ == '__main__':
    sys.exit(main())
