#!/usr/bin/python3
"""Prints the fields of a DBF table as python3-dbfread or python3-dbf read them, as JSON.

usage: fields_python.py dbfread|dbf FILE [--dbf-type fp] [--accept-version 0x75]

Output: {"fields": [[NAME, LETTER, LENGTH, DECIMALS], ...]} or {"error": "..."}.
"""
import argparse
import json
import sys


def read_dbfread(args):
    import dbfread
    table = dbfread.DBF(args.file, load=False, ignore_missing_memofile=True)
    return [[f.name.upper(), f.type, f.length, f.decimal_count] for f in table.fields]


def read_dbf(args):
    import dbf
    module = sys.modules[dbf.Table.__module__]
    if args.accept_version:
        number = int(args.accept_version, 16)
        module.version_map.setdefault(number, 'accepted by the test (0x%02x)' % number)
        for kind in (dbf.Db3Table, dbf.FpTable, dbf.VfpTable):
            kind._supported_tables = tuple(kind._supported_tables) + (number,)
    options = {'dbf_type': args.dbf_type} if args.dbf_type else {}
    table = dbf.Table(args.file, **options)
    table.open(dbf.READ_ONLY)
    fields = []
    for name in table.field_names:
        info = table.field_info(name)
        letter = info[0]
        letter = chr(letter) if isinstance(letter, int) else str(letter)
        fields.append([name.upper(), letter[-1:], int(info[1]), int(info[2])])
    table.close()
    return fields


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('reader', choices=['dbfread', 'dbf'])
    parser.add_argument('file')
    parser.add_argument('--dbf-type')
    parser.add_argument('--accept-version')
    args = parser.parse_args()
    try:
        result = {'fields': (read_dbfread if args.reader == 'dbfread' else read_dbf)(args)}
    except Exception as error:  # the test decides what a failure means
        result = {'error': '%s: %s' % (type(error).__name__, error)}
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == '__main__':
    main()
