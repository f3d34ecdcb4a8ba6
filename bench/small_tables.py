#!/usr/bin/python3
"""Many small tables: N tables of 10 rows each, Tables To Tables (Replace) into Visual FoxPro,
timed against the MariaDB client reading the same N tables in one call
(mariadb -e "SELECT * FROM t0001; SELECT * FROM t0002; ..."), like for like: the client with
--ssl against the program's default logon (TLS where the server offers it), and the client with
--skip-ssl against the program with mysql_tls=off. Rounds are interleaved (client, program,
client, program, ...); best and median wall of each side, process CPU and peak RSS, CPU per
table, the ratio to the client, and the machine's load (/proc/loadavg) before and after. A run of
one table in each round gives the run's start (process, logon, with TLS the system's certificate
store), and each program line the CPU a table adds beyond it.

--compare runs a second build (an earlier one) the same way in the same rounds.

Two runs of the program per round: into an empty folder (every table created) and over the tables
of the previous round (every table replaced: the shape of a nightly job).

Usage: bench/small_tables.py [--tables 10,100,500,1000,5000] [--rounds 5] [--exe build/src/app/ferroquill]
       [--tls both|on|off] [--compare OTHER_EXE]
Server from FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD (as scripts/test exports
them). Source tables are made once in databases named fqbench_nn_<N> (shared with cli_bench.py's
nn mode) and kept for later runs.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_bench  # noqa: E402  (the server logon, the source tables and the timed runs)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def client_read(db, names, tls):
    statements = "".join(f"SELECT * FROM {n};" for n in names)
    args = cli_bench.client_args(db) + ["--batch", "--ssl" if tls else "--skip-ssl", "-e", statements]
    return cli_bench.run_measured(args, env=cli_bench.client_env())


def program_run(exe, work, session, db, tls, fresh, extra):
    folder = os.path.join(work, "dbf")
    if fresh:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    args = [exe, f"session={session}", f"logfile={os.path.join(work, 'run.log')}"]
    args += cli_bench.logon_keys(db, folder, "dfVisualFoxPro") + list(extra)
    if not tls:
        args.append("mysql_tls=off")
    return cli_bench.run_measured(args)


def describe(name, runs, count, base=None, start=None):
    walls = sorted(w for w, *_ in runs)
    cpu = min(c for _, c, *_ in runs)
    rss = max(r for _, _, r, _ in runs)
    text = (f"    {name:34s} best {walls[0]:7.3f} s  median {statistics.median(walls):7.3f} s  "
            f"CPU {cpu:6.2f} s ({cpu / count * 1000:5.2f} ms a table)  wall {walls[0] / count * 1000:6.2f} ms a table  "
            f"peak RSS {rss:4.0f} MB")
    if base is not None:
        text += f"  {walls[0] / base:6.1f}x the client"
    if start is not None and count > 1:
        # What each table adds to a run: the run's start (process, logon, with TLS the system's
        # certificate store) is that of a run of one table, and weighs alone at 10 tables.
        text += f"  ({max(0.0, cpu - start) / (count - 1) * 1000:5.2f} ms a table beyond the start)"
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", default=os.path.join(cli_bench.ROOT, "build", "src", "app", "ferroquill"))
    parser.add_argument("--tables", default="10,100,500,1000,5000")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tls", choices=("both", "on", "off"), default="both")
    parser.add_argument("--compare", help="another ferroquill executable timed in the same rounds")
    args = parser.parse_args()
    extra = []
    modes = {"both": (True, False), "on": (True,), "off": (False,)}[args.tls]
    with tempfile.TemporaryDirectory(prefix="fq-small-tables-") as work:
        for count in (int(t) for t in args.tables.split(",")):
            db, names = cli_bench.ensure_tables(count)
            session = os.path.join(work, f"nn{count}.ula")
            cli_bench.tables_session(session, db, names)
            one_table = os.path.join(work, f"nn{count}-one.ula")
            cli_bench.tables_session(one_table, db, names[:1])
            for tls in modes:
                before = load()
                programs = {"program": args.exe}
                if args.compare:
                    programs["compared"] = args.compare
                sides = {"client": []}
                for name in programs:
                    sides[f"{name}, new tables"] = []
                    sides[f"{name}, tables replaced"] = []
                starts = {name: [] for name in programs}
                for _ in range(args.rounds):
                    sides["client"].append(client_read(db, names, tls))
                    for name, exe in programs.items():
                        sides[f"{name}, new tables"].append(program_run(exe, work, session, db, tls, True, extra))
                        sides[f"{name}, tables replaced"].append(program_run(exe, work, session, db, tls, False, extra))
                        starts[name].append(program_run(exe, work, one_table, db, tls, True, extra))
                client = "mariadb --ssl" if tls else "mariadb --skip-ssl"
                program = "" if tls else " mysql_tls=off"
                print(f"== {count} tables of 10 rows, {args.rounds} rounds interleaved, {client} against the "
                      f"program{program}; load before {before}, after {load()}",
                      flush=True)
                base = min(w for w, *_ in sides["client"])
                for name, runs in sides.items():
                    program_name = name.split(",")[0]
                    start = min(c for _, c, *_ in starts[program_name]) if program_name in starts else None
                    print(describe(client if name == "client" else name, runs, count,
                                   None if name == "client" else base, start), flush=True)
                for name, runs in starts.items():
                    print(f"    {name + ', run of one table':34s} CPU {min(c for _, c, *_ in runs):6.3f} s (the start)",
                          flush=True)


if __name__ == "__main__":
    main()
