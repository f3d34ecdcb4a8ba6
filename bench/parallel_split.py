#!/usr/bin/python3
"""Would running the items of a many-tables session side by side help? The source tables are split
into N parts and N program processes run at once (each its own part, each its own connection, the
same target folder), against one process converting them all; whole-database wall (the first start
to the last end) and the CPU of all processes, for each N. This is the best case of a `parallel=N`
key: separate processes share no lock, no logger and no stop state. With --mode key the same
session runs in one program process with the `parallel=N` key instead (it starts N processes of
its own that take the tables one at a time from a shared list); the CPU is that of all of them.

Two shapes: --big tables of --rows orders rows (the orders mix of cli_bench.py) and --small tables
of 10 rows (the tables of small_tables.py). Rounds are interleaved (N = 1, 2, 4, 1, 2, 4, ...);
best and median of each N, and the machine's load (/proc/loadavg) before and after.

Usage: bench/parallel_split.py [--big 200] [--rows 10000] [--small 2000] [--ways 1,2,4] [--rounds 5]
       [--format dfVisualFoxPro] [--mode split|key] [--exe build/src/app/ferroquill]
Server from FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD (as scripts/test exports
them); the source tables are made once (databases fqbench_par_<N>_<rows> and fqbench_nn_<N>) and kept.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_bench  # noqa: E402  (the server logon, the source tables and the session files)


def ensure_big(count, rows):
    src_db, src = cli_bench.ensure_orders(rows)
    db = f"fqbench_par_{count}_{rows}"
    cli_bench.sql(f"create database if not exists {db} character set utf8mb4")
    names = [f"o{i:04d}" for i in range(1, count + 1)]
    have = int(cli_bench.sql(f"select count(*) from information_schema.TABLES where TABLE_SCHEMA='{db}'").strip())
    if have != count:
        print(f"creating {db} with {count} tables of {rows} rows ...", flush=True)
        cli_bench.sql("".join(f"drop table if exists {n}; create table {n} like {src_db}.{src}; "
                              f"insert into {n} select * from {src_db}.{src};\n" for n in names), db)
    return db, names


def run_split(exe, work, db, names, ways, fmt):
    folder = os.path.join(work, "dbf")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    procs = []
    start = time.perf_counter()
    for part in range(ways):
        subset = names[part::ways]
        session = os.path.join(work, f"part{part}.ula")
        cli_bench.tables_session(session, db, subset)
        args = [exe, f"session={session}", f"logfile={os.path.join(work, f'part{part}.log')}"]
        args += cli_bench.logon_keys(db, folder, fmt)
        procs.append(subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    cpu = 0.0
    for proc in procs:
        _, status, usage = os.wait4(proc.pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{exe} failed: {proc.stderr.read().decode(errors='replace')}")
        proc.stderr.close()
    return time.perf_counter() - start, cpu


def run_key(exe, work, db, names, ways, fmt):
    folder = os.path.join(work, "dbf")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    session = os.path.join(work, "all.ula")
    cli_bench.tables_session(session, db, names)
    args = [exe, f"session={session}", f"logfile={os.path.join(work, 'all.log')}", f"parallel={ways}"]
    args += cli_bench.logon_keys(db, folder, fmt)
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)  # the usage counts the processes it started and waited for
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{exe} failed: {proc.stderr.read().decode(errors='replace')}")
    proc.stderr.close()
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", default=os.path.join(cli_bench.ROOT, "build", "src", "app", "ferroquill"))
    parser.add_argument("--big", type=int, default=200)
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--small", type=int, default=2000)
    parser.add_argument("--ways", default="1,2,4")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--format", default="dfVisualFoxPro")
    parser.add_argument("--mode", choices=("split", "key"), default="split")
    args = parser.parse_args()
    ways = [int(w) for w in args.ways.split(",")]
    shapes = []
    if args.big:
        shapes.append((f"{args.big} tables of {args.rows} orders rows", *ensure_big(args.big, args.rows)))
    if args.small:
        shapes.append((f"{args.small} tables of 10 rows", *cli_bench.ensure_tables(args.small)))
    with tempfile.TemporaryDirectory(prefix="fq-parallel-") as work:
        for title, db, names in shapes:
            before = cli_bench.loadavg()
            runs = {n: [] for n in ways}
            for _ in range(args.rounds):
                for n in ways:
                    runner = run_key if args.mode == "key" else run_split
                    runs[n].append(runner(args.exe, work, db, names, n, args.format))
            print(f"== {title} into {args.format}, mode {args.mode}, {args.rounds} rounds interleaved; "
                  f"load before {before}, after {cli_bench.loadavg()}", flush=True)
            base = min(w for w, _ in runs[ways[0]])
            for n, r in runs.items():
                walls = sorted(w for w, _ in r)
                print(f"    {n} process{'es' if n > 1 else '  '} at once: wall best {walls[0]:7.2f} s, "
                      f"median {statistics.median(walls):7.2f} s, CPU of all best {min(c for _, c in r):6.2f} s; "
                      f"best wall {walls[0] / base:5.2f}x that of {ways[0]}", flush=True)


if __name__ == "__main__":
    main()
