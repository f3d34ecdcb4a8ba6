// A process's share of a run split between processes: the items it takes and what it notes of them.
#include "app/ParallelPart.h"

#include "platform/Exception.h"
#include "platform/ItemQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <utility>

namespace {
// The fields of an item's record, one name each, both ways.
struct TRecordField {
    // Name is the JSON key. In each row exactly one of Text and Number points at a TItemRecord
    // member and the other is null, which picks string or integer conversion.
    const char* Name;
    QString TItemRecord::*Text;
    int TItemRecord::*Number;
};
// DurationMs is not in this table; Note and ReadNotes handle it separately, as a double.
const TRecordField kRecordFields[] = {
    {"kind", &TItemRecord::Kind, nullptr},
    {"schema", &TItemRecord::Schema, nullptr},
    {"source", &TItemRecord::Source, nullptr},
    {"target", &TItemRecord::Target, nullptr},
    {"loadType", &TItemRecord::LoadType, nullptr},
    {"state", &TItemRecord::State, nullptr},
    {"badFile", &TItemRecord::BadFile, nullptr},
    {"verified", &TItemRecord::Verified, nullptr},
    {"error", &TItemRecord::Error, nullptr},
    {"rowsRead", nullptr, &TItemRecord::RowsRead},
    {"converted", nullptr, &TItemRecord::Converted},
    {"failed", nullptr, &TItemRecord::Failed},
    {"notConverted", nullptr, &TItemRecord::NotConverted},
    {"notReached", nullptr, &TItemRecord::NotReached},
    {"lost", nullptr, &TItemRecord::Lost},
    {"substituted", nullptr, &TItemRecord::Substituted},
};

qint64 SizeOf(const QString& path)
{
    return QFileInfo(path).size(); // 0 when there is no such file
}
} // namespace

TParallelPart::TParallelPart(QString base)
    : FBase(std::move(base))
{
}

int TParallelPart::Next(int count) const
{
    // The work list lies in the base path's folder and is taken from through TItemQueue, so the
    // processes of a run draw items from one shared list.
    return TItemQueue::Take(WorkList(QFileInfo(FBase).absolutePath()), count);
}

void TParallelPart::Note(int index, const TItemOutcome* outcome) const
{
    // Each call appends one JSON line. A call without an outcome marks an item's start, and a call
    // with one marks its end and carries a state; ReadNotes pairs the two. The log and error sizes
    // at each point bound the item's output in those files. Sizes are stored as doubles because
    // JSON numbers are doubles.
    QJsonObject note {{QStringLiteral("item"), index}, {QStringLiteral("log"), double(SizeOf(LogFile(FBase)))},
        {QStringLiteral("err"), double(SizeOf(ErrorFile(FBase)))}};
    if (outcome) {
        note[QStringLiteral("name")] = outcome->Name;
        note[QStringLiteral("state")] = outcome->State;
        note[QStringLiteral("records")] = outcome->Records;
        note[QStringLiteral("substituted")] = outcome->Substituted;
        if (outcome->HasRecord) {
            QJsonObject record;
            for (const TRecordField& field : kRecordFields) {
                // Each record field is written under its table name, as text or as an integer
                // depending on which member pointer is set.
                if (field.Text)
                    record[QLatin1String(field.Name)] = outcome->Record.*field.Text;
                else
                    record[QLatin1String(field.Name)] = outcome->Record.*field.Number;
            }
            record[QStringLiteral("durationMs")] = outcome->Record.DurationMs;
            note[QStringLiteral("record")] = record;
        }
    }
    QFile file(NotesFile(FBase));
    const QByteArray line = QJsonDocument(note).toJson(QJsonDocument::Compact) + '\n';
    // The open, the full write and the flush must all succeed. A short write or a failed flush
    // throws, so a note is never lost silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush())
        throw TException(QStringLiteral("The notes file \"%1\" cannot be written: %2.").arg(file.fileName(), file.errorString()));
}

std::vector<TParallelPart::TNote> TParallelPart::ReadNotes(const QString& base)
{
    QFile file(NotesFile(base));
    std::vector<TNote> notes;
    // A missing notes file gives an empty list rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return notes;
    std::map<int, size_t> byItem;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject note = QJsonDocument::fromJson(line).object();
        // The blank line after the last newline, and any line that does not parse, give an empty
        // object and are skipped.
        if (note.isEmpty())
            continue;
        const int index = note.value(QStringLiteral("item")).toInt(-1);
        const qint64 log = qint64(note.value(QStringLiteral("log")).toDouble());
        const qint64 err = qint64(note.value(QStringLiteral("err")).toDouble());
        // A note without a state is a start: it opens a new entry and maps the item to that entry.
        // A later start of the same item points the map at the newer entry.
        if (!note.contains(QStringLiteral("state"))) {
            byItem[index] = notes.size();
            TNote& begun = notes.emplace_back();
            begun.Index = index;
            begun.LogBegin = log;
            begun.ErrorBegin = err;
            continue;
        }
        const auto found = byItem.find(index);
        // An end note with no earlier start for its item is dropped.
        if (found == byItem.end())
            continue;
        TNote& ended = notes[found->second];
        ended.Ended = true;
        ended.LogEnd = log;
        ended.ErrorEnd = err;
        TItemOutcome& outcome = ended.Outcome;
        outcome.Index = index;
        outcome.Name = note.value(QStringLiteral("name")).toString();
        outcome.State = note.value(QStringLiteral("state")).toString();
        outcome.Records = note.value(QStringLiteral("records")).toInt();
        outcome.Substituted = note.value(QStringLiteral("substituted")).toInt();
        const QJsonObject record = note.value(QStringLiteral("record")).toObject();
        outcome.HasRecord = !record.isEmpty();
        for (const TRecordField& field : kRecordFields) {
            const QJsonValue value = record.value(QLatin1String(field.Name));
            if (field.Text)
                outcome.Record.*field.Text = value.toString();
            else
                outcome.Record.*field.Number = value.toInt(field.Number == &TItemRecord::NotReached ? -1 : 0);
        }
        // A missing duration reads as 0.
        outcome.Record.DurationMs = record.value(QStringLiteral("durationMs")).toDouble();
    }
    return notes;
}
