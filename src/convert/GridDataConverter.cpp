// Moving the rows of one item from its reader to its writer.
#include "convert/GridDataConverter.h"

#include "convert/BadFileCreator.h"
#include "convert/ConvertItem.h"
#include "convert/DataReader.h"
#include "convert/DataWriter.h"
#include "log/Log.h"
#include "platform/Exception.h"

namespace {

TLogger& Log()
{
    return TLog::GlobalLogger();
}

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

void TGridDataConverter::Init()
{
    FDataReader = nullptr;
    FDataWriter = nullptr;
    FBadFileCreator = nullptr;
    if (!Item)
        throw TException(QStringLiteral("TGridDataConverter: no conversion item is set"));
    Log().Debug(QStringLiteral("TGridDataConverter.Init ConvertItem.Prepare"));
    Item->Prepare();
    Log().Debug(QStringLiteral("TGridDataConverter.Init DataReader"));
    FDataReader = Item->DataReader();
    Log().Debug(QStringLiteral("TGridDataConverter.Init DataWriter"));
    FDataWriter = Item->DataWriter();
    Log().Debug(QStringLiteral("TGridDataConverter.Init BadFileCreator"));
    TBadFileCreator& badFileCreator = Item->BadFileCreator();
    ErrorsToAllow = Item->ErrorsToAllow();
    Status().SourceDescription = FDataReader->SourceDescription();
    Status().DestDescription = FDataWriter->Describe();
    Log().Debug(QStringLiteral("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1"));
    Log().Debug(QStringLiteral("TGridDataConverter.Init DataReader.Open"));
    FDataReader->Open();
    Log().Debug(QStringLiteral("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen"));
    Item->DoAfterDataReaderOpen();
    // Only now does the bad-record file belong to this item; before, Done must leave it alone.
    FBadFileCreator = &badFileCreator;
    Log().Debug(QStringLiteral("TGridDataConverter.Init BadFileCreator.StartCreate"));
    FBadFileCreator->StartCreate();
    ColumnCount = FDataReader->ColumnCount();
}

void TGridDataConverter::StartConvert()
{
    TIterativeConverter::StartConvert();
    try {
        // The target is emptied (Replace) only here, after the reader is open: a source that
        // cannot be read leaves the target as it was.
        Item->StartWriter();
        Log().Debug(QStringLiteral("TGridDataConverter.StartConvert DataReader.GotoIndex"));
        FDataReader->GotoIndex(1);
        Log().Debug(QStringLiteral("TGridDataConverter.StartConvert Done"));
    } catch (const std::exception& error) {
        const QString message = MessageOf(error);
        ReportRecordError(message);
        throw TException(message);
    }
}

void TGridDataConverter::EndConvert()
{
    try {
        Item->EndWriter();
        Log().Debug(QStringLiteral("TGridDataConverter.EndConvert Done"));
    } catch (const std::exception& error) {
        // Rows that could not be committed are not converted: the item fails.
        const QString message = MessageOf(error);
        ReportRecordError(message);
        throw TException(message);
    }
    // The writer knows which values lost characters; the item's summary names them.
    Status().Substituted = FDataWriter->SubstitutedValues();
    Status().SubstitutedPlaces = FDataWriter->SubstitutedPlaces();
    Status().Verified = Item->Verified();
    if (FBadFileCreator->Written())
        ReportRecordError(QStringLiteral("Please see the Bad File: ") + FBadFileCreator->FileName() + u'.');
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::Done(bool failed)
{
    if (FBadFileCreator)
        FBadFileCreator->Finish();
    if (failed && Item)
        Item->AbortWriter();
    if (FDataReader)
        FDataReader->Close();
}

bool TGridDataConverter::HasNext()
{
    return FDataReader->HasNext();
}

void TGridDataConverter::Next()
{
    FDataReader->Next();
}

bool TGridDataConverter::IsCountUnknown()
{
    return FDataReader->IsCountUnknown();
}

int TGridDataConverter::RecNo()
{
    return FDataReader ? FDataReader->RecNo() : 0;
}

void TGridDataConverter::CalcTotalRows()
{
    Status().TotalRows = FDataReader->RecordCount();
    Log().Debug(QStringLiteral("CalcTotalRows: %1").arg(Status().TotalRows));
}

void TGridDataConverter::ConvertOneRecord()
{
    FDataWriter->BeginRecord();
    for (int i = 0; i < ColumnCount; ++i) {
        // The value stays where the reader keeps it: no copy is made.
        const QString* value = nullptr;
        try {
            value = &FDataReader->FilteredValue(i);
        } catch (const std::exception& error) {
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(%1)").arg(i));
            ReadError(error);
            return;
        }
        try {
            FDataWriter->SetKeptValue(i, *value);
        } catch (const std::exception& error) {
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(%1)").arg(i));
            SetValueError(i, *value, error);
            return;
        }
    }
    try {
        FDataWriter->Write();
    } catch (const std::exception& error) {
        const int before = Status().ErrorCount;
        if (before < kDetailedWriteErrors)
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write ") + FDataReader->PositionText()
                + QStringLiteral(": ") + MessageOf(error));
        else if (before == kDetailedWriteErrors)
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20"));
        WriteError(error);
    }
}

void TGridDataConverter::ReadError(const std::exception& error)
{
    ++Status().ErrorCount;
    ReportError(QStringLiteral("Read Data Error, at: ") + FDataReader->PositionText(), error);
}

void TGridDataConverter::SetValueError(int column, const QString& value, const std::exception& error)
{
    ++Status().ErrorCount;
    FBadFileCreator->WriteCurrentRecord();
    ReportError(QStringLiteral("Set Value Error, at ") + FDataReader->PositionText() + QStringLiteral(", Col: %1 [").arg(column)
            + FDataReader->ColumnName(column) + QStringLiteral("], Value: ") + value,
        error);
}

void TGridDataConverter::WriteError(const std::exception& error)
{
    ++Status().ErrorCount;
    QString text = QStringLiteral("Write Data Error, at: ") + FDataReader->PositionText() + kCrLf;
    for (int i = 0; i < ColumnCount; ++i) {
        QString value;
        try {
            value = FDataReader->Value(i).trimmed();
        } catch (const std::exception& inner) {
            value = QStringLiteral("<") + MessageOf(inner) + u'>';
        }
        text += QStringLiteral("Col: %1  Value: ").arg(i) + value + QStringLiteral("  Length: %1").arg(value.size()) + kCrLf;
    }
    FBadFileCreator->WriteCurrentRecord();
    ReportError(text, error);
}
