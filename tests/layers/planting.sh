# Sourced by the checks' fault tests, with the test's arguments <project> <scratch folder> and
# CHECK_NAME set to the script under scripts/ that is tested: a fresh copy of the sources to plant
# faults into, and the expectation that the check fails and says a given text. Sourcing it also
# makes sure the unchanged copy passes.
ROOT=$1
WORK=$2
CHECK="python3 $ROOT/scripts/$CHECK_NAME"

fresh_copy() {
  rm -rf "$WORK"
  mkdir -p "$WORK"
  cp -r "$ROOT/src" "$WORK/src"
  cp "$ROOT/README.md" "$WORK/README.md"
}

expect_fault() { # <what> <expected text>
  if $CHECK "$WORK" >"$WORK/out" 2>&1; then
    echo "$CHECK_NAME passed despite $1"; cat "$WORK/out"; exit 1
  fi
  grep -qF "$2" "$WORK/out" || { echo "$CHECK_NAME did not say: $2"; cat "$WORK/out"; exit 1; }
}

plant() { # <file> <line of code>; sets $line to the planted line's number
  line=$(($(wc -l <"$WORK/$1") + 1))
  printf '%s\n' "$2" >>"$WORK/$1"
}

fresh_copy
$CHECK "$WORK" >/dev/null || { echo "$CHECK_NAME fails the unchanged copy"; exit 1; }
