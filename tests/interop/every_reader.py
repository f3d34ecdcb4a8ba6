#!/usr/bin/python3
"""Every format, every reader: one table with every MySQL column type, copied by the ferroquill
executable from the command line into each of the nine DBF formats (default settings: no code page
chosen), then read by each independent reader with its default settings (no encoding passed) and
compared value by value with the source.

What may differ is data, not code: LIMITS names, per reader, format and column, what a reader
cannot show and why (its own documented limit). Any other difference fails the test.

The results form the README's table "Which reader reads which format"; the test fails when the
README's table differs from them and writes the table it found to <output>/readers-table.md.

    every_reader.py <ferroquill executable> <output folder> <README.md>
Needs the server of scripts/test (FQ_MYSQL_*); exits 77 (skipped) without it.
"""
import ast
import contextlib
import csv
import datetime
import decimal
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

D = decimal.Decimal

# ---------------------------------------------------------------------------------------- the source

# name, MySQL type, kind of value, the three rows (the third without values)
COLUMNS = [
    ("id", "int NOT NULL PRIMARY KEY", "number", [1, 2, 3]),
    ("ti", "tinyint", "number", [-12, 0, None]),
    ("si", "smallint", "number", [-300, 32767, None]),
    ("mi", "mediumint", "number", [70000, -1, None]),
    ("iu", "int unsigned", "number", [4000000000, 0, None]),
    ("bi", "bigint", "number", [-9000000000000, 1, None]),
    ("bu", "bigint unsigned", "number", [18000000000000000000, 7, None]),
    ("yr", "year", "number", [2024, 1999, None]),
    ("b1", "bit(1)", "logical", [True, False, None]),
    ("b8", "bit(8)", "number", [200, 0, None]),
    ("de", "decimal(10,2)", "number", [D("1234.50"), D("-0.25"), None]),
    ("db", "double", "number", [0.1138807140643681, -1234.125, None]),
    ("fl", "float", "number", [0.5, -3.25, None]),
    ("ch", "char(10)", "text", ["Grüße", "x", None]),
    ("vc", "varchar(50)", "text", ["Zoë Peña €", "second", None]),
    ("vl", "varchar(300)", "text", ["long text " * 25 + "äöü", "x", None]),
    ("tx", "text", "text", ["Zeile eins\nZeile zwei: äöüß", "short memo", None]),
    ("en", "enum('S','ML')", "text", ["ML", "S", None]),
    ("st", "set('a','bb')", "text", ["a,bb", "bb", None]),
    ("dt", "date", "date", ["2020-06-30", "1999-12-31", None]),
    ("dm", "datetime", "datetime", ["2020-06-30 13:30:00", "2000-01-01 00:00:00", None]),
    ("ts", "timestamp NULL", "datetime", ["2021-01-02 03:04:05", "1999-12-31 23:59:59", None]),
    ("tm", "time", "text", ["12:34:56", "23:59:59", None]),
    ("bl", "blob", "bytes", [b"\x00\xffbin", b"x", None]),
    ("js", "json", "text", ['{"a": 1}', "[]", None]),
]

FORMATS = ["dBaseIII", "dBaseIV", "dBaseV", "dBaseVII", "FoxPro2", "VisualFoxPro", "HiPerSix", "Codebase", "Clipper"]
READERS = ["dbfread", "python3-dbf", "ruby-dbf", "Perl XBase", "GDAL", "dbfdump", "LibreOffice", "pgdbf", "in2csv"]

MEMO_TEXT = {"vl", "tx", "js"}
BINARY = {"bl"}
ALL = "*"

# (reader, format, column) -> the reader's limit. A format entry with column ALL is a format the
# reader does not read at all; a column entry is a value it cannot show.
LIMITS = {}


def limit(reader, formats, columns, reason):
    for f in formats:
        for c in columns:
            LIMITS[(reader, f, c)] = reason


DBASE_IV_FAMILY = ["dBaseIV", "dBaseV", "dBaseVII"]
MEMO_COLUMNS = sorted(MEMO_TEXT | BINARY)
ACCENTED = ["ch", "vc", "vl", "tx"]
# The numbers and moments Visual FoxPro keeps in binary fields (I, B, T), and its nullable ones.
VFP_BINARY = ["id", "ti", "si", "mi", "yr", "dm", "ts", "db", "fl"]
VFP_NULL_NUMBERS = ["ti", "si", "mi", "yr", "dm", "ts", "db", "fl"]
NO_DBASE_VII = "no dBase VII (48-byte field descriptors)"
NO_SMT = "no HiPerSix memo file (.SMT)"
NO_NULL_FLAGS = "ignores Visual FoxPro's null flags: NULL reads as 0"

for reader in ["dbfread", "ruby-dbf", "Perl XBase", "GDAL", "dbfdump", "in2csv", "LibreOffice"]:
    limit(reader, ["dBaseVII"], [ALL], NO_DBASE_VII)
limit("dbfread", ["HiPerSix"], [ALL], NO_SMT)
limit("in2csv", ["HiPerSix"], [ALL], NO_SMT)
limit("ruby-dbf", ["HiPerSix"], MEMO_COLUMNS, NO_SMT)
limit("Perl XBase", ["HiPerSix"], MEMO_COLUMNS, NO_SMT)
limit("LibreOffice", ["HiPerSix"], [ALL], "does not open HiPerSix tables with memos")
limit("python3-dbf", DBASE_IV_FAMILY + ["HiPerSix"], [ALL], "knows dBase III, Clipper and the FoxPro family only")
limit("pgdbf", ["dBaseVII"], [ALL], NO_DBASE_VII)
limit("pgdbf", ["HiPerSix"], [ALL], "memo files of dBase III and FoxPro only")
limit("pgdbf", ["dBaseIV", "dBaseV"], MEMO_COLUMNS, "memo files of dBase III and FoxPro only")
limit("pgdbf", ["VisualFoxPro"], ["bl"], "no G (general) fields")
limit("GDAL", FORMATS, MEMO_COLUMNS, "no memo files: shows the memo block number")
limit("dbfdump", FORMATS, MEMO_COLUMNS, "no memo files: shows the memo block number")
limit("dbfdump", FORMATS, ["b1", "dt"], "prints C and N fields only (L and D empty)")
limit("GDAL", ["VisualFoxPro"], VFP_BINARY, "no Visual FoxPro binary fields (I, B, T)")
limit("dbfdump", ["VisualFoxPro"], VFP_BINARY, "no Visual FoxPro binary fields (I, B, T)")
limit("ruby-dbf", FORMATS, ["b1"], "reads a blank logical as false")
limit("ruby-dbf", ["VisualFoxPro"], ["bl"], "reads G (general) fields as the memo block number")
limit("python3-dbf", ["VisualFoxPro"], [ALL],
      "numbers Visual FoxPro null flags by field position: refuses tables with NOT NULL fields")
limit("pgdbf", ["VisualFoxPro"], VFP_NULL_NUMBERS, NO_NULL_FLAGS)
limit("pgdbf", ["VisualFoxPro"], ["dm", "ts"], "writes T (datetime) as a Julian day number and time")
limit("pgdbf", FORMATS, ["b1"], "reads a blank logical as false")
limit("ruby-dbf", ["dBaseIV", "dBaseV"], MEMO_COLUMNS,
      "takes the memo block's length word (which counts its 8-byte header) for the value's: 8 bytes more")
limit("ruby-dbf", ["dBaseIV", "dBaseV"], ["bl"], "reads B (binary memo) as Visual FoxPro's double")
limit("ruby-dbf", ["dBaseIV", "dBaseV"], ["db", "fl"], "reads a blank F field as 0")
limit("LibreOffice", FORMATS, ACCENTED, "decodes text as IBM 850 unless the character set is chosen on opening")
limit("LibreOffice", ["dBaseIV", "dBaseV"], ["bl"], "no B (binary memo) fields")
limit("LibreOffice", ["VisualFoxPro"], MEMO_COLUMNS, "no Visual FoxPro memos")
for reader in ["dbfread", "in2csv", "LibreOffice", "ruby-dbf", "pgdbf"]:
    limit(reader, ["VisualFoxPro"], VFP_NULL_NUMBERS, NO_NULL_FLAGS)
limit("Perl XBase", ["VisualFoxPro"], VFP_BINARY, "reads Visual FoxPro I as unsigned and T as seconds")


def sql_literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, float, D)):
        return str(value)
    if isinstance(value, bytes):
        return "X'" + value.hex() + "'"
    return "'" + value.replace("\\", "\\\\").replace("'", "''") + "'"


def load_source(database):
    columns = ", ".join(f"{name} {sqltype}" for name, sqltype, _, _ in COLUMNS)
    rows = []
    for r in range(3):
        values = []
        for name, sqltype, _, column_values in COLUMNS:
            value = column_values[r]
            if sqltype.startswith("bit") and value is not None:
                value = int(value)
            values.append(sql_literal(value))
        rows.append("(" + ", ".join(values) + ")")
    script = (f"DROP DATABASE IF EXISTS {database}; CREATE DATABASE {database} CHARACTER SET utf8mb4; "
              f"USE {database}; SET time_zone = '+00:00'; CREATE TABLE everytype ({columns}); "
              f"INSERT INTO everytype VALUES {', '.join(rows)};")
    env = dict(os.environ, MYSQL_PWD=os.environ["FQ_MYSQL_PASSWORD"])
    subprocess.run(["mariadb", "--no-defaults", "-h", os.environ["FQ_MYSQL_HOST"], "-P", os.environ["FQ_MYSQL_PORT"],
                    "-u", os.environ["FQ_MYSQL_USER"], "--default-character-set=utf8mb4"],
                   input=script.encode(), env=env, check=True)


def convert(exe, database, folder, fmt):
    os.makedirs(folder, exist_ok=True)
    session = os.path.join(folder, "..", f"{fmt}.ula")
    with open(session, "w", encoding="utf-8") as f:
        f.write("\n[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n"
                f"SourceStoreType=\nSourceSchema={database}\nShowViews=0\nSelectedItems=everytype\nDestSchema=\n"
                "LoadType=Replace\nTableMaps=-1;everytype;To Be Created\nErrorsToAllow=0\n")
    log = os.path.join(folder, "..", f"{fmt}.log")
    run = subprocess.run([exe, f"session={session}", f"logfile={log}",
                          f"mysql_server={os.environ['FQ_MYSQL_HOST']}", f"mysql_port={os.environ['FQ_MYSQL_PORT']}",
                          f"mysql_username={os.environ['FQ_MYSQL_USER']}",
                          f"mysql_password={os.environ['FQ_MYSQL_PASSWORD']}", f"mysql_database={database}",
                          f"dbf_database={folder}", f"dbf_format=df{fmt}"], capture_output=True)
    if run.returncode != 0:
        with open(log, encoding="cp1252", errors="replace") as f:
            raise SystemExit(f"converting into {fmt} failed ({run.returncode}):\n{f.read()}\n{run.stderr.decode()}")
    for name in os.listdir(folder):
        if name.lower() == "everytype.dbf":
            return os.path.join(folder, name)
    raise SystemExit(f"no everytype.dbf in {folder}")


# ------------------------------------------------------------------------------------------ readers
# Each returns a list of records, each a dict of lower-case field name -> value as the reader gave
# it (text, numbers, dates, bytes). Text a reader hands on as undecoded bytes comes as Raw.

class Raw(bytes):
    """Bytes of a text field that the reader passes on without decoding."""


def memo_file(path):
    base = os.path.splitext(path)[0]
    for ext in (".dbt", ".DBT", ".fpt", ".FPT", ".smt", ".SMT"):
        if os.path.exists(base + ext):
            return base + ext
    return None


def read_dbfread(path):
    from dbfread import DBF
    return [{k.lower(): v for k, v in record.items()} for record in DBF(path)]


def read_python_dbf(path):
    import dbf
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        names = table.field_names
        records = []
        for record in table:
            if dbf.is_deleted(record):
                continue
            row = {}
            for name in names:
                value = record[name]
                if value is dbf.Null or value is None or value is dbf.Unknown:
                    value = None
                elif isinstance(value, dbf.Logical):
                    value = bool(value)
                elif isinstance(value, (dbf.Date, dbf.DateTime)):
                    value = value._date if isinstance(value, dbf.Date) else value._datetime
                row[name.lower()] = value
            records.append(row)
        return records
    finally:
        table.close()


RUBY = r"""
require 'dbf'; require 'json'
Encoding.default_external = Encoding::UTF_8
def plain(v)
  case v
  when nil, true, false, Integer then v
  when Float then v.finite? ? v : v.to_s
  when DateTime, Time then { 'datetime' => v.strftime('%Y-%m-%d %H:%M:%S') }
  when Date then { 'date' => v.strftime('%Y-%m-%d') }
  when String
    t = v.dup
    if t.encoding == Encoding::ASCII_8BIT then { 'hex' => v.unpack1('H*') }
    else t.encode('UTF-8') end
  else v.to_s end
end
table = DBF::Table.new(ARGV[0])
rows = []
table.each { |r| next if r.nil?; rows << table.columns.to_h { |c| [c.name.downcase, plain(r[c.name])] } }
puts JSON.generate(rows)
"""

PERL = r"""
use strict; use warnings; use XBase; use JSON::PP;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @names = $t->field_names; my @rows;
for my $i (0 .. $t->last_record) {
  my ($deleted, @v) = $t->get_record($i);
  die $t->errstr unless defined $deleted;
  next if $deleted;
  my %row; for my $k (0 .. $#names) { $row{lc $names[$k]} = defined $v[$k] ? { hex => unpack('H*', $v[$k]) } : undef; }
  push @rows, \%row;
}
print JSON::PP->new->canonical->encode(\@rows);
"""


def from_json(value, raw_text):
    if isinstance(value, dict):
        if "hex" in value:
            data = bytes.fromhex(value["hex"])
            return Raw(data) if raw_text else data
        if "date" in value:
            try:
                return datetime.date.fromisoformat(value["date"])
            except ValueError:
                return value["date"]
        if "datetime" in value:
            try:
                return datetime.datetime.fromisoformat(value["datetime"])
            except ValueError:
                return value["datetime"]
    return value


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, timeout=300, **kwargs)
    if result.returncode != 0:
        raise RuntimeError((result.stderr or result.stdout).decode("utf-8", "replace").strip().splitlines()[-1:])
    return result.stdout


def read_ruby(path):
    rows = json.loads(run(["ruby", "-e", RUBY, path]))
    return [{k: from_json(v, False) for k, v in row.items()} for row in rows]


def read_perl(path):
    rows = json.loads(run(["perl", "-e", PERL, path]))
    return [{k: from_json(v, True) for k, v in row.items()} for row in rows]


def csv_rows(text):
    reader = csv.reader(io.StringIO(text))
    header = [h.lower() for h in next(reader)]
    return [dict(zip(header, row)) for row in reader]


def read_gdal(path):
    return csv_rows(run(["ogr2ogr", "-f", "CSV", "/vsistdout/", path]).decode("utf-8"))


def read_dbfdump(path):
    # "-m": one "name: value" line per field, records separated by blank lines; bytes as stored.
    out = run(["dbfdump", "-m", path])
    records, row = [], {}
    for line in out.split(b"\n"):
        if not line.strip():
            if row:
                records.append(row)
            row = {}
            continue
        name, _, value = line.partition(b":")
        value = value[1:] if value.startswith(b" ") else value
        # "(NULL)" is how it shows a field without value.
        row[name.strip().decode("ascii", "replace").lower()] = None if value.strip() == b"(NULL)" else Raw(value)
    if row:
        records.append(row)
    return records


def read_libreoffice(path):
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, LC_ALL="C", LANG="C")
        # Only the export is set (UTF-8, comma-separated, as stored); the import is the default one.
        run(["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{work}/profile",
             "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,false,false",
             "--outdir", work, path], env=env)
        name = os.path.splitext(os.path.basename(path))[0] + ".csv"
        with open(os.path.join(work, name), encoding="utf-8") as f:
            rows = csv_rows(f.read())
    # The header cells are "NAME,C,20": the field name comes first.
    return [{k.split(",")[0]: v for k, v in row.items()} for row in rows]


def read_pgdbf(path):
    args = ["pgdbf"]
    memo = memo_file(path)
    if memo:
        args += ["-m", memo]
    out = run(args + [path])
    lines = out.split(b"\n")
    create = next(line for line in lines if line.startswith(b"CREATE TABLE "))
    names = re.findall(r"(?:\(|, )(\w+) [A-Z]+(?:\([\d, ]+\))?", create.decode("ascii", "replace"))
    start = next(i for i, line in enumerate(lines) if b"COPY " in line)
    records = []
    for line in lines[start + 1:]:
        if line == b"\\.":
            break
        cells = line.split(b"\t")
        row = {}
        for name, cell in zip(names, cells):
            if cell == b"\\N":
                row[name.lower()] = None
                continue
            value = re.sub(rb"\\(.)", lambda m: {b"n": b"\n", b"r": b"\r", b"t": b"\t"}.get(m.group(1), m.group(1)),
                           cell)
            row[name.lower()] = Raw(value)
        records.append(row)
    return records


def read_in2csv(path):
    return csv_rows(run(["in2csv", path]).decode("utf-8"))


READ = {"dbfread": read_dbfread, "python3-dbf": read_python_dbf, "ruby-dbf": read_ruby, "Perl XBase": read_perl,
        "GDAL": read_gdal, "dbfdump": read_dbfdump, "LibreOffice": read_libreoffice, "pgdbf": read_pgdbf,
        "in2csv": read_in2csv}

# ------------------------------------------------------------------------------------------ compare

TRUE_TEXT = {"t", "y", "true", "1", ".t."}
FALSE_TEXT = {"f", "n", "false", "0", ".f."}


def text_of(value, code_page):
    if isinstance(value, Raw):
        return bytes(value).decode(code_page, "replace")
    if isinstance(value, bytes):
        return value.decode(code_page, "replace")
    return value


def empty(value):
    return value is None or (isinstance(value, (str, bytes)) and value.strip(b" " if isinstance(value, bytes) else " ") in ("", b""))


def parse_date(text):
    text = text.strip()
    for pattern in ("%Y-%m-%d", "%Y%m%d", "%Y/%m/%d", "%m/%d/%Y", "%m/%d/%y"):
        try:
            return datetime.datetime.strptime(text, pattern).date()
        except ValueError:
            pass
    return None


def parse_datetime(text):
    text = re.sub(r"\.0+$", "", text.strip())
    for pattern in ("%Y-%m-%d %H:%M:%S", "%Y/%m/%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%m/%d/%Y %H:%M:%S",
                    "%m/%d/%y %H:%M:%S", "%m/%d/%Y %I:%M:%S %p", "%m/%d/%y %I:%M:%S %p"):
        try:
            return datetime.datetime.strptime(text, pattern)
        except ValueError:
            pass
    return None


def same(kind, expected, actual, code_page):
    """True when the reader's value is the source value."""
    if expected is None or (kind == "text" and expected == ""):
        return empty(actual)
    if empty(actual) and not (kind == "bytes" and expected == b""):
        return False
    if kind == "number":
        if isinstance(actual, bool):
            return False
        try:
            number = D(str(text_of(actual, "ascii")).strip()) if not isinstance(actual, (int, float, D)) else D(repr(actual) if isinstance(actual, float) else actual)
        except (decimal.InvalidOperation, ValueError):
            return False
        target = D(str(expected)) if not isinstance(expected, D) else expected
        return abs(number - target) <= max(D(1), abs(target)) * D("1e-12")
    if kind == "logical":
        if isinstance(actual, bool):
            return actual == expected
        word = str(text_of(actual, "ascii")).strip().lower()
        return (word in TRUE_TEXT) if expected else (word in FALSE_TEXT)
    if kind == "date":
        if isinstance(actual, datetime.datetime):
            actual = actual.date()
        if isinstance(actual, datetime.date):
            return actual.isoformat() == expected
        return parse_date(str(text_of(actual, code_page))) == datetime.date.fromisoformat(expected)
    if kind == "datetime":
        if isinstance(actual, datetime.datetime):
            return actual.replace(tzinfo=None) == datetime.datetime.fromisoformat(expected)
        return parse_datetime(str(text_of(actual, code_page))) == datetime.datetime.fromisoformat(expected)
    if kind == "bytes":
        if not isinstance(actual, (str, bytes)):
            return False
        if isinstance(actual, str) and re.fullmatch(r"b'.*'|b\".*\"", actual, re.S):
            actual = ast.literal_eval(actual)  # in2csv writes bytes as Python shows them
        if isinstance(actual, str):
            try:
                actual = actual.encode("latin-1")
            except UnicodeEncodeError:
                return False
        return bytes(actual) == expected
    text = text_of(actual, code_page)
    return isinstance(text, str) and text.rstrip(" ").replace("\r\n", "\n") == expected


def code_page_of(path):
    with open(path, "rb") as f:
        header = f.read(32)
    return {0x03: "cp1252", 0x01: "cp437", 0x02: "cp850", 0x65: "cp866", 0xC9: "cp1251"}.get(header[29], "cp1252")


# Formats without a binary field keep bytes in a memo as hexadecimal text.
HEX_MEMO_FORMATS = {"dBaseIII", "FoxPro2", "HiPerSix", "Codebase", "Clipper"}


def expected_values(fmt, name, kind, values):
    if name in BINARY and fmt in HEX_MEMO_FORMATS:
        return "text", [v.hex().upper() if v is not None else None for v in values]
    return kind, values


def has_fields(records):
    return bool(records) and all(name in records[0] for name, _, _, _ in COLUMNS[:3])


def check(reader, fmt, path):
    """The cell of one format and reader: (passed, text, details)."""
    whole = LIMITS.get((reader, fmt, ALL))
    try:
        with contextlib.redirect_stdout(io.StringIO()):  # python3-dbf prints as it reads
            records = READ[reader](path)
    except Exception as error:  # the reader refused the file
        if whole:
            return True, whole, []
        return False, "fails", [f"{type(error).__name__}: {error}"]
    if whole and not has_fields(records):
        return True, whole, []
    if whole:
        return False, "reads it now", [f"{reader} reads {fmt} now: drop its limit and compare the values"]
    code_page = code_page_of(path)
    failures, limits = [], set()
    if len(records) != 3:
        return False, "fails", [f"{len(records)} live records instead of 3"]
    for name, _, kind, values in COLUMNS:
        kind, values = expected_values(fmt, name, kind, values)
        reason = LIMITS.get((reader, fmt, name))
        for r, expected in enumerate(values):
            actual = records[r].get(name, "<no field>")
            if same(kind, expected, actual, code_page):
                continue
            message = f"{name} row {r + 1}: expected {expected!r}, read {actual!r}"
            if reason:
                limits.add(reason)
            else:
                failures.append(message)
    if failures:
        return False, "fails", failures
    return True, sorted(limits), []


def table_markdown(cells):
    """Cells name their limits by number; the numbers are explained below the table."""
    notes = []

    def number(reason):
        if reason not in notes:
            notes.append(reason)
        return f"({notes.index(reason) + 1})"

    def cell(result):
        if isinstance(result, str):
            return "not read " + number(result)
        if not result:
            return "all values equal"
        return "equal but " + " ".join(number(reason) for reason in result)

    lines = ["| Format | " + " | ".join(READERS) + " |", "|---" * (len(READERS) + 1) + "|"]
    for fmt in FORMATS:
        lines.append(f"| {fmt} | " + " | ".join(cell(cells[(fmt, reader)]) for reader in READERS) + " |")
    lines.append("")
    lines += [f"{i + 1}. {reason}" for i, reason in enumerate(notes)]
    return "\n".join(lines) + "\n"


BEGIN = "<!-- readers-table: written from tests/interop/every_reader.py -->"
END = "<!-- end of readers-table -->"


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    exe, out, readme = sys.argv[1:]
    if not os.environ.get("FQ_MYSQL_PORT"):
        print("FQ_MYSQL_PORT is not set; run the tests through scripts/test")
        sys.exit(77)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    database = "fqinterop"
    load_source(database)
    cells, problems = {}, []
    for fmt in FORMATS:
        path = convert(exe, database, os.path.join(out, fmt), fmt)
        for reader in READERS:
            passed, text, details = check(reader, fmt, path)
            cells[(fmt, reader)] = text
            print(f"{fmt:<13} {reader:<12} {text if passed else 'FAILS'}")
            for line in details[:40]:
                print("    " + line)
            if not passed:
                problems.append(f"{fmt} / {reader}:\n    " + "\n    ".join(details))
    table = table_markdown(cells)
    with open(os.path.join(out, "readers-table.md"), "w", encoding="utf-8") as f:
        f.write(table)
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start, stop = text.find(BEGIN), text.find(END)
    if start < 0 or stop < 0 or text[start + len(BEGIN):stop].strip() != table.strip():
        problems.append(f"the README's table differs from the results; the results are in "
                        f"{os.path.join(out, 'readers-table.md')}")
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("every reader read every format as the table says")


if __name__ == "__main__":
    main()
