#!/usr/bin/python3
"""Values that used to change without a word, through the command line into every DBF format,
read back by python3-dbfread and a second reader we did not write, and compared with MariaDB.

usage: values_words_moments.py <ferroquill executable> <work folder> [format ...]

Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it. The cases:
- the words null, (null), NULL and Null arrive as text; only the source's NULL is NULL;
- "(12.5)" into a number field fails its row in the plain number format and is -12.5 in the
  accounting one; "5-" is -5 in both;
- milliseconds of DATETIME(3) are kept: as text where the format has no moment field, in the
  existing Visual FoxPro T and dBase VII @ fields otherwise; finer digits fail the row there, or
  with dbf_round_time=true are rounded and the run ends with exit code 5;
- a UTF-8 table (dbf_unicode=true) with CJK and emoji, read by GDAL and by dbfread given the
  encoding (and not by dbfread without it);
- the log's "Verified" counts every tag of the production index, walked by Perl XBase;
- a zero date is no value in date and text fields alike; a partial one fails its row;
- dbf_double_field=N(20,4) makes DOUBLE columns numbers rounded to 4 decimals (exit code 5);
- a NULL into a dBase IV/V O field (no form for NULL) fails its row, named, unless
  dbf_null_as_zero=true lets it be stored as 0;
- a date field set to "auto detect" takes its format from its own column's first rows, not from
  the column at its position among all the table's columns.
"""
import datetime
import json
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import values_every_format as base  # noqa: E402  (the shared MySQL, run and reader helpers)
from script_support import fail, failures  # noqa: E402

WALK_PERL = os.path.join(HERE, '..', 'dbf', 'interop', 'walk_index_perl.pl')

SETUP = """
DROP DATABASE IF EXISTS {db};
CREATE DATABASE {db} CHARACTER SET utf8mb4;
USE {db};
CREATE TABLE words (id INT PRIMARY KEY, w VARCHAR(10));
INSERT INTO words VALUES (1, 'null'), (2, '(null)'), (3, 'NULL'), (4, 'Null'), (5, NULL), (6, '');
CREATE TABLE amounts (id INT PRIMARY KEY, n VARCHAR(12));
INSERT INTO amounts VALUES (1, '(12.5)'), (2, '5-'), (3, '12.5'), (4, '( 3 )');
CREATE TABLE moments (id INT PRIMARY KEY, t3 DATETIME(3));
INSERT INTO moments VALUES (1, '2024-01-31 23:59:59.999'), (2, '2024-01-31 12:34:56.789'), (3, '2024-02-29 00:00:00.000'),
  (4, NULL);
CREATE TABLE fine (id INT PRIMARY KEY, t6 DATETIME(6));
INSERT INTO fine VALUES (1, '2024-01-31 12:34:56.789000'), (2, '2024-01-31 12:34:56.789500'), (3, '2023-12-31 23:59:59.999900');
CREATE TABLE wide (id INT PRIMARY KEY, s VARCHAR(10), m TEXT);
INSERT INTO wide VALUES (1, '\u65e5\u672c\u8a9e\U0001F600', '\u9577\u3044\u30e1\u30e2\U0001F389 and more'), (2, '\u0141\u00f3d\u017a', 'x'),
  (3, 'plain', NULL);
SET SESSION sql_mode = '';
CREATE TABLE zeros (id INT PRIMARY KEY, d DATE, dt DATETIME);
INSERT INTO zeros VALUES (1, '0000-00-00', '0000-00-00 00:00:00'), (2, '2020-01-15', '2020-01-15 10:00:00'),
  (3, '2020-00-15', '2020-01-15 10:00:00');
CREATE TABLE doubles (id INT PRIMARY KEY, d DOUBLE);
INSERT INTO doubles VALUES (1, 0.1138807140643681), (2, 1e-20), (3, -12345.67891), (4, NULL), (5, 2.5e10), (6, 0.30000000000000004);
CREATE TABLE tagged (id INT PRIMARY KEY, a VARCHAR(10), b INT, UNIQUE KEY ua (a), KEY kb (b));
INSERT INTO tagged VALUES (1, 'x', 2), (2, 'y', 3), (3, 'z', NULL);
CREATE TABLE datings (id INT PRIMARY KEY, other VARCHAR(10), d VARCHAR(12));
INSERT INTO datings VALUES (1, '20240131', '2023.12.25'), (2, '19991231', '2024.02.29'), (3, '20000101', NULL);
"""

# Formats with a field for a moment (Visual FoxPro T, dBase VII @), and the type text that makes one.
MOMENT_TYPES = {'dfVisualFoxPro': 'datetime', 'dfdBaseVII': 'timestamp'}


def log_text(path, out):
    return open(path, encoding='utf-8', errors='replace').read() if os.path.exists(path) else out


def run_items(exe, work, folder, fmt, name, items, extra=(), maps=None, fields=None, load_type='Replace',
              errors_to_allow=0):
    session = os.path.join(work, '%s-%s.ula' % (fmt, name))
    base.session_tables(session, items, load_type=load_type, maps=maps, fields=fields, errors_to_allow=errors_to_allow)
    log = os.path.join(work, '%s-%s.log' % (fmt, name))
    code, out = base.run(exe, folder, fmt, ['session=' + session, 'logfile=' + log] + list(extra))
    return code, log_text(log, out)


def create(exe, folder, fmt, sql):
    script = os.path.join(folder, 'create.sql')
    with open(script, 'w') as f:
        f.write(sql)
    code, out = base.run(exe, folder, fmt, ['dest_sql=' + script])
    os.remove(script)
    if code != 0:
        fail('%s: %s failed: %s' % (fmt, sql, out[-1500:]))


def rows_by_id(got):
    if 'error' in got:
        return None
    return {int(values['ID']): values for values in (dict(zip(got['fields'], r)) for r in got['records'])}


def check_words(exe, work, folder, fmt):
    code, text = run_items(exe, work, folder, fmt, 'words', ['words'])
    if code != 0:
        fail('%s words: exit %d: %s' % (fmt, code, text[-2000:]))
    path = base.find_file(folder, 'words')
    for reader, read in base.readers_of(fmt):
        rows = rows_by_id(read(path)) if path else None
        if rows is None:
            fail('%s %s words: the reader failed' % (fmt, reader))
            continue
        for key, word in {1: 'null', 2: '(null)', 3: 'NULL', 4: 'Null'}.items():
            if rows.get(key, {}).get('W') != word:
                fail('%s %s words row %d: read %r, source %r' % (fmt, reader, key, rows.get(key, {}).get('W'), word))
        if rows.get(5, {}).get('W') not in (None, ''):
            fail('%s %s words row 5: read %r, source NULL' % (fmt, reader, rows.get(5, {}).get('W')))
    if fmt == 'dfVisualFoxPro':
        # The null flags, read by the published layout: set for the source's NULL only.
        flags = [row['W'] for row in base.vfp_null_bits(path)]
        if flags != [False, False, False, False, True, False]:
            fail('%s words: null flags %r, expected only row 5' % (fmt, flags))


def check_amounts(exe, work, folder, fmt):
    for number_format, expected, exit_code in (('plain', {2: -5.0, 3: 12.5}, 6),
                                               ('accounting', {1: -12.5, 2: -5.0, 3: 12.5, 4: -3.0}, 0)):
        create(exe, folder, fmt, 'create table amounts (id numeric(5,0), n numeric(12,4))')
        code, text = run_items(exe, work, folder, fmt, 'amounts-' + number_format, ['amounts'], load_type='Append',
                               extra=['number_format=' + number_format], errors_to_allow=5,
                               maps={'amounts': 'amounts'}, fields={'amounts': ['id', 'n']})
        if code != exit_code:
            fail('%s amounts (%s): exit %d, expected %d: %s' % (fmt, number_format, code, exit_code, text[-2000:]))
        if number_format == 'plain' and 'value "(12.5)": not a number' not in text:
            fail('%s amounts (plain): the log does not name the failing value: %s' % (fmt, text[-2000:]))
        path = base.find_file(folder, 'amounts')
        for reader, read in base.readers_of(fmt):
            rows = rows_by_id(read(path))
            got = None if rows is None else {k: base.as_float(v['N']) for k, v in rows.items()}
            if got != expected:
                fail('%s %s amounts (%s): read %r, expected %r' % (fmt, reader, number_format, got, expected))
        os.remove(path)


def vfp_moments(path):
    """T fields with their milliseconds, by the published layout (the Julian day and the
    milliseconds of the day, both little-endian)."""
    with open(path, 'rb') as f:
        data = f.read()
    records, header_size, record_size = struct.unpack('<IHH', data[4:12])
    fields, position = {}, 32
    while data[position] != 0x0D:
        name = data[position:position + 11].split(b'\0')[0].decode('ascii').upper()
        fields[name] = (chr(data[position + 11]), struct.unpack('<I', data[position + 12:position + 16])[0])
        position += 32
    rows = {}
    for r in range(records):
        record = data[header_size + r * record_size:header_size + (r + 1) * record_size]
        key = None
        values = {}
        for name, (letter, offset) in fields.items():
            if letter == 'T':
                day, msecs = struct.unpack('<ii', record[offset:offset + 8])
                values[name] = None if day == 0 else moment_text(
                    datetime.datetime(1, 1, 1) + datetime.timedelta(days=day - 1721426, milliseconds=msecs))
            elif letter == 'N':
                key = int(record[offset:offset + 5].strip())
        rows[key] = values
    return rows


def dbase7_moments(path):
    """dBase VII @ fields with their milliseconds: a big-endian double of the milliseconds since
    0000-12-31."""
    with open(path, 'rb') as f:
        data = f.read()
    records, header_size, record_size = struct.unpack('<IHH', data[4:12])
    fields, offset, position = [], 1, 68
    while data[position] != 0x0D:
        name = data[position:position + 32].split(b'\0')[0].decode('ascii').upper()
        fields.append((name, chr(data[position + 32]), offset, data[position + 33]))
        offset += data[position + 33]
        position += 48
    rows = {}
    for r in range(records):
        record = data[header_size + r * record_size:header_size + (r + 1) * record_size]
        key, values = None, {}
        for name, letter, start, length in fields:
            raw = record[start:start + length]
            if letter == '@':
                bits = struct.unpack('>Q', raw)[0]
                if bits == 0:
                    values[name] = None
                    continue
                msecs = struct.unpack('>d', raw)[0]
                values[name] = moment_text(datetime.datetime(1, 1, 1)
                                           + datetime.timedelta(milliseconds=round(msecs) - 86400000))
            elif letter in 'NF':
                key = int(float(raw.strip()))
        rows[key] = values
    return rows


def moment_text(moment):
    return moment.strftime('%Y-%m-%d %H:%M:%S') + ('.%03d' % (moment.microsecond // 1000))


def dbfread_moments(path):
    import dbfread
    rows = {}
    for record in dbfread.DBF(path, ignore_missing_memofile=True):
        values = {k.upper(): v for k, v in record.items()}
        rows[int(values['ID'])] = {k: moment_text(v) if isinstance(v, datetime.datetime) else v
                                   for k, v in values.items() if k != 'ID'}
    return rows


def check_moments(exe, work, folder, fmt):
    # A new table: the fraction is text where the format has no field for a moment.
    source = {int(r[0]): r[1] for r in base.mysql('SELECT id, t3 FROM moments', base.DB)}
    code, text = run_items(exe, work, folder, fmt, 'moments', ['moments'])
    if code != 0:
        fail('%s moments: exit %d: %s' % (fmt, code, text[-2000:]))
    if fmt not in MOMENT_TYPES:
        path = base.find_file(folder, 'moments')
        for reader, read in base.readers_of(fmt):
            rows = rows_by_id(read(path))
            got = None if rows is None else {k: base.blank_is_null(v['T3']) for k, v in rows.items()}
            if got != source:
                fail('%s %s moments: read %r, source %r' % (fmt, reader, got, source))
        return
    # An existing moment field keeps the milliseconds.
    # Dropped, not deleted: a production index left beside a new table of the name is another
    # program's index to this one, and a write into it stops.
    create(exe, folder, fmt, 'drop table moments')
    create(exe, folder, fmt, 'create table moments (id numeric(5,0), t3 %s)' % MOMENT_TYPES[fmt])
    code, text = run_items(exe, work, folder, fmt, 'moments-field', ['moments'], load_type='Append',
                           maps={'moments': 'moments'}, fields={'moments': ['id', 't3']})
    if code != 0:
        fail('%s moments into %s: exit %d: %s' % (fmt, MOMENT_TYPES[fmt], code, text[-2000:]))
    readers = [('python3-dbfread', dbfread_moments), ('T field layout', vfp_moments)] if fmt == 'dfVisualFoxPro' \
        else [('dBase VII layout', dbase7_moments)]
    path = base.find_file(folder, 'moments')
    for reader, read in readers:
        got = {k: v['T3'] for k, v in read(path).items()}
        if got != source:
            fail('%s %s moments: read %r, source %r' % (fmt, reader, got, source))
    # Finer digits than the field keeps: the rows fail, or are rounded on request (exit code 5).
    create(exe, folder, fmt, 'create table fine (id numeric(5,0), t6 %s)' % MOMENT_TYPES[fmt])
    code, text = run_items(exe, work, folder, fmt, 'fine', ['fine'], load_type='Append', errors_to_allow=5,
                           maps={'fine': 'fine'}, fields={'fine': ['id', 't6']})
    if code != 6 or 'finer fraction of a second than the field t6 keeps' not in text:
        fail('%s fine: exit %d, expected 6 and the field named: %s' % (fmt, code, text[-2000:]))
    os.remove(base.find_file(folder, 'fine'))
    create(exe, folder, fmt, 'create table fine (id numeric(5,0), t6 %s)' % MOMENT_TYPES[fmt])
    code, text = run_items(exe, work, folder, fmt, 'fine-rounded', ['fine'], load_type='Append',
                           extra=['dbf_round_time=true'], maps={'fine': 'fine'}, fields={'fine': ['id', 't6']})
    if code != 5:
        fail('%s fine rounded: exit %d, expected 5: %s' % (fmt, code, text[-2000:]))
    expected = {1: '2024-01-31 12:34:56.789', 2: '2024-01-31 12:34:56.790', 3: '2024-01-01 00:00:00.000'}
    for reader, read in readers:
        got = {k: v['T6'] for k, v in read(base.find_file(folder, 'fine')).items()}
        if got != expected:
            fail('%s %s fine rounded: read %r, expected %r' % (fmt, reader, got, expected))


def dbase7_texts(path, column):
    """A C field of a dBase VII table decoded as UTF-8, by record id (the first N field)."""
    with open(path, 'rb') as f:
        data = f.read()
    records, header_size, record_size = struct.unpack('<IHH', data[4:12])
    fields, offset, position = {}, 1, 68
    while data[position] != 0x0D:
        name = data[position:position + 32].split(b'\0')[0].decode('ascii').upper()
        fields[name] = (chr(data[position + 32]), offset, data[position + 33])
        offset += data[position + 33]
        position += 48
    texts = {}
    key_field = next(name for name, (letter, _, _) in fields.items() if letter in 'NI+')
    for r in range(records):
        record = data[header_size + r * record_size:header_size + (r + 1) * record_size]
        letter, start, length = fields[key_field]
        raw = record[start:start + length]
        key = int(raw.strip()) if letter == 'N' else struct.unpack('>I', raw)[0] ^ (1 << 31)
        _, start, length = fields[column]
        texts[key] = record[start:start + length].decode('utf-8').rstrip(' ')
    return texts


def ogr_strings(path, column):
    """The column's values as GDAL reads them (by the .cpg beside the table), in record order."""
    out = subprocess.run(['ogrinfo', '-al', '-q', path], capture_output=True, timeout=120)
    values = []
    prefix = '  %s (String) = ' % column
    for line in out.stdout.decode('utf-8', errors='replace').splitlines():
        if line.lower().startswith(prefix.lower()):
            values.append(line[len(prefix):])
    return values


def check_unicode(exe, work, fmt):
    folder = os.path.join(work, fmt + '-utf8')
    os.makedirs(folder)
    code, text = run_items(exe, work, folder, fmt, 'wide', ['wide'], extra=['dbf_unicode=true'])
    if code != 0:
        fail('%s UTF-8: exit %d: %s' % (fmt, code, text[-2000:]))
        return
    path = base.find_file(folder, 'wide')
    cpg = os.path.splitext(path)[0] + '.cpg'
    if not os.path.exists(cpg) or open(cpg, 'rb').read() != b'UTF-8':
        fail('%s UTF-8: no .cpg saying UTF-8 beside %s' % (fmt, path))
    with open(path, 'rb') as f:
        language = f.read(30)[29]
    if language != 0:
        fail('%s UTF-8: the language-driver byte is 0x%02x, not 0' % (fmt, language))
    source = {int(r[0]): {'s': r[1], 'm': r[2]} for r in base.mysql('SELECT id, s, m FROM wide', base.DB)}
    if fmt == 'dfdBaseVII':
        # dbfread and GDAL do not open dBase VII's 48-byte descriptors: its C field by the layout.
        got = dbase7_texts(path, 'S')
        if got != {k: v['s'] for k, v in source.items()}:
            fail('%s layout (utf-8) wide: read %r, source %r' % (fmt, got, source))
        return
    import dbfread
    class HiPerSixMemo(dbfread.FieldParser):
        def parseM(self, field, data):  # HiPerSix keeps binary memo references dbfread cannot read
            return None

    table = dbfread.DBF(path, encoding='utf-8', ignore_missing_memofile=fmt == 'dfHiPerSix',
                        parserclass=HiPerSixMemo if fmt == 'dfHiPerSix' else dbfread.FieldParser)
    for record in table:
        values = {k.upper(): v for k, v in record.items()}
        key = int(values['ID'])
        memo_ok = fmt == 'dfHiPerSix' or values['M'] == source[key]['m'] or (source[key]['m'] is None
                                                                             and values['M'] in (None, ''))
        if values['S'] != source[key]['s'] or not memo_ok:
            fail('%s dbfread (utf-8) wide row %d: read %r / %r, source %r' % (fmt, key, values['S'], values['M'],
                                                                              source[key]))
    try:
        list(dbfread.DBF(path, ignore_missing_memofile=True))
        fail('%s UTF-8: dbfread without encoding= read the table (it should not know the text is UTF-8)' % fmt)
    except UnicodeDecodeError:
        pass
    got = ogr_strings(path, 's')
    if got != [source[k]['s'] for k in sorted(source)]:
        fail('%s GDAL wide: read %r, source %r' % (fmt, got, [source[k]['s'] for k in sorted(source)]))


def index_tags(dbf_path):
    stem = os.path.splitext(dbf_path)[0]
    for extension in ('.cdx', '.mdx', '.CDX', '.MDX'):
        if os.path.exists(stem + extension):
            out = subprocess.run(['perl', WALK_PERL, dbf_path, stem + extension], capture_output=True, timeout=120)
            walked = json.loads(out.stdout.decode() or '{}')
            return len(walked.get('tags', walked)) if isinstance(walked, dict) else len(walked)
    return None


def check_zero_dates(exe, work, folder, fmt):
    # A zero date is no value in a date field and an empty text in a text field (a date-time
    # where the format has no moment field); a partial zero date fails its row, named.
    code, text = run_items(exe, work, folder, fmt, 'zeros', ['zeros'], errors_to_allow=5)
    if code != 6 or 'value "2020-00-15"' not in text:
        fail('%s zeros: exit %d, expected 6 and the partial zero date named: %s' % (fmt, code, text[-2000:]))
    path = base.find_file(folder, 'zeros')
    for reader, read in base.readers_of(fmt):
        rows = rows_by_id(read(path))
        if rows is None or sorted(rows) != [1, 2]:
            fail('%s %s zeros: rows %r' % (fmt, reader, rows and sorted(rows)))
            continue
        if rows[1]['D'] not in (None, '', 0) or rows[1]['DT'] not in (None, ''):
            fail('%s %s zeros row 1: read %r, expected no value' % (fmt, reader, rows[1]))
        if str(rows[2]['DT']).replace('T', ' ')[:19] != '2020-01-15 10:00:00':
            fail('%s %s zeros row 2: read %r' % (fmt, reader, rows[2]))


def field_letter(path, name):
    with open(path, 'rb') as f:
        data = f.read(8192)
    size, start = (48, 68) if data[0] in (0x04, 0x8C) else (32, 32)
    position = start
    while data[position] != 0x0D:
        width = 32 if size == 48 else 11
        if data[position:position + width].split(b'\0')[0].decode('ascii').upper() == name:
            return chr(data[position + width]), data[position + (33 if size == 48 else 16)]
        position += size
    return None, None


def check_double_decimals(path, source):
    # A Visual FoxPro B field of a DOUBLE column without a scale carries 18 decimals, the most
    # the field has, so pgdbf (which prints by them) shows every digit of values from 0.01 up.
    with open(path, 'rb') as f:
        data = f.read(4096)
    position = 32
    while data[position] != 0x0D and data[position:position + 11].split(b'\0')[0].upper() != b'D':
        position += 32
    if data[position + 17] != 18:
        fail('Visual FoxPro doubles: the B field has %d decimals, 18 expected' % data[position + 17])
    out = subprocess.run(['pgdbf', path], capture_output=True, text=True).stdout
    lines = out.split('FROM STDIN\n', 1)[-1].split('\n\\.', 1)[0].splitlines()
    for line in lines:
        key, value = line.split('\t')[:2]
        expected = source[int(key)]
        if expected is not None and abs(expected) >= 0.01 and float(value) != expected:
            fail('Visual FoxPro doubles row %s: pgdbf prints %s, source %r' % (key, value, expected))


def check_double_field(exe, work, folder, fmt):
    # Chosen knowingly, DOUBLE columns of a new table become N(20,4): values rounded to 4
    # decimals, the run says values were changed (exit 5). Where the format has a binary double
    # (Visual FoxPro B, dBase O) the values stay exact.
    code, text = run_items(exe, work, folder, fmt, 'doubles', ['doubles'],
                           extra=['dbf_double_field=N(20,4)', 'dbf_null_as_zero=true'])
    path = base.find_file(folder, 'doubles')
    letter, width = field_letter(path, 'D')
    source = {int(r[0]): base.as_float(r[1]) for r in base.mysql('SELECT id, d FROM doubles', base.DB)}
    if letter == 'N':
        expected = {k: None if v is None else round(v, 4) + 0.0 for k, v in source.items()}
        if code != 5 or width != 20 or 'values are rounded to what their fields keep' not in text:
            fail('%s doubles: exit %d (5 expected), field N(%s): %s' % (fmt, code, width, text[-2000:]))
    else:
        expected = source
        if code != 0:
            fail('%s doubles: exit %d: %s' % (fmt, code, text[-2000:]))
    if letter == 'B':
        check_double_decimals(path, source)
    for reader, read in base.readers_of(fmt):
        rows = rows_by_id(read(path))
        got = None if rows is None else {k: base.as_float(v['D']) for k, v in rows.items()}
        if got is not None and letter != 'N':
            got[4] = None if got[4] in (0, None) else got[4]  # readers blind to null flags show 0
        if got != expected:
            fail('%s %s doubles (%s): read %r, expected %r' % (fmt, reader, letter, got, expected))


def check_null_without_form(exe, work, folder, fmt):
    # dBase IV and V O fields have no form for NULL: the NULL of row 4 fails its row, named, and
    # the other rows arrive; allowed by dbf_null_as_zero=true it is stored as 0 (exit 0).
    if fmt not in ('dfdBaseIV', 'dfdBaseV'):
        return
    for extra, exit_code, expected_null in (([], 6, None), (['dbf_null_as_zero=true'], 0, 0.0)):
            # New tables of these formats take no O field (text instead): an existing table has one.
        own = os.path.join(folder, 'nulls%d' % len(extra))
        os.makedirs(own)
        create(exe, own, fmt, 'create table doubles (id numeric(5,0), d double)')
        code, text = run_items(exe, work, own, fmt, 'nulls' + str(len(extra)), ['doubles'], extra=extra,
                               errors_to_allow=5, load_type='Append', maps={'doubles': 'doubles'},
                               fields={'doubles': ['id', 'd']})
        if code != exit_code:
            fail('%s NULL into O %r: exit %d, expected %d: %s' % (fmt, extra, code, exit_code, text[-2000:]))
        if not extra and 'Row 4, column d, value NULL: the field has no form for NULL' not in text:
            fail('%s NULL into O: the log does not name row, column and value: %s' % (fmt, text[-2000:]))
        path = base.find_file(own, 'doubles')
        letter, _ = field_letter(path, 'D')
        source = {int(r[0]): base.as_float(r[1]) for r in base.mysql('SELECT id, d FROM doubles', base.DB)}
        expected = {k: v for k, v in source.items() if k != 4}
        if expected_null is not None:
            expected[4] = expected_null
        # Perl XBase reads no O field; dbfread does.
        for reader, read in [r for r in base.readers_of(fmt) if r[0] == 'python3-dbfread']:
            rows = rows_by_id(read(path))
            got = None if rows is None else {k: base.as_float(v['D']) for k, v in rows.items()}
            if letter != 'O' or got != expected:
                fail('%s %s NULL into O %r (%s): read %r, expected %r' % (fmt, reader, extra, letter, got, expected))


def check_tags(exe, work, folder, fmt):
    code, text = run_items(exe, work, folder, fmt, 'tagged', ['tagged'])
    if code != 0:
        fail('%s tagged: exit %d: %s' % (fmt, code, text[-2000:]))
    tags = index_tags(base.find_file(folder, 'tagged'))
    if tags is None:
        return  # the format keeps no production index
    line = next((l for l in text.splitlines() if 'Verified: tagged' in l), '')
    if tags != 3 or ('%d index tags' % tags) not in line:
        fail('%s tagged: the index holds %r tags (3 expected), the log says %r' % (fmt, tags, line))


def check_detected_date_format(exe, work, folder, fmt):
    # id and d are chosen, other is not: d's texts (yyyy.mm.dd) say its format; other's
    # (yyyymmdd) would fail every row.
    create(exe, folder, fmt, 'create table datings (id numeric(5,0), d date)')
    session = os.path.join(work, '%s-datings.ula' % fmt)
    with open(session, 'w', encoding='utf-8') as f:
        f.write('[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n'
                'SourceSchema=%s\nSelectedItems=datings\nLoadType=Append\nTableMaps=-1;datings;datings\n'
                'FieldsMaps=""datings=-1;id;id;;0|0;other;;;0|-1;d;d;auto detect;0""\nErrorsToAllow=0\n' % base.DB)
    log = os.path.join(work, '%s-datings.log' % fmt)
    code, out = base.run(exe, folder, fmt, ['session=' + session, 'logfile=' + log])
    if code != 0:
        fail('%s datings: exit %d: %s' % (fmt, code, log_text(log, out)[-2000:]))
    path = base.find_file(folder, 'datings')
    for reader, read in base.readers_of(fmt):
        rows = rows_by_id(read(path)) if path else None
        got = None if rows is None else {k: str(v['D'] or '')[:10] or None for k, v in rows.items()}
        if got != {1: '2023-12-25', 2: '2024-02-29', 3: None}:
            fail('%s %s datings: read %r' % (fmt, reader, got))
    if path:
        os.remove(path)


CASES = [
    ('null words arrive as text', check_words),
    ('(12.5) per number format', check_amounts),
    ('milliseconds kept / rounded', check_moments),
    ('UTF-8 table (GDAL, dbfread)', check_unicode),
    ('Verified counts every tag', check_tags),
    ('zero dates are no value', check_zero_dates),
    ('doubles into N(20,4)', check_double_field),
    ('NULL into O fails or is 0', check_null_without_form),
    ('date format from its own column', check_detected_date_format),
]
outcome = {}


def main():
    if not os.environ.get('FQ_MYSQL_PORT'):
        print('no MySQL server (run through scripts/test)')
        return 77
    exe, work = sys.argv[1], sys.argv[2]
    formats = sys.argv[3:] or base.FORMATS
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.environ['XDG_CONFIG_HOME'] = os.path.join(work, 'config')
    os.environ['XDG_DATA_HOME'] = os.path.join(work, 'data')
    os.environ['HOME'] = work
    base.mysql(SETUP.format(db=base.DB))
    try:
        for fmt in formats:
            folder = os.path.join(work, fmt)
            os.makedirs(folder)
            for case, check in CASES:
                before = len(failures)
                if check is check_unicode:
                    check(exe, work, fmt)
                else:
                    check(exe, work, folder, fmt)
                outcome[(case, fmt)] = 'ok' if len(failures) == before else 'FAIL'
    finally:
        base.mysql('DROP DATABASE IF EXISTS %s' % base.DB)
    # One table of the cases by format, as the log of the test shows it.
    print('| case | ' + ' | '.join(f[2:] for f in formats) + ' |')
    print('|---|' + '---|' * len(formats))
    for case, _ in CASES:
        print('| %s | %s |' % (case, ' | '.join(outcome.get((case, f), '') for f in formats)))
    if failures:
        print('%d failures' % len(failures), file=sys.stderr)
        return 1
    print('every case arrived as the source holds it in %s' % ', '.join(formats))
    return 0


if __name__ == '__main__':
    sys.exit(main())
