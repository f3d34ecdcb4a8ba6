#!/usr/bin/python3
"""Command-line benchmarks: the built ferroquill started with a session file, as cron would.

  orders  1M rows of an orders-like table (int key, varchar(50) with non-ASCII text,
          decimal(12,2), int, double, date, datetime, tinyint(1), TEXT in one row of four) into
          Visual FoxPro + FPT + CDX and into dBase III + DBT, interleaved with the MariaDB client
          reading the same rows to /dev/null, like for like: the program with mysql_tls=off
          against "mariadb --quick --skip-ssl", and the program with its default TLS against
          "mariadb --quick --ssl". Best and median wall and CPU (user+sys) of each side, its peak
          RSS, and the load average at the start and the end.
  ssh     the same, with a third pair of runs through the SSH tunnel (FQ_SSH_*), compared with
          the direct runs with TLS.
  nn      Tables To Tables of 10, 100 and 2,000 tables of 10 rows each: wall and CPU per table.
  view    a view converted once: how many statements of the run evaluated it (the server's own
          count of reads of the view's base table tells).
  verify  the orders table into Visual FoxPro + FPT with verify=false, verify=true and verify=full,
          round-robin: what reading each written table back costs (target for the default level:
          at most 15 % of the run's wall time; full compares every value and is reported beside it).
  index   the production index: the orders table into Visual FoxPro with its primary key (an ID tag
          in a CDX) and a copy of it without a key, round-robin (target: at most 1.3x); then a
          keyed Upsert of --upsert rows (half of them new) into a table of --target rows, once into
          a table with an ID tag (the keys are looked up through the tag) and once into the same
          table without one (an in-memory index of the whole key column): wall, peak RSS.
  stop    SIGINT after the first rows of a 5M-row table (directly, and through the SSH tunnel when
          FQ_SSH_* is set): seconds from the signal to the end of the process.
  upsert  the orders table (--rows) keyed by id into a Visual FoxPro table that already holds the
          same rows: Upsert (every row found and updated) against Append (every row added),
          round-robin; the table is put back before each run (target: Upsert at most 1.6x Append).
  instructions  the orders table (--rows; 200k is enough) into Visual FoxPro + FPT + CDX and into
          dBase III + DBT under cachegrind without its cache model: the instructions of the whole
          run, of --exe and of --baseline when given, side by side. The count hardly moves with
          the machine's load, so a change of 1 % shows, where CPU seconds on a shared machine need
          many rounds; it does not count the waits on memory a change may add or remove.
  rss     peak RSS, wall and CPU of one orders run at
          each of --rss-rows (default 100k, 1M, 10M; the 10M table is made once, which takes minutes
          and about 1.5 GB on the server) into every format that keeps an index (CDX, MDX, NTX) and
          into dBase III + DBT: the peak should stay flat (target: at most 40 MB); then a keyed
          Upsert of a tenth of each size (half of the rows new) into a table of that size in every
          format that keeps an index (the tables are written once per --work folder).

Usage: bench/cli_bench.py [orders|ssh|nn|view|verify|index|stop|upsert|instructions|rss ...]
       [--exe build/src/app/ferroquill] [--baseline OTHER_FERROQUILL]
       [--rows 1000000] [--rounds 5] [--tables 10,100,2000] [--target 10000000] [--upsert 1000000]
       [--rss-rows 100000,1000000,10000000] [--work FOLDER]
Server from FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD, FQ_MYSQL_DATABASE
(as scripts/test exports them); SSH from FQ_SSH_HOST, FQ_SSH_PORT, FQ_SSH_USER, FQ_SSH_PASSWORD.
Source tables are made once in databases named fqbench_* and kept for later runs.
"""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENV = os.environ


def server():
    return {
        "host": ENV.get("FQ_MYSQL_HOST", "127.0.0.1"),
        "port": ENV.get("FQ_MYSQL_PORT", "3306"),
        "user": ENV.get("FQ_MYSQL_USER", "root"),
        "password": ENV.get("FQ_MYSQL_PASSWORD", ""),
    }


def client_args(database=None):
    s = server()
    args = ["mariadb", "--no-defaults", "--protocol=TCP", "--default-character-set=utf8mb4",
            "-h", s["host"], "-P", s["port"], "-u", s["user"]]
    return args + ([database] if database else [])


def client_env():
    env = dict(ENV)
    env["MYSQL_PWD"] = server()["password"]
    return env


def sql(statements, database=None):
    out = subprocess.run(client_args(database) + ["--batch", "--skip-column-names"], input=statements,
                         capture_output=True, text=True, env=client_env())
    if out.returncode != 0:
        sys.exit("mariadb failed: " + out.stderr)
    return out.stdout


def run_measured(args, env=None, stdout=subprocess.DEVNULL, on_start=None):
    """Runs a program; returns (wall seconds, CPU seconds, peak RSS in MB, exit status)."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=stdout, stderr=subprocess.PIPE, env=env)
    if on_start:
        on_start(proc)
    if proc.returncode is not None:
        # The process ended before on_start was done with it (its poll reaped it): no usage.
        err = proc.stderr.read().decode(errors="replace")
        sys.exit(f"{args[0]} ended before it was stopped ({proc.returncode}): {err}")
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode not in (0,) and on_start is None:
        sys.exit(f"{args[0]} failed ({proc.returncode}): {err}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, proc.returncode


def logon_keys(database, folder, fmt, ssh=False):
    s = server()
    keys = [f"dbf_database={folder}", f"dbf_format={fmt}"]
    if not ssh:  # through SSH the session file's own source logon is used
        keys += [f"mysql_server={s['host']}", f"mysql_port={s['port']}", f"mysql_username={s['user']}",
                 f"mysql_password={s['password']}", f"mysql_database={database}"]
    return keys


def tables_session(path, database, tables, ssh=False):
    with open(path, "w") as f:
        f.write("\n[Load]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n"
                f"SourceStoreType=\nSourceSchema={database}\nShowViews=1\n"
                f"SelectedItems={','.join(tables)}\nDestSchema=\nLoadType=Replace\n"
                f"TableMaps={'|'.join('-1;%s;To Be Created' % t for t in tables)}\nErrorsToAllow=0\n")
        if ssh:
            s = server()
            f.write(f"\n[SourceDB]\nDBType=Mysql\nServer=127.0.0.1\nPort={s['port']}\nUsername={s['user']}\n"
                    f"PasswordEncrypted=0\nPassword={s['password']}\nDatabase={database}\nUseUnicode=1\nUseSSH=1\n"
                    f"SSHHost={ENV['FQ_SSH_HOST']}\nSSHPort={ENV['FQ_SSH_PORT']}\nSSHUserName={ENV['FQ_SSH_USER']}\n"
                    f"SSHPasswordEncrypted=0\nSSHPassword={ENV['FQ_SSH_PASSWORD']}\n")


class Cli:
    def __init__(self, exe, work):
        self.exe = exe
        self.work = work

    def run(self, session, database, fmt="dfVisualFoxPro", ssh=False, on_start=None, extra=(), keep=False, env=None):
        folder = os.path.join(self.work, "dbf")
        if not keep:  # keep: the caller has put the tables the run writes into in place
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        args = [self.exe, f"session={session}", f"logfile={os.path.join(self.work, 'run.log')}"]
        return run_measured(args + logon_keys(database, folder, fmt, ssh) + list(extra), env=env, on_start=on_start)


def summary(name, times):
    best = min(times)
    return f"{name}: best {best:.2f} s, spread {max(times) - best:.2f} s over {len(times)} rounds"


# ---- orders

def ensure_orders(rows):
    db = "fqbench_orders"
    table = f"orders_{rows}"
    sql(f"create database if not exists {db} character set utf8mb4")
    if sql(f"select count(*) from information_schema.TABLES where TABLE_SCHEMA='{db}' "
           f"and TABLE_NAME='{table}'").strip() == "1":
        return db, table
    print(f"creating {db}.{table} with {rows} rows ...", flush=True)
    sql(f"create table {table} (id int primary key, customer varchar(50), amount decimal(12,2), qty int, "
        "price double, day date, created datetime, paid tinyint(1), note text) default charset utf8mb4;"
        f"insert into {table} select seq, concat('Kunde Müller é ', seq), seq / 100, seq mod 500, "
        "(seq mod 1000) * 1.5 + seq / 7, date_add('2000-01-01', interval seq mod 9000 day), "
        "date_add('2000-01-01', interval seq minute), seq mod 2, "
        "if(seq mod 4 = 0, concat('Lieferung ü ', repeat('x', seq mod 200)), null) "
        f"from seq_1_to_{rows}", db)
    return db, table


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def bench_orders(cli, args, ssh=False):
    if ssh and not ENV.get("FQ_SSH_HOST"):
        sys.exit("ssh: set FQ_SSH_HOST, FQ_SSH_PORT, FQ_SSH_USER and FQ_SSH_PASSWORD (and FQ_SSH_HOST_KEY), "
                 "as scripts/test exports them")
    db, table = ensure_orders(args.rows)
    session = os.path.join(cli.work, "orders.ula")
    tables_session(session, db, [table])
    client = client_args(db) + ["--quick", "--batch", "-e", f"select * from {table}"]
    # Like for like: Debian's client encrypts whenever the server offers TLS unless told
    # --skip-ssl, and the program's logon does the same unless told mysql_tls=off. Each pair of
    # sides reads the same way; the ratios are within a pair.
    pairs = {
        "plain": ("mariadb --skip-ssl", client + ["--skip-ssl"], ["mysql_tls=off"]),
        "TLS": ("mariadb --ssl", client + ["--ssl"], []),
    }
    formats = (("Visual FoxPro + FPT + CDX", "dfVisualFoxPro"), ("dBase III + DBT", "dfDBaseIII"))
    sides = {}
    for mode, (name, _, _) in pairs.items():
        sides[(mode, name)] = []
        for label, _ in formats:
            sides[(mode, label)] = []
    if ssh:
        for label, _ in formats:
            sides[("SSH", label)] = []
    load_start = loadavg()
    for _ in range(args.rounds):  # interleaved: each round runs every side once
        for mode, (name, command, keys) in pairs.items():
            sides[(mode, name)].append(run_measured(command, env=client_env()))
            for label, fmt in formats:
                sides[(mode, label)].append(cli.run(session, db, fmt, extra=keys))
        if ssh:
            ssh_session = os.path.join(cli.work, "orders-ssh.ula")
            tables_session(ssh_session, db, [table], ssh=True)
            for label, fmt in formats:
                sides[("SSH", label)].append(cli.run(ssh_session, db, fmt, ssh=True, env=ssh_trusting_env(cli.work)))
    load_end = loadavg()
    print(f"== orders: {args.rows} rows, {args.rounds} rounds interleaved; load average {load_start} at the start, "
          f"{load_end} at the end")
    for (mode, name), runs in sides.items():
        walls = [w for w, *_ in runs]
        cpus = [c for _, c, *_ in runs]
        rss = max(r for _, _, r, _ in runs)
        line = (f"  [{mode}] {name}: wall best {min(walls):.2f} s, median {median(walls):.2f} s; "
                f"CPU best {min(cpus):.2f} s, median {median(cpus):.2f} s; peak RSS {rss:.0f} MB")
        base_mode = "TLS" if mode == "SSH" else mode
        base_name = pairs[base_mode][0]
        if name != base_name:
            base = sides[(base_mode, base_name)]
            if mode == "SSH":
                base = sides[("TLS", name)]
                base_name = "the same run direct with TLS"
            bw = [w for w, *_ in base]
            bc = [c for _, c, *_ in base]
            line += (f"; against {base_name}: wall {min(walls) / min(bw):.2f}x best, "
                     f"{median(walls) / median(bw):.2f}x median; CPU {min(cpus) / min(bc):.2f}x best, "
                     f"{median(cpus) / median(bc):.2f}x median")
        print(line, flush=True)


# ---- upsert against append

def table_session(path, database, table, load_type, key=""):
    with open(path, "w") as f:
        f.write("\n[Load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                f"SourceSchema={database}\nSourceTable={table}\nDestSchema=\nDestTable={table}\n"
                f"LoadType={load_type}\nUpdateKey={key}\nErrorsToAllow=0\n")


def bench_upsert(cli, args):
    db, table = ensure_orders(args.rows)
    folder = os.path.join(cli.work, "dbf")
    # The table both runs write into, made once by a Replace run and put back before each run.
    replace = os.path.join(cli.work, "upsert-base.ula")
    tables_session(replace, db, [table])
    cli.run(replace, db)
    base = os.path.join(cli.work, "upsert-base")
    shutil.rmtree(base, ignore_errors=True)
    shutil.copytree(folder, base)
    sessions = {}
    for name, load_type, key in (("Append", "Append", ""), ("Upsert", "Upsert", "id")):
        sessions[name] = os.path.join(cli.work, f"{name}.uld")
        table_session(sessions[name], db, table, load_type, key)
    sides = {name: [] for name in sessions}
    for _ in range(args.rounds):
        for name, session in sessions.items():
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(base, folder)
            sides[name].append(cli.run(session, db, keep=True))
    print(f"== upsert: {args.rows} rows keyed by id into a Visual FoxPro table holding the same {args.rows} rows, "
          f"{args.rounds} rounds round-robin")
    for name, runs in sides.items():
        walls = [w for w, *_ in runs]
        print(f"  {summary(name, walls)}; CPU {min(c for _, c, *_ in runs):.2f} s; "
              f"peak RSS {max(r for _, _, r, _ in runs):.0f} MB")
    ratio = min(w for w, *_ in sides["Upsert"]) / min(w for w, *_ in sides["Append"])
    print(f"  Upsert takes {ratio:.2f}x Append's wall time (target: at most 1.6x): {'ok' if ratio <= 1.6 else 'OVER'}")


# ---- peak memory from 100k to 10M rows

RSS_FORMATS = (("Visual FoxPro + FPT + CDX", "dfVisualFoxPro"), ("FoxPro 2 + FPT + CDX", "dfFoxPro2"),
               ("dBase IV + DBT + MDX", "dfDBaseIV"), ("Clipper + DBT + NTX", "dfClipper"),
               ("dBase III + DBT", "dfDBaseIII"))


def bench_rss(cli, args):
    print(f"== peak RSS of one orders run per size (the primary key kept as an index where the format has one); "
          f"load average {loadavg()}")
    for rows in args.rss_rows:
        db, table = ensure_orders(rows)
        session = os.path.join(cli.work, f"rss{rows}.ula")
        tables_session(session, db, [table])
        for name, fmt in RSS_FORMATS:
            wall, cpu, rss, _ = cli.run(session, db, fmt)
            print(f"  {rows:9d} rows into {name}: peak RSS {rss:.0f} MB, wall {wall:.2f} s, CPU {cpu:.2f} s"
                  f"{'' if rss <= 40 else ' (over 40 MB)'}", flush=True)
    print("== peak RSS of a keyed Upsert of a tenth of the rows (half of them new) into a table of each size "
          f"with its primary key kept as an index; load average {loadavg()}")
    for rows in args.rss_rows:
        db, table, _, source = ensure_keyed(rows, max(2, rows // 10))
        for name, fmt in RSS_FORMATS:
            if fmt == "dfDBaseIII":
                continue  # no index kept
            base = os.path.join(cli.work, f"rss_upsert_{fmt}_{rows}")
            if not os.path.isdir(base):
                os.makedirs(base)
                session = os.path.join(cli.work, f"rss_base_{rows}.ula")
                tables_session(session, db, [table])
                run_measured([cli.exe, f"session={session}", f"logfile={os.path.join(cli.work, 'base.log')}"]
                             + logon_keys(db, base, fmt))
            folder = os.path.join(cli.work, "dbf")
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(base, folder)
            session = os.path.join(cli.work, "rss_upsert.uld")
            with open(session, "w") as f:
                f.write(f"\n[Load]\nConvertType=TableToTable\nSourceSchema={db}\nSourceTable={source}\n"
                        f"DestTable={table}\nLoadType=Upsert\nUpdateKey=id\nErrorsToAllow=0\n")
            wall, cpu, rss, _ = cli.run(session, db, fmt, keep=True)
            print(f"  {rows // 10:8d} rows into {rows:9d} in {name}: peak RSS {rss:.0f} MB, wall {wall:.2f} s, "
                  f"CPU {cpu:.2f} s{'' if rss <= 40 else ' (over 40 MB)'}", flush=True)
    shutil.rmtree(os.path.join(cli.work, "dbf"), ignore_errors=True)
    print(f"  load average at the end {loadavg()}")


# ---- verify

def bench_verify(cli, args):
    db, table = ensure_orders(args.rows)
    session = os.path.join(cli.work, "verify.ula")
    tables_session(session, db, [table])
    sides = {"verify=false": [], "verify=true": [], "verify=full": []}
    for _ in range(args.rounds):
        for name, runs in sides.items():
            runs.append(cli.run(session, db, "dfVisualFoxPro", extra=[name])[0])
    print(f"== verify: {args.rows} rows into Visual FoxPro + FPT, {args.rounds} rounds round-robin")
    for name, walls in sides.items():
        print(f"  {summary(name, walls)}")
    off, on, full = min(sides["verify=false"]), min(sides["verify=true"]), min(sides["verify=full"])
    cost = (on - off) / off * 100
    print(f"  verification costs {cost:.1f} % of the run (target: at most 15 %): {'ok' if cost <= 15 else 'OVER'}")
    print(f"  full verification costs {(full - off) / off * 100:.1f} % of the run")


# ---- N to N

def ensure_tables(count):
    db = f"fqbench_nn_{count}"
    sql(f"create database if not exists {db} character set utf8mb4")
    have = int(sql(f"select count(*) from information_schema.TABLES where TABLE_SCHEMA='{db}'").strip())
    names = [f"t{i:04d}" for i in range(1, count + 1)]
    if have != count:
        print(f"creating {db} with {count} tables ...", flush=True)
        script = "".join(
            f"drop table if exists {n}; create table {n} (id int primary key, name varchar(20), "
            f"amount decimal(10,2), price double, day date); insert into {n} select seq, concat('n', seq), seq / 10, "
            "seq * 1.5, date_add('2020-01-01', interval seq day) from seq_1_to_10;\n" for n in names)
        sql(script, db)
    return db, names


def bench_nn(cli, args):
    print("== N to N: tables of 10 rows into Visual FoxPro")
    per_table = {}
    for count in args.tables:
        db, names = ensure_tables(count)
        session = os.path.join(cli.work, f"nn{count}.ula")
        tables_session(session, db, names)
        rounds = max(1, args.rounds if count <= 100 else 1)
        runs = [cli.run(session, db) for _ in range(rounds)]
        wall = min(w for w, *_ in runs)
        cpu = min(c for _, c, *_ in runs)
        per_table[count] = cpu / count
        print(f"  {count:5d} tables: wall {wall:.2f} s, CPU {cpu:.2f} s, CPU per table {cpu / count * 1000:.1f} ms, "
              f"wall per table {wall / count * 1000:.1f} ms")
    if len(per_table) > 1:
        first, last = min(per_table), max(per_table)
        print(f"  CPU per table at {last} tables: {per_table[last] / per_table[first]:.2f}x that at {first}")


# ---- a view run once

def bench_view(cli, args):
    db = "fqbench_view"
    rows = 200000
    sql(f"create database if not exists {db} character set utf8mb4")
    if sql(f"select count(*) from information_schema.TABLES where TABLE_SCHEMA='{db}' and TABLE_NAME='base'").strip() != "1":
        sql(f"create table base (id int primary key, grp int, amount double); "
            f"insert into base select seq, seq mod 50000, seq * 1.25 from seq_1_to_{rows}; "
            "create view totals as select grp, count(*) n, sum(amount) total from base group by grp", db)
    session = os.path.join(cli.work, "view.ula")
    tables_session(session, db, ["totals"])

    def reads():
        return sum(int(sql(f"show global status like '{name}'").split()[1])
                   for name in ("Handler_read_next", "Handler_read_rnd_next", "Handler_read_key", "Handler_read_rnd"))

    before = reads()
    sql("select * from totals", db)
    once = reads() - before
    before = reads()
    wall, cpu, rss, _ = cli.run(session, db)
    run = reads() - before
    print(f"== a view (GROUP BY over {rows} rows) into Visual FoxPro: wall {wall:.2f} s; the server read {run} rows, "
          f"{run / once:.2f} times what one evaluation of the view reads ({once})")


# ---- stop

def ensure_stop_source():
    db = "fqbench_stop"
    rows = 5000000
    sql(f"create database if not exists {db} character set utf8mb4")
    if sql(f"select count(*) from information_schema.TABLES where TABLE_SCHEMA='{db}' and TABLE_NAME='big'").strip() != "1":
        print(f"creating {db}.big with {rows} rows ...", flush=True)
        sql(f"create table big (id int primary key, name varchar(30)); "
            f"insert into big select seq, concat('name ', seq) from seq_1_to_{rows}", db)
    return db


def ssh_trusting_env(work):
    """The environment of a run whose home knows the test sshd's key (FQ_SSH_HOST_KEY), as a user
    who accepted it once would: a run without the window refuses a key it does not know."""
    env = dict(os.environ)
    key_file = ENV.get("FQ_SSH_HOST_KEY")
    if not key_file:
        return env
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".ssh"), exist_ok=True)
    with open(key_file) as f:
        kind, key = f.read().split()[:2]
    host, port = ENV["FQ_SSH_HOST"], ENV.get("FQ_SSH_PORT", "22")
    with open(os.path.join(home, ".ssh", "known_hosts"), "w") as f:
        f.write(f"{host if port == '22' else f'[{host}]:{port}'} {kind} {key}\n")
    env["HOME"] = home
    return env


def bench_stop(cli, args):
    db = ensure_stop_source()
    folder = os.path.join(cli.work, "dbf")
    ways = [("direct", False)] + ([("through SSH", True)] if ENV.get("FQ_SSH_HOST") else [])
    for name, ssh in ways:
        result = {}

        def written():
            # A Replace writes beside the table (big__fqnew.dbf) and puts the copy in its place at
            # the end: whichever table file grows past its header holds the first rows.
            try:
                return any(name.lower().endswith(".dbf") and os.path.getsize(os.path.join(folder, name)) > 4096
                           for name in os.listdir(folder))
            except OSError:
                return False

        def stop_when_rows_arrive(proc):
            deadline = time.time() + 120
            while time.time() < deadline and proc.poll() is None and not written():
                time.sleep(0.01)
            result["signal"] = time.perf_counter()
            proc.send_signal(signal.SIGINT)

        session = os.path.join(cli.work, "stop.ula")
        tables_session(session, db, ["big"], ssh)
        times = []
        for _ in range(args.rounds):
            cli.run(session, db, ssh=ssh, on_start=stop_when_rows_arrive, env=ssh_trusting_env(cli.work) if ssh else None)
            times.append(time.perf_counter() - result["signal"])
        print(f"== stop after the first rows of 5M, {name}: {summary('signal to exit', times)}")


# ---- index

def ensure_copy_without_key(db, table):
    nokey = f"{table}_nokey"
    if sql(f"select count(*) from information_schema.TABLES where TABLE_SCHEMA='{db}' "
           f"and TABLE_NAME='{nokey}'").strip() != "1":
        print(f"creating {db}.{nokey} ...", flush=True)
        sql(f"create table {nokey} as select * from {table}", db)  # no primary key
    return nokey


def ensure_keyed(rows, upsert):
    """A narrow table of rows with an int primary key, a copy without key, and the Upsert source:
    upsert rows, the first half keys of the table, the second half new keys."""
    db = "fqbench_index"
    sql(f"create database if not exists {db} character set utf8mb4")
    table, source = f"keyed_{rows}", f"upsert_{rows}_{upsert}"
    exists = sql(f"select group_concat(TABLE_NAME) from information_schema.TABLES where TABLE_SCHEMA='{db}'")
    if table not in exists.split(","):
        print(f"creating {db}.{table} with {rows} rows ...", flush=True)
        sql(f"create table {table} (id int primary key, qty int, name varchar(20)) default charset utf8mb4;"
            f"insert into {table} select seq, seq mod 500, concat('name ', seq) from seq_1_to_{rows}", db)
    if source not in exists.split(","):
        first, last = rows - upsert // 2 + 1, rows + upsert - upsert // 2
        sql(f"create table {source} (id int primary key, qty int, name varchar(20)) default charset utf8mb4;"
            f"insert into {source} select seq, seq mod 7, concat('upserted ', seq) from seq_{first}_to_{last}", db)
    return db, table, ensure_copy_without_key(db, table), source


def bench_index(cli, args):
    db, table = ensure_orders(args.rows)
    nokey = ensure_copy_without_key(db, table)
    sessions = {}
    for name, source in (("with ID tag", table), ("without key", nokey)):
        sessions[name] = os.path.join(cli.work, f"append_{source}.ula")
        tables_session(sessions[name], db, [source])
    runs = {name: [] for name in sessions}
    for _ in range(args.rounds):
        for name, session in sessions.items():
            runs[name].append(cli.run(session, db, "dfVisualFoxPro"))
    best = {name: min(w for w, *_ in r) for name, r in runs.items()}
    print(f"== index: append of {args.rows} rows into Visual FoxPro, {args.rounds} rounds round-robin")
    for name, r in runs.items():
        print(f"  {summary(name, [w for w, *_ in r])}; peak RSS {max(x[2] for x in r):.0f} MB")
    print(f"  with the tag: {best['with ID tag'] / best['without key']:.2f}x the time without (target <= 1.3x)")

    db, keyed, keyed_nokey, source = ensure_keyed(args.target, args.upsert)
    print(f"== index: Upsert of {args.upsert} rows (half new) into a table of {args.target} rows")
    for name, target in (("through the ID tag", keyed), ("without a tag (whole-column hash)", keyed_nokey)):
        base = os.path.join(cli.work, f"base_{target}")
        if not os.path.isdir(base):
            os.makedirs(base)
            session = os.path.join(cli.work, f"base_{target}.ula")
            tables_session(session, db, [target])
            wall, _, rss, _ = run_measured([cli.exe, f"session={session}", f"logfile={os.path.join(cli.work, 'base.log')}"]
                                           + logon_keys(db, base, "dfVisualFoxPro"))
            print(f"  (the table of {args.target} rows written in {wall:.1f} s, peak RSS {rss:.0f} MB)")
        folder = os.path.join(cli.work, "upsert")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(base, folder)
        session = os.path.join(cli.work, "upsert.uld")
        with open(session, "w") as f:
            f.write(f"\n[Load]\nConvertType=TableToTable\nSourceSchema={db}\nSourceTable={source}\n"
                    f"DestTable={target}\nLoadType=Upsert\nUpdateKey=id\nErrorsToAllow=0\n")
        log = os.path.join(cli.work, "up.log")
        wall, cpu, rss, status = run_measured([cli.exe, f"session={session}", f"logfile={log}"]
                                              + logon_keys(db, folder, "dfVisualFoxPro"), on_start=lambda p: None)
        print(f"  {name}: {wall:.1f} s, CPU {cpu:.1f} s, peak RSS {rss:.0f} MB"
              + ("" if status == 0 else f"; FAILED ({status}):\n" + open(log, errors="replace").read()[-2000:]))
        shutil.rmtree(folder, ignore_errors=True)


# ---- instructions

def bench_instructions(cli, args):
    if not shutil.which("valgrind"):
        sys.exit("instructions: valgrind is not installed")
    db, table = ensure_orders(args.rows)
    session = os.path.join(cli.work, "orders.ula")
    tables_session(session, db, [table])
    exes = [("built", cli.exe)] + ([("baseline", args.baseline)] if args.baseline else [])
    print(f"== instructions: {args.rows} rows of the orders table, plain TCP (cachegrind, whole run)")
    for label, fmt in (("Visual FoxPro + FPT + CDX", "dfVisualFoxPro"), ("dBase III + DBT", "dfDBaseIII")):
        counts = {}
        for name, exe in exes:
            out = os.path.join(cli.work, "cachegrind.out")
            tool = ["valgrind", "--tool=cachegrind", "--cache-sim=no", f"--cachegrind-out-file={out}"]
            folder = os.path.join(cli.work, "dbf")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            command = tool + [exe, f"session={session}", f"logfile={os.path.join(cli.work, 'run.log')}"] \
                + logon_keys(db, folder, fmt) + ["mysql_tls=off"]
            result = subprocess.run(command, capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit(f"{exe} failed under valgrind ({result.returncode}): {result.stderr[-2000:]}")
            with open(out) as f:
                summary_line = next(line for line in f if line.startswith("summary:"))
            counts[name] = int(summary_line.split()[1])
        line = f"  {label}: " + ", ".join(f"{name} {count / 1e6:,.1f} M" for name, count in counts.items())
        if "baseline" in counts:
            line += f"; built against baseline {100.0 * (counts['built'] / counts['baseline'] - 1):+.2f} %"
        print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", nargs="*", default=["orders", "nn", "view", "verify", "index", "stop"])
    parser.add_argument("--exe", default=os.path.join(ROOT, "build", "src", "app", "ferroquill"))
    parser.add_argument("--baseline", help="instructions: another build of the program to count beside --exe")
    parser.add_argument("--rows", type=int, default=1000000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tables", default="10,100,2000")
    parser.add_argument("--target", type=int, default=10000000)
    parser.add_argument("--upsert", type=int, default=1000000)
    parser.add_argument("--rss-rows", default="100000,1000000,10000000")
    parser.add_argument("--work", help="a folder kept between runs (the 10M-row tables the index mode writes "
                        "first are reused); a temporary one by default")
    args = parser.parse_args()
    args.tables = [int(t) for t in args.tables.split(",")]
    args.rss_rows = [int(r) for r in args.rss_rows.split(",")]
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    with tempfile.TemporaryDirectory(prefix="fq-cli-bench-") as temporary:
        work = args.work or temporary
        os.makedirs(work, exist_ok=True)
        cli = Cli(args.exe, work)
        for what in args.what:
            {"orders": bench_orders, "ssh": lambda c, a: bench_orders(c, a, ssh=True), "nn": bench_nn, "view": bench_view, "verify": bench_verify,
             "index": bench_index, "stop": bench_stop, "upsert": bench_upsert, "instructions": bench_instructions, "rss": bench_rss}[what](cli, args)


if __name__ == "__main__":
    main()
