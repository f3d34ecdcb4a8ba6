#!/bin/sh
# Plants messages that name code into a copy of the source folders and expects
# scripts/check-messages to name file and line of each: a "Class.Method" text in an exception (also
# of a class not declared, and ".Method" added to a class name held in a variable), a
# class name in a log error line, a message built from a named constant, a class name asked of
# the object, and a message beside a comment with an apostrophe. A debug trace naming code passes.
set -eu
CHECK_NAME=check-messages
. "$(dirname "$0")/planting.sh"

plant src/convert/SqlWriter.cpp 'void Planted() { throw TException(QStringLiteral("TSqlWriter.BeforeWork: no table")); }'
expect_fault "a Class.Method exception" "src/convert/SqlWriter.cpp:$line: a user-visible message names the code"

fresh_copy
plant src/convert/DBFWriter.cpp 'void Planted() { TLog::GlobalLogger().Error(QStringLiteral("TDBFWriter: ") + QString()); }'
expect_fault "a class in a log error line" "src/convert/DBFWriter.cpp:$line: a user-visible message names the code"

fresh_copy
plant src/options/DestOptions.cpp 'const QString kPlanted = QStringLiteral("TTableDestOptions.LoadFromFile failed");'
plant src/options/DestOptions.cpp 'void Planted() { throw TException::Wrap(kPlanted, QString()); }'
expect_fault "a message from a constant" "src/options/DestOptions.cpp:$line: a user-visible message names the code through kPlanted"

fresh_copy
plant src/db/DBHelper.cpp 'void Planted(const TDBHelper& h) { TLog::GlobalLogger().Warning(h.ClassName() + QStringLiteral(" is odd")); }'
expect_fault "a class name asked of the object" "src/db/DBHelper.cpp:$line: a user-visible message names a class"

# An apostrophe in a comment inside the call does not hide the message.
fresh_copy
plant src/convert/SqlWriter.cpp "void Planted() { throw TException(QString() // the user's table
    + QStringLiteral(\"TSqlWriter.Open: x\")); }"
expect_fault "a message beside a comment with an apostrophe" "src/convert/SqlWriter.cpp:$line: a user-visible message names the code"

# A method added to a class name that a variable holds.
fresh_copy
plant src/convert/DBWriteExecutor.cpp 'void Planted(const char* s) { throw TException(QLatin1String(s) + QStringLiteral(".SetValue c_text")); }'
expect_fault "a method added to a class name held in a variable" "src/convert/DBWriteExecutor.cpp:$line: a user-visible message names the code"

fresh_copy
plant src/convert/DBWriteExecutor.cpp 'void Planted() { TLog::GlobalLogger().Error(QStringLiteral("TGoneExecutor.Write failed")); }'
expect_fault "a Class.Method of a class no longer declared" "src/convert/DBWriteExecutor.cpp:$line: a user-visible message names the code"

fresh_copy
plant src/db/DBHelper.cpp 'void Planted() { TLog::GlobalLogger().Debug(QStringLiteral("TDBHelper.Planted: traced")); }'
$CHECK "$WORK" >/dev/null || { echo "check-messages failed a debug trace"; exit 1; }
echo "check-messages names every planted message"
