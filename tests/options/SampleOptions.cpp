/*
 * These sample models are what the option tests save and load. Each model writes its keys through
 * a TOptionsIniWriter that only writes them on Commit. It reads them back through a
 * TOptionsIniReader and compares itself to another model field by field. TSampleOptions owns a
 * TSampleNoteOptions that saves into the same file and section, which shows how nested models
 * share one section.
 */
#include "SampleOptions.h"

#include "core/OptionsIni.h"
#include "core/OptionsText.h"

void TSampleNoteOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(QStringLiteral("Note"), Note);
    writer.Commit();
}

void TSampleNoteOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    // The reader is a temporary, so it is used for this one key only.
    Note = TOptionsIniReader(fileName, section).ReadString(QStringLiteral("Note"));
}

bool TSampleNoteOptions::IsSame(const TDataConvertModel& other) const
{
    return Note == SameClass<TSampleNoteOptions>(other).Note;
}

TSampleOptions::TSampleOptions()
    : Inner(std::make_unique<TSampleNoteOptions>())
{
}

void TSampleOptions::SaveToFile(const QString& fileName, const QString& section)
{
    // The writer stays open while the inner model saves: both go out in one write.
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(QStringLiteral("Name"), Name);
    writer.WriteString(QStringLiteral("Sql"), Sql);
    Inner->SaveToFile(fileName, section);
    writer.WriteBool(QStringLiteral("Flag"), Flag);
    writer.WriteInteger(QStringLiteral("Count"), Count);
    QList<QStringList> entries;
    for (const TSampleMapEntry& e : Map)
        entries << QStringList {TOptionsText::BoolToListText(e.Include), e.Source, e.Dest};
    writer.WriteList(QStringLiteral("Map"), entries);
    writer.WriteCommaText(QStringLiteral("Items"), Items);
    writer.Commit();
}

void TSampleOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    // When Name is absent, the value stored under the older key Table is used.
    Name = reader.ReadStringOrOlder(QStringLiteral("Name"), {QStringLiteral("Table")});
    Sql = reader.ReadString(QStringLiteral("Sql"));
    Inner->LoadFromFile(fileName, section);
    Flag = reader.ReadBool(QStringLiteral("Flag"));
    // Count is 50 when the key is absent.
    Count = reader.ReadInteger(QStringLiteral("Count"), 50);
    // Cleared first so that loading twice does not append entries.
    Map.clear();
    for (const QStringList& parts : reader.ReadList(QStringLiteral("Map"))) {
        // ListPart throws when an entry has fewer than three parts, so a damaged entry stops the
        // load.
        Map << TSampleMapEntry {TOptionsText::ListTextToBool(TOptionsText::ListPart(parts, 0)),
            TOptionsText::ListPart(parts, 1), TOptionsText::ListPart(parts, 2)};
    }
    Items = reader.ReadCommaText(QStringLiteral("Items"));
}

bool TSampleOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TSampleOptions>(other);
    // RefreshCount is left out of the comparison, and the inner models are compared last.
    return Name == o.Name && Sql == o.Sql && Flag == o.Flag && Count == o.Count && Map == o.Map && Items == o.Items
        && Inner->IsSame(*o.Inner);
}
