/*
 * Builds the multi-line text of the Summary page from a conversion session. DescribeRun starts
 * with the session's own description. It then adds the source-to-target pairs from TablePairs and
 * the load type when there is one. For a DBF destination logon it also adds the format and code
 * page, turning the stored option values into readable text. The lines are joined with CR LF.
 */
#include "wizard/RunSummary.h"

#include "convert/ConvertSession.h"
#include "core/TableStruct.h"
#include "db/DBFDBLogonOption.h"
#include "db/DBFLogonRules.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"

#include <QStringList>

namespace {

QString Line(const QString& caption, const QString& value)
{
    return caption + QStringLiteral(" : ") + value;
}

QString NewMark(const QString& table, bool isNew)
{
    return isNew ? table + QStringLiteral(" (to be created)") : table;
}

// A table the window made for a typed name (at the target page's Next) is new, and made already.
QString MadeMark(const QString& table)
{
    return table + QStringLiteral(" (new: created from the source's columns)");
}

// A target table the run makes: one the target database does not hold (a name typed into the
// Table box has fields proposed already, so they do not tell).
bool IsNewTable(const TDestOptions& dest)
{
    // With a live destination side, the database itself is asked, using the trimmed schema and
    // table names; otherwise a target without a table structure or fields counts as new.
    if (auto* table = dynamic_cast<const TTableDestOptions*>(&dest); table && TOptionsSide::Dest().Live())
        return !TOptionsSide::Dest().HasTable(table->Schema->DestSchema.trimmed(), table->Table->DestTable.trimmed());
    return dest.TableStruct() == nullptr || dest.TableStruct()->FieldNames.isEmpty();
}

// "source -> target" per table that runs.
QStringList TablePairs(const TConvertSession& session)
{
    QStringList pairs;
    const TDestOptions& dest = session.DestSetOptions->Dest();
    // A many-to-many map lists each included item with its own target. An item whose target equals
    // TItemMapItem::ToBeCreated, in any letter case, shows its source name marked as to be
    // created.
    if (auto* map = dynamic_cast<const TNToNItemMapOptions*>(session.ItemMapOptions)) {
        for (const TItemMapItem& item : map->Items) {
            if (item.Include)
                pairs << item.SourceItem + QStringLiteral(" -> ")
                        + (item.DestItem.compare(TItemMapItem::ToBeCreated, Qt::CaseInsensitive) == 0
                                  ? item.SourceItem + QStringLiteral(" (to be created)")
                                  : item.DestItem);
        }
        return pairs;
    }
    auto* tableDest = dynamic_cast<const TTableDestOptions*>(&dest);
    // One target serves every source here. The made mark wins when the table was made for the same
    // typed name, compared without case; otherwise the new mark follows IsNewTable.
    const QString target = tableDest && !tableDest->Table->MadeForTypedName.isEmpty()
            && tableDest->Table->MadeForTypedName.compare(dest.ItemName(), Qt::CaseInsensitive) == 0
        ? MadeMark(dest.ItemName())
        : NewMark(dest.ItemName(), IsNewTable(dest));
    if (auto* set = dynamic_cast<const TNItemSourceSetOptions*>(session.SourceSetOptions)) {
        for (const QString& table : set->Items())
            pairs << table + QStringLiteral(" -> ") + target;
        return pairs;
    }
    const TSourceOptions& source = session.SourceSetOptions->Source();
    // A query source is shown as the word query instead of an item name.
    const QString from = dynamic_cast<const TQuerySourceOptions*>(&source) ? QStringLiteral("query") : source.ItemName();
    return {from + QStringLiteral(" -> ") + target};
}

QString LoadType(const TConvertSession& session)
{
    if (auto* table = dynamic_cast<const TTableDestOptions*>(&session.DestSetOptions->Dest());
        table && !session.ConvertTypeOptions->IsNToN()) {
        const QString key = table->Table->UpdateKey.trimmed();
        // Example: load type L with update key " ID " gives "L (key ID)"; an empty key leaves the
        // load type alone.
        return key.isEmpty() ? table->Table->LoadType : table->Table->LoadType + QStringLiteral(" (key ") + key + u')';
    }
    // Set destinations take the load type of their schema batch. Anything else gives an empty
    // string, and DescribeRun then leaves out the Load type line.
    if (auto* destSet = dynamic_cast<const TNItemDestSetOptions*>(session.DestSetOptions)) {
        if (auto* contain = dynamic_cast<const TSchemaContainOptions*>(&destSet->Contain()))
            return contain->Batch->LoadType;
    }
    return QString();
}

// "dfVisualFoxPro" -> "VisualFoxPro"; Auto says what new tables get.
QString FormatText(const QString& optionValue)
{
    QString format = optionValue.startsWith(QStringLiteral("df")) ? optionValue.mid(2) : optionValue;
    if (format.isEmpty() || format == u"Auto")
        return QStringLiteral("Auto (existing tables keep theirs, new tables VisualFoxPro)");
    return format;
}

QString CodePageText(const QString& optionValue)
{
    const QString name = optionValue.startsWith(QStringLiteral("dp")) ? optionValue.mid(2) : optionValue;
    for (const QString& item : TDBFLogonRules::CodePageItems()) {
        // An empty name matches nothing and falls through to the default text. A name X matches
        // the item X itself or an item beginning "X (", and the first such item in list order is
        // shown.
        if (!name.isEmpty() && (item == name || item.startsWith(name + QStringLiteral(" ("))))
            return item == u"Default" ? QStringLiteral("Default (the system's)") : item;
    }
    return QStringLiteral("Default (the system's)");
}

} // namespace

QString DescribeRun(const TConvertSession& session, const TDBLogonOption* destLogon)
{
    QStringList lines {session.Describe()};
    const QStringList pairs = TablePairs(session);
    // A single pair goes on the Table line itself. Otherwise the line reads "Tables (n) : " and
    // each pair follows, indented by four spaces, so zero pairs leave just "Tables (0) : ".
    lines << Line(pairs.size() == 1 ? QStringLiteral("Table") : QStringLiteral("Tables (%1)").arg(pairs.size()),
        pairs.size() == 1 ? pairs.front() : QString());
    for (const QString& pair : pairs.size() == 1 ? QStringList() : pairs)
        lines << QStringLiteral("    ") + pair;
    if (const QString load = LoadType(session); !load.isEmpty())
        lines << Line(QStringLiteral("Load type"), load);
    if (auto* dbf = dynamic_cast<const TDBFDBLogonOption*>(destLogon)) {
        lines << Line(QStringLiteral("Format"), FormatText(dbf->DBFFormat));
        lines << Line(QStringLiteral("Code page"), CodePageText(dbf->CodePage));
    }
    return lines.join(QStringLiteral("\r\n"));
}
