# Sourced by scripts/test and scripts/demo: a throwaway MariaDB server on a free port of
# 127.0.0.1 with its data in a given folder, and the account the tests and the demo use. The
# server offers TLS with a certificate of a throwaway certificate authority made for it.
#   fq_mysql_start <work folder>   starts it; sets MYSQL_PID, exports FQ_MYSQL_*
#   fq_mysql_stop                  stops it (safe to call when it never started)

MYSQL_PID=""

fq_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A certificate authority, the server's certificate signed by it, a client certificate signed by
# it, and a second authority that signed nothing of this server. The server's certificate names
# "localhost" only, so a logon to 127.0.0.1 that checks the name is refused while one that only
# checks the authority gets through.
fq_mysql_make_certificates() {
  local tls=$1 ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  mkdir -p "$tls"
  (
    cd "$tls"
    openssl req -x509 "${ec[@]}" -days 3 -subj "/CN=Ferroquill test CA" -keyout ca-key.pem -out ca.pem
    openssl req -x509 "${ec[@]}" -days 3 -subj "/CN=Ferroquill other CA" -keyout other-ca-key.pem -out other-ca.pem
    openssl req "${ec[@]}" -subj "/CN=localhost" -keyout server-key.pem -out server.csr
    printf 'subjectAltName=DNS:localhost\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3 \
      -extfile server.ext -out server.pem
    openssl req "${ec[@]}" -subj "/CN=fqtls" -keyout client-key.pem -out client.csr
    openssl x509 -req -in client.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3 -out client.pem
  ) >"$tls/openssl.log" 2>&1 || { cat "$tls/openssl.log"; return 1; }
}

fq_mysql_start() {
  local work=$1 run_as
  fq_mysql_make_certificates "$work/tls" || return 1
  MYSQL_PORT=$(fq_free_port)
  run_as=$(id -un)
  mariadb-install-db --no-defaults --datadir="$work/mysql" --user="$run_as" \
    --auth-root-authentication-method=normal --skip-test-db >"$work/mysql-install.log" 2>&1 \
    || { cat "$work/mysql-install.log"; return 1; }
  mariadbd --no-defaults --datadir="$work/mysql" --user="$run_as" --bind-address=127.0.0.1 \
    --port="$MYSQL_PORT" --socket="$work/mysql.sock" --pid-file="$work/mysql.pid" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-log-bin --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --ssl-ca="$work/tls/ca.pem" --ssl-cert="$work/tls/server.pem" --ssl-key="$work/tls/server-key.pem" \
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
CREATE USER 'fqtls'@'127.0.0.1' IDENTIFIED BY 'fq-Tls-pw1' REQUIRE SUBJECT '/CN=fqtls';
GRANT SELECT ON fqtest.* TO 'fqtls'@'127.0.0.1';
SQL
  export FQ_MYSQL_HOST=127.0.0.1 FQ_MYSQL_PORT=$MYSQL_PORT FQ_MYSQL_USER=fqtest
  export FQ_MYSQL_PASSWORD=fq-Test-pw1 FQ_MYSQL_DATABASE=fqtest
  # The authority of the server's certificate, one that signed nothing of it, and a client
  # certificate the account fqtls (password fq-Tls-pw1) must log on with.
  export FQ_MYSQL_TLS_CA=$work/tls/ca.pem FQ_MYSQL_TLS_OTHER_CA=$work/tls/other-ca.pem
  export FQ_MYSQL_TLS_CLIENT_CERT=$work/tls/client.pem FQ_MYSQL_TLS_CLIENT_KEY=$work/tls/client-key.pem
}

fq_mysql_stop() {
  [ -n "$MYSQL_PID" ] || return 0
  kill "$MYSQL_PID" 2>/dev/null || true
  for _ in $(seq 1 30); do kill -0 "$MYSQL_PID" 2>/dev/null || break; sleep 1; done
  kill -9 "$MYSQL_PID" 2>/dev/null || true
  MYSQL_PID=""
}
