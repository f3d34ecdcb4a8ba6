#!/usr/bin/python3
"""Writes DBF tables with python3-dbf for the reverse interoperability test.

usage: write_python.py FOLDER
Writes PYDB3 (dBase III with memo), PYFP (FoxPro 2 with memo), PYVFP (Visual FoxPro with memo
and nulls) and PY866 (dBase III in code page 866). The values are the ones DBFInteropTest.cpp
expects.
"""
import datetime
import decimal
import os
import sys

import dbf

folder = sys.argv[1]
MEMO = 'memo text ' * 150 + '\u00e4\u00f6\u00fc'
COMMON_SPEC = 'NAME C(20); PRICE N(12,2); QTY N(10,0); BORN D; ACTIVE L; NOTES M'
COMMON_ROWS = [
    ('Gr\u00fc\u00dfe', 1234.5, 42, datetime.date(2020, 6, 30), True, MEMO),
    ('second', -0.25, -7, datetime.date(1999, 12, 31), False, 'short memo'),
]


def write(name, spec, rows, dbf_type, codepage='cp1252', blank_row=True):
    table = dbf.Table(os.path.join(folder, name), spec, dbf_type=dbf_type, codepage=codepage)
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    if blank_row:
        table.append()
    table.close()


write('PYDB3', COMMON_SPEC, COMMON_ROWS, 'db3')
write('PYFP', COMMON_SPEC, COMMON_ROWS, 'fp')
vfp_spec = ('NAME C(20) null; PRICE N(12,2) null; QTY N(10,0) null; BORN D null; ACTIVE L null; NOTES M null; '
            'WHEN T null; PAID Y null; DBL B null; CNT I null')
vfp_rows = [row + extra for row, extra in zip(COMMON_ROWS, [
    (datetime.datetime(2020, 6, 30, 13, 30), decimal.Decimal('12.3456'), 2.5, 7),
    (datetime.datetime(2000, 1, 1), decimal.Decimal('-1'), -3.0, -8)])]
vfp_rows.append((dbf.Null,) * 10)
write('PYVFP', vfp_spec, vfp_rows, 'vfp', blank_row=False)
write('PY866', 'NAME C(20); NOTES M', [('\u041f\u0440\u0438\u0432\u0435\u0442', '\u0421\u044a\u0435\u0448\u044c \u0436\u0435')],
      'db3', codepage='cp866', blank_row=False)
