#!/usr/bin/python3
"""Prints the live records of a DBF table as JSON, read by python3-dbfread or python3-dbf.

usage: dump_python.py dbfread|dbf FILE [--dbf-type db3|clp|fp|vfp] [--accept-version 0x0b,...]
                      [--ignore-memos] [--ignore-missing-memo] [--raw TYPES]

--accept-version lets python3-dbf past its check of the version byte; --ignore-memos opens a
table with python3-dbf without its memo file; --raw hands fields of the given type letters
to dbfread's caller as bytes instead of parsing them.

Output: {"fields": [...], "records": [[...], ...]} or {"error": "..."}. Values are normalised
so that every reader prints the same JSON: text without trailing blanks, dates "YYYY-MM-DD",
date-times "YYYY-MM-DD HH:MM:SS", decimals as numbers, bytes as {"hex": ...}.
"""
import argparse
import datetime
import decimal
import json
import math
import sys


def normalise(value):
    if value is None:
        return None
    if type(value).__name__ in ('NullType', 'Vapor'):
        return None
    if isinstance(value, bool):
        return value
    if isinstance(value, int):
        return int(value)
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, float):
        return value if math.isfinite(value) else repr(value)
    if isinstance(value, datetime.datetime):
        return value.strftime('%Y-%m-%d %H:%M:%S')
    if isinstance(value, datetime.date):
        return value.strftime('%Y-%m-%d')
    if isinstance(value, (bytes, bytearray)):
        return {'hex': bytes(value).hex()}
    if isinstance(value, str):
        return str(value).rstrip(' ')
    # python3-dbf's own date, time and logical types
    for attribute in ('_datetime', '_date'):
        inner = getattr(value, attribute, None)
        if inner is not None:
            return normalise(inner)
    if type(value).__name__ == 'Logical':
        return None if value is None or value.value is None else bool(value)
    return str(value)


def read_dbfread(args):
    import dbfread

    raw_types = set(args.raw or '')

    class Parser(dbfread.FieldParser):
        def parse(self, field, data):
            if field.type in raw_types:
                return bytes(data)
            return dbfread.FieldParser.parse(self, field, data)

    table = dbfread.DBF(args.file, parserclass=Parser, ignore_missing_memofile=args.ignore_missing_memo,
                        char_decode_errors='strict')
    fields = [name.upper() for name in table.field_names]
    records = [[normalise(value) for value in record.values()] for record in table]
    return fields, records


def read_dbf(args):
    import dbf

    module = sys.modules[dbf.Table.__module__]
    for version in (args.accept_version or '').split(','):
        if version:
            number = int(version, 16)
            module.version_map.setdefault(number, 'accepted by the test (0x%02x)' % number)
            for kind in (dbf.Db3Table, dbf.ClpTable, dbf.FpTable, dbf.VfpTable):
                if kind._versionabbr == args.dbf_type:
                    kind._supported_tables = tuple(kind._supported_tables) + (number,)
    options = {'ignore_memos': args.ignore_memos}
    if args.dbf_type:
        options['dbf_type'] = args.dbf_type
    table = dbf.Table(args.file, **options)
    table.open(dbf.READ_ONLY)
    fields = [name.upper() for name in table.field_names]
    records = []
    for record in table:
        if dbf.is_deleted(record):
            continue
        records.append([normalise(record[name]) for name in table.field_names])
    table.close()
    return fields, records


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('reader', choices=['dbfread', 'dbf'])
    parser.add_argument('file')
    parser.add_argument('--dbf-type')
    parser.add_argument('--accept-version')
    parser.add_argument('--ignore-memos', action='store_true')
    parser.add_argument('--ignore-missing-memo', action='store_true')
    parser.add_argument('--raw')
    args = parser.parse_args()
    try:
        fields, records = (read_dbfread if args.reader == 'dbfread' else read_dbf)(args)
        result = {'fields': fields, 'records': records}
    except Exception as error:  # the test decides what a failure means
        result = {'error': '%s: %s' % (type(error).__name__, error)}
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == '__main__':
    main()
