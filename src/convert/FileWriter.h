#pragma once

#include "convert/DataWriter.h"

#include <QDateTime>
#include <QFile>

#include <memory>

// The file name with "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any case) replaced by the
// parts of the moment; names without "#" are returned as they are.
QString ExpandDatePlaceholders(const QString& pattern, const QDateTime& moment);

// A writer into a file: its name, encoding and columns.
class TFileWriter : public TDataWriter {
public:
    QString SourceTableName;
    QStringList Columns;

    const QString& Encoding() const { return FEncoding; }
    // "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode" or "Unicode Big Endian".
    void SetEncoding(const QString& name) { FEncoding = name; }
    const QString& FileNamePattern() const { return FFileNamePattern; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& pattern);

    QStringList SelectedFields() override { return Columns; }
    QString Describe() override { return QStringLiteral("To File: ") + FFileName; }
    void InitBySourceTableStruct(TTableStruct* tableStruct) override;

protected:
    QString FEncoding = QStringLiteral("ANSI");
    QString FFileNamePattern;
    QString FFileName;
};

// Opens, encodes and writes the file. An existing file is kept as name + ".bak".
class TFlatFileWriter : public TFileWriter {
public:
    void AfterWork() override;
    // Values written in ANSI with "?" for characters the code page lacks.
    int SubstitutedValues() const override { return FSubstituted; }

protected:
    void OpenFile();
    void WriteText(const QString& text);

    std::unique_ptr<QFile> FFile;
    int FSubstituted = 0;
};

// Delimited text lines (also the bad-record file): every value quoted, one line per row.
class TTxtWriter : public TFlatFileWriter {
public:
    void SetSeparator(const QString& separator) { FSeparator = separator; }
    void SetQuoteChar(QChar quote) { FQuoteChar = quote; }
    void SetWriteHeader(bool write) { FWriteHeader = write; }

    void BeforeWork() override;
    void BeginRecord() override { FLine.clear(); }
    void SetValue(int index, const QString& text) override;
    void Write() override { WriteText(FLine + QStringLiteral("\r\n")); }

private:
    QString FLine;
    QString FSeparator = QStringLiteral(",");
    QChar FQuoteChar = u'"';
    bool FWriteHeader = false;
};
