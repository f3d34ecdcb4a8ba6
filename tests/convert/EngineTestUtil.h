#pragma once

// A MariaDB source and a DBF target folder published as the two sides of a session, sessions
// built by the product's factory, and outputers that keep what a run said.
#include "ConvertTestUtil.h"

#include "app/DBToDBSessionObjectFactory.h"
#include "common/KindSetup.h"
#include "common/TestEnv.h"
#include "convert/BatchOutputer.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "convert/ConvertStatus.h"
#include "convert/GridDataConverter.h"
#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbfstore/DBFDatabase.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

#include <unistd.h>

// The log outputer, with every line kept in memory too and a hook on the progress event.
class TRecordingOutputer : public TLogConvertOutputer {
public:
    QStringList Lines;
    std::function<void(TConvertStatus&)> OnRow;
    int ItemsStarted = 0;

    void WriteLine(const QString& text) override
    {
        Lines << text;
        TLogConvertOutputer::WriteLine(text);
    }
    void ItemStarted() override { ++ItemsStarted; }
    void ItemProgress() override
    {
        if (OnRow)
            OnRow(*Status);
    }
};

// The per-item results the executor reports.
class TRecordingBatchOutputer : public TBatchOutputer {
public:
    QStringList Results; // "source;state;records;dest"

    void BeginItem(const QString& name) override { FCurrent = {name, QString(), QString(), QString()}; }
    void SetResult(const QString& state) override { FCurrent[1] = state; }
    void SetRecords(int count) override { FCurrent[2] = QString::number(count); }
    void SetDestName(const QString& name) override
    {
        FCurrent[3] = name;
        Results << FCurrent.join(u';');
    }
    void Reset() override { Results.clear(); }
    void SetItemCount(int) override { }
    void SetTotalRecords(int) override { }
    void ShowMessage(const QString&) override { }

private:
    QStringList FCurrent {QString(), QString(), QString(), QString()};
};

class EngineMysqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQ_REQUIRE_MYSQL(server);
        RegisterKinds();
        Source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        ASSERT_TRUE(Source->GetLogon()->LogonByCmd({"mysql_server=" + server.Host,
            "mysql_port=" + QString::number(server.Port), "mysql_username=" + server.User,
            "mysql_password=" + server.Password, "mysql_database=" + server.Database}));
        Schema = server.Database;
        Prefix = QStringLiteral("eng%1_").arg(getpid());
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        Dest = std::make_unique<TDBObjectFactory>(QStringLiteral("DBF"));
        ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"}));
        TDBGlobalStore::SourceDBFactory = Source.get();
        TDBGlobalStore::DestDBFactory = Dest.get();
        Factory = TDBToDBSessionObjectFactory::Create();
        Outputer.FileName = Dir.filePath("run.log");
    }
    void TearDown() override
    {
        TDBGlobalStore::SourceDBFactory = nullptr;
        TDBGlobalStore::DestDBFactory = nullptr;
        if (Source) {
            for (const QString& table : Created)
                SourceSql("drop table if exists `" + table + "`");
        }
    }

    QString DataFolder() const { return Dir.filePath("data"); }
    void SourceSql(const QString& sql) { Source->GetConnection()->ExecSQL(sql); }
    // A DBF table made here is committed at once, as a run's end leaves it: the test's other
    // processes (and copies of the folder) find it finished, not held by this one.
    void DestSql(const QString& sql)
    {
        Dest->GetConnection()->ExecSQL(sql);
        TDBFDatabase::CommitSyncGroup();
    }
    // A source table of this test; its name is returned.
    QString SourceTable(const QString& name, const QString& columns)
    {
        const QString table = Prefix + name;
        SourceSql("create or replace table `" + table + "` (" + columns + ")");
        Created << table;
        return table;
    }
    // Rows 1..count of (id, text) with a value expression per row number "n".
    void FillRows(const QString& table, int count, const QString& valueExpression)
    {
        SourceSql("insert into `" + table + "` select seq, " + valueExpression + " from seq_1_to_"
            + QString::number(count));
    }
    // The target's rows with the padding of fixed-width fields removed.
    QList<QStringList> DestRows(const QString& sql)
    {
        QList<QStringList> rows = ReadRows(*Dest->GetConnection(), sql);
        for (QStringList& row : rows) {
            for (QString& value : row)
                value = value.isNull() ? QStringLiteral("<null>") : value.trimmed();
        }
        return rows;
    }
    int DestCount(const QString& table) { return DestRows("select count(*) from " + table).value(0).value(0).toInt(); }

    std::unique_ptr<TConvertSession> NewSession(const QString& convertType)
    {
        return Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(convertType));
    }
    // A Tables To Tables session: each source table into a new table of its name.
    std::unique_ptr<TConvertSession> NewTablesSession(const QStringList& tables)
    {
        auto session = NewSession(QStringLiteral("TableSetToTableSet"));
        auto& sourceSet = dynamic_cast<TNItemSourceSetOptions&>(*session->SourceSetOptions);
        auto& choice = dynamic_cast<TSchemaChoiceOptions&>(sourceSet.Choice());
        choice.Schema->SourceSchema = Schema;
        choice.SelectedItems->SelectedItems = tables;
        auto& map = dynamic_cast<TNToNItemMapOptions&>(*session->ItemMapOptions);
        for (const QString& table : tables)
            map.Items << TItemMapItem {true, table, TItemMapItem::ToBeCreated};
        return session;
    }
    // Runs the session with the recording outputers; returns Execute's answer.
    bool Run(TConvertSession& session)
    {
        Executor.SetSession(&session);
        Executor.SetOutputer(&Outputer);
        Executor.SetBatchOutputer(&Batch);
        return Executor.Execute();
    }
    // The lines of the run from "Total Convert Records" on.
    QStringList Summary() const
    {
        for (qsizetype i = 0; i < Outputer.Lines.size(); ++i) {
            if (Outputer.Lines[i].startsWith("Total Convert Records"))
                return Outputer.Lines.mid(i);
        }
        return {};
    }

    QTemporaryDir Dir;
    std::unique_ptr<TDBObjectFactory> Source;
    std::unique_ptr<TDBObjectFactory> Dest;
    std::unique_ptr<TDBToDBSessionObjectFactory> Factory;
    QString Schema;
    QString Prefix;
    QStringList Created;
    TRecordingOutputer Outputer;
    TRecordingBatchOutputer Batch;
    TConvertSessionExecutor Executor;
};
