// The product's conversion kinds, session files and kind-specific classes.
#include "app/DBToDBSessionObjectFactory.h"

#include "options/SessionKinds.h"

namespace {

// One row of a class table: for a role and a type, the short class name that goes into the
// factory's registry.
struct TClassEntry {
    const char* Role;
    const char* Type;
    const char* ShortName;
};

// Source classes, three roles per type. The _Origin types and the plain Table and Query types
// share option classes, but the plain types use the ShowData UI package and controller. Only Table
// has set-choice (schema) entries.
const TClassEntry kSourceClasses[] = {
    {"SourceUIPackage", "Table_Origin", "TableSourceUIPackage"},
    {"SourceOptions", "Table_Origin", "TableSourceOptions"},
    {"SourceController", "Table_Origin", "TableSourceController"},
    {"SourceUIPackage", "Query_Origin", "QuerySourceUIPackage"},
    {"SourceOptions", "Query_Origin", "QuerySourceOptions"},
    {"SourceController", "Query_Origin", "QuerySourceController"},
    {"SourceUIPackage", "Table", "ShowDataSourceUIPackage"},
    {"SourceOptions", "Table", "TableSourceOptions"},
    {"SourceController", "Table", "ShowDataSourceController"},
    {"SourceUIPackage", "Query", "ShowDataSourceUIPackage"},
    {"SourceOptions", "Query", "QuerySourceOptions"},
    {"SourceController", "Query", "ShowDataSourceController"},
    {"SourceSetChoiceUIPackage", "Table", "SchemaChoiceUIPackage"},
    {"SourceSetChoiceOptions", "Table", "SchemaChoiceOptions"},
    {"SourceSetChoiceController", "Table", "SchemaChoiceController"},
};

// Destination classes exist only for the Table type: one entry per table role and one per
// set-contain role.
const TClassEntry kDestClasses[] = {
    {"DestUIPackage", "Table", "TableDestUIPackage"},
    {"DestOptions", "Table", "TableDestOptions"},
    {"DestController", "Table", "TableDestController"},
    {"DestSetContainUIPackage", "Table", "SchemaContainUIPackage"},
    {"DestSetContainOptions", "Table", "SchemaContainOptions"},
    {"DestSetContainController", "Table", "SchemaContainController"},
};

// Sets names[Role][Type] = ShortName for each row, so a repeated role and type pair keeps the
// later row's name. Example: the first source row sets
// SourceClasses["SourceUIPackage"]["Table_Origin"] to "TableSourceUIPackage".
template <std::size_t N> void FillNames(TConvertSessionObjectFactory::TClassNames& names, const TClassEntry (&entries)[N])
{
    for (const TClassEntry& entry : entries)
        names[QString::fromLatin1(entry.Role)][QString::fromLatin1(entry.Type)] = QString::fromLatin1(entry.ShortName);
}

} // namespace

std::unique_ptr<TDBToDBSessionObjectFactory> TDBToDBSessionObjectFactory::Create()
{
    std::unique_ptr<TDBToDBSessionObjectFactory> factory(new TDBToDBSessionObjectFactory());
    // Init runs before the pointer is returned, so no caller receives a factory with empty
    // registries.
    factory->Init();
    return factory;
}

void TDBToDBSessionObjectFactory::FillExtensions()
{
    // Maps each session kind's file extension to its conversion type, so a session file's type can
    // be found from its extension.
    for (const TSessionKind& kind : SessionKinds())
        Extensions.insert(QString::fromLatin1(kind.Extension), QString::fromLatin1(kind.ConvertType));
}

void TDBToDBSessionObjectFactory::FillSessionFileSettings()
{
    for (const TSessionKind& kind : SessionKinds()) {
        // Keyed by conversion type: the recent-files key, the save-dialog filter, the default
        // extension and the fixed "Load" text of each kind.
        SessionFileSettings.insert(QString::fromLatin1(kind.ConvertType),
            TSessionFileSetting {QString::fromLatin1(kind.RecentKey), QString::fromLatin1(kind.SaveFilter),
                kind.DefaultExt(), QStringLiteral("Load")});
    }
}

void TDBToDBSessionObjectFactory::FillClassNames()
{
    FillNames(SourceClasses, kSourceClasses);
    FillNames(DestClasses, kDestClasses);
}
