#!/bin/sh
# Plants faults into a copy of the source folders and expects scripts/check-layers to name each
# one: an upward include (file and line), an include of a lower folder that the folder's own rule
# does not name, a folder linking a library it never includes, a new folder without a rule, and a
# README whose layer table is not the one the rules print.
set -eu
CHECK_NAME=check-layers
. "$(dirname "$0")/planting.sh"

# An upward include: the lowest folder reaching the highest.
plant src/platform/Settings.cpp '#include "app/App.h"'
expect_fault "an upward include" "src/platform/Settings.cpp:$line: platform may not include app"

# A lower folder that a single ordered list of folders would allow but the window kit's rule does
# not: the widgets reaching into the conversion engine.
fresh_copy
plant src/widgets/BusyDialog.cpp '#include "convert/ConvertItem.h"'
expect_fault "an include the folder's rule forbids" "src/widgets/BusyDialog.cpp:$line: widgets may not include convert"

# A library linked without a reason.
fresh_copy
sed -i 's/fq_add_module(log DEPS fq_platform/fq_add_module(log DEPS fq_dbaccess fq_platform/' "$WORK/src/log/CMakeLists.txt"
expect_fault "a needless link" "fq_log links fq_dbaccess but includes nothing of it"

# A folder the order does not know.
fresh_copy
mkdir "$WORK/src/stray"
expect_fault "an unknown folder" "src/stray: a folder with no rule in scripts/check-layers"

# The README's table left behind by a changed rule.
fresh_copy
sed -i 's/^| `src\/log\/` | loggers and appenders | platform |$/| `src\/log\/` | loggers and appenders | platform, dbaccess |/' "$WORK/README.md"
expect_fault "a stale README table" "README.md: the layer table differs from the rules"
echo "check-layers names every planted fault"
