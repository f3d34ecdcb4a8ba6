"""What the command-line test scripts share: the list of failures they report at the end, and the
MariaDB client pointed at the server of scripts/test (FQ_MYSQL_*)."""
import os
import subprocess
import sys

failures = []


def fail(message):
    failures.append(message)
    print('FAIL: ' + message, file=sys.stderr)


def mysql_text(sql, database=None, raw=False):
    """Runs the statements through the client in batch mode; returns its output, or raises with the
    client's error text."""
    env = dict(os.environ, MYSQL_PWD=os.environ['FQ_MYSQL_PASSWORD'])
    command = ['mariadb', '--no-defaults', '-h', os.environ['FQ_MYSQL_HOST'], '-P', os.environ['FQ_MYSQL_PORT'],
               '-u', os.environ['FQ_MYSQL_USER'], '--default-character-set=utf8mb4', '-N', '-B']
    if raw:
        command.append('-r')
    if database:
        command.append(database)
    result = subprocess.run(command, input=sql.encode(), capture_output=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode())
    return result.stdout.decode()


def mysql_rows(sql, database=None, raw=False):
    """The result as rows of column texts, NULL as None."""
    text = mysql_text(sql, database, raw)
    lines = text[:-1].split('\n') if text else []
    return [[None if v == 'NULL' else v for v in line.split('\t')] for line in lines]
