#!/bin/sh
# Plants faults into a copy of the source folders and expects scripts/check-layers to name each
# one: an upward include (file and line), a folder linking a library it never includes, and a new
# folder missing from the order.
set -eu
ROOT=$1
WORK=$2
CHECK="python3 $ROOT/scripts/check-layers"

fresh_copy() {
  rm -rf "$WORK"
  mkdir -p "$WORK"
  cp -r "$ROOT/src" "$WORK/src"
}

expect_fault() { # <what> <expected text>
  if $CHECK "$WORK" >"$WORK/out" 2>&1; then
    echo "check-layers passed despite $1"; cat "$WORK/out"; exit 1
  fi
  grep -qF "$2" "$WORK/out" || { echo "check-layers did not say: $2"; cat "$WORK/out"; exit 1; }
}

fresh_copy
$CHECK "$WORK" >/dev/null || { echo "the unchanged copy fails"; exit 1; }

# An upward include: the lowest folder reaching the highest.
line=$(($(wc -l <"$WORK/src/platform/Settings.cpp") + 1))
echo '#include "app/App.h"' >>"$WORK/src/platform/Settings.cpp"
expect_fault "an upward include" "src/platform/Settings.cpp:$line: platform may not include app"

# A library linked without a reason.
fresh_copy
sed -i 's/fq_add_module(log DEPS fq_platform/fq_add_module(log DEPS fq_dbaccess fq_platform/' "$WORK/src/log/CMakeLists.txt"
expect_fault "a needless link" "fq_log links fq_dbaccess but includes nothing of it"

# A folder the order does not know.
fresh_copy
mkdir "$WORK/src/stray"
expect_fault "an unknown folder" "src/stray: a folder with no place in the layer order"
echo "check-layers names every planted fault"
