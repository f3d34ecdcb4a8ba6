# Sourced by scripts/test and scripts/demo: a throwaway MariaDB server on a free port of
# 127.0.0.1 with its data in a given folder, and the account the tests and the demo use.
#   fq_mysql_start <work folder>   starts it; sets MYSQL_PID, exports FQ_MYSQL_*
#   fq_mysql_stop                  stops it (safe to call when it never started)

MYSQL_PID=""

fq_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

fq_mysql_start() {
  local work=$1 run_as
  MYSQL_PORT=$(fq_free_port)
  run_as=$(id -un)
  mariadb-install-db --no-defaults --datadir="$work/mysql" --user="$run_as" \
    --auth-root-authentication-method=normal --skip-test-db >"$work/mysql-install.log" 2>&1 \
    || { cat "$work/mysql-install.log"; return 1; }
  mariadbd --no-defaults --datadir="$work/mysql" --user="$run_as" --bind-address=127.0.0.1 \
    --port="$MYSQL_PORT" --socket="$work/mysql.sock" --pid-file="$work/mysql.pid" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-log-bin --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --log-error="$work/mysql.err" &
  MYSQL_PID=$!
  for _ in $(seq 1 60); do
    mariadb-admin --no-defaults --socket="$work/mysql.sock" -uroot ping >/dev/null 2>&1 && break
    kill -0 "$MYSQL_PID" 2>/dev/null || { cat "$work/mysql.err"; return 1; }
    sleep 1
  done
  mariadb --no-defaults --socket="$work/mysql.sock" -uroot <<'SQL'
CREATE DATABASE fqtest CHARACTER SET utf8mb4;
CREATE USER 'fqtest'@'127.0.0.1' IDENTIFIED BY 'fq-Test-pw1';
CREATE USER 'fqtest'@'localhost' IDENTIFIED BY 'fq-Test-pw1';
GRANT ALL PRIVILEGES ON *.* TO 'fqtest'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'fqtest'@'localhost';
SQL
  export FQ_MYSQL_HOST=127.0.0.1 FQ_MYSQL_PORT=$MYSQL_PORT FQ_MYSQL_USER=fqtest
  export FQ_MYSQL_PASSWORD=fq-Test-pw1 FQ_MYSQL_DATABASE=fqtest
}

fq_mysql_stop() {
  [ -n "$MYSQL_PID" ] || return 0
  kill "$MYSQL_PID" 2>/dev/null || true
  for _ in $(seq 1 30); do kill -0 "$MYSQL_PID" 2>/dev/null || break; sleep 1; done
  kill -9 "$MYSQL_PID" 2>/dev/null || true
  MYSQL_PID=""
}
