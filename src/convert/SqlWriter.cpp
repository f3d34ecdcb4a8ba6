// The SQL-file writer: one statement with literal values per row.
#include "convert/SqlWriter.h"

#include "core/TableStruct.h"
#include "platform/Exception.h"

TSqlWriter::TSqlWriter()
    : FSqlCreator(std::make_unique<TSqlCreator>())
    , FValues(std::make_unique<TFieldValueBinder>())
{
}

TSqlWriter::~TSqlWriter() = default;

// The structure must not be null, as its selected fields become Columns, whose positions are the
// field indexes of the literals.
void TSqlWriter::SetTableStruct(TTableStruct* tableStruct)
{
    FTableStruct = tableStruct;
    FSqlCreator->SetTableStruct(tableStruct);
    FValues->SetTableStruct(tableStruct);
    Columns = tableStruct->SelectedFields;
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct* tableStruct)
{
    TFileWriter::InitBySourceTableStruct(tableStruct);
    // The source's field types decide which names count as numbers when the destination has no
    // types.
    FSqlCreator->SetNumericNames(tableStruct->FieldTypes);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& rows)
{
    FSqlCreator->ReadSample(rows);
}

void TSqlWriter::SetReplaceUnmappable(bool replace)
{
    FValues->SetReplaceUnmappable(replace);
}

void TSqlWriter::SetRoundTime(bool round)
{
    FValues->SetRoundTime(round);
}

void TSqlWriter::SetNullAsZero(bool zero)
{
    FValues->SetNullAsZero(zero);
}

void TSqlWriter::SetNegativeInParentheses(bool negative)
{
    FValues->SetNegativeInParentheses(negative);
}

void TSqlWriter::SetRoundNumbers(bool round)
{
    FValues->SetRoundNumbers(round);
}

int TSqlWriter::SubstitutedValues() const
{
    return FValues->SubstitutedValues();
}

QStringList TSqlWriter::SubstitutedPlaces() const
{
    return FValues->SubstitutedPlaces();
}

int TSqlWriter::RoundedValues() const
{
    return FValues->RoundedValues();
}

QStringList TSqlWriter::RoundedPlaces() const
{
    return FValues->RoundedPlaces();
}

// The statement is built, and may throw, before OpenFile, so a refused load type leaves no file.
// The template and the binder are prepared afterwards and the row counter is reset.
void TSqlWriter::BeforeWork()
{
    if (!FTableStruct)
        throw TException(QStringLiteral("The SQL script has no destination table to write for."));
    const QString loadType = FSqlCreator->LoadTypeLower();
    QString statement;
    try {
        statement = FSqlCreator->BuildWriteSql();
    } catch (const TException& error) {
        // Refused before the file is touched: no key, or a kind without an upsert statement.
        throw TException(QStringLiteral("Load type %1 cannot be written to the SQL file %2\r\n")
                             .arg(FTableStruct->LoadType, FFileName)
            + error.Message());
    }
    OpenFile();
    // Replace writes one "delete from" ahead of the rows, which are then plain INSERTs.
    if (loadType == QLatin1String("replace"))
        WriteText(FSqlCreator->GetDeleteSql() + QStringLiteral(";\r\n"));
    FTemplate = FSqlCreator->MakeTemplate(statement + QStringLiteral(";\r\n"));
    FValues->Prepare(*FSqlCreator);
    FRow = 0;
    FRowOpen = false;
}

// Every literal starts null, so Write can tell an unset column from one set to an empty literal.
void TSqlWriter::BeginRecord()
{
    if (FRowOpen)
        ++FRow; // the row before failed and was not written; it keeps its number
    FRowOpen = true;
    FLiterals.assign(std::size_t(Columns.size()), QString());
}

void TSqlWriter::SetValue(int index, const QString& text)
{
    // During SetValue, FRow counts the finished rows, so the first row is 0 here while Write
    // reports it as row 1. at() throws for an index outside Columns.
    FLiterals.at(std::size_t(index)) = FValues->Literal(index, text, FRow);
}

// The row is closed and counted before the check, so a row with an unset column still takes a
// number and the next BeginRecord does not add another.
void TSqlWriter::Write()
{
    FRowOpen = false;
    ++FRow;
    for (qsizetype i = 0; i < Columns.size(); ++i) {
        if (FLiterals[std::size_t(i)].isNull())
            throw TException(QStringLiteral("Row %1 has no value for column %2").arg(FRow).arg(Columns[i]));
    }
    WriteText(FTemplate.Render(FLiterals));
}
