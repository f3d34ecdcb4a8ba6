/*
 * Turns the parenthesised body of a CREATE TABLE into columns and constraints. It reads from a
 * token stream the caller has already positioned at the opening "(". TParser walks the entries
 * once. Each column is appended with its type, length, scale and flags. Each constraint, whether
 * written on a column or as an entry of its own, is first kept with its column names only. Once
 * the closing ")" is read, the names are turned into column numbers and the constraint names are
 * generated, so a table-level constraint may name a column declared after it.
 */
#include "dbfstore/DBFTableDefParser.h"

#include "dbfstore/DBFTokenizer.h"
#include "platform/Exception.h"

#include <QStringList>

namespace {

// A constraint while its columns are still names.
struct TPendingConstraint {
    // The Kind is used as an index into the prefix array of ResolveConstraints. Columns pairs each
    // name as written with whether it was marked DESC.
    TConstraintKind Kind = ckPrimaryKey;
    std::vector<std::pair<QString, bool>> Columns; // name, descending
};

class TParser {
public:
    TParser(const QString& tableName, TDBFTokenStream& tokens)
        : FTableName(tableName)
        , FTokens(tokens)
    {
    }

    // An empty body "()" yields no columns and no constraints. Entries are separated by commas,
    // and a trailing comma before ")" ends up in ReadColumn and fails there as a missing name.
    TTableMembers Run()
    {
        FTokens.ExpectSymbol(u'(');
        if (!FTokens.AcceptSymbol(u')')) {
            do {
                if (StartsTableConstraint())
                    ReadTableConstraint();
                else
                    ReadColumn();
            } while (FTokens.AcceptSymbol(u','));
            FTokens.ExpectSymbol(u')');
        }
        ResolveConstraints();
        return std::move(FMembers);
    }

private:
    // Only looks at the current token and, for UNIQUE or CHECK, at the one after it. It consumes
    // nothing, so the chosen reader starts at the first word of the entry.
    bool StartsTableConstraint() const
    {
        const TDBFToken& token = FTokens.Current();
        if (token.Is(TDBFKeyword::Primary) || token.IsWord("CONSTRAINT") || token.IsWord("FOREIGN"))
            return true;
        // UNIQUE (...) and CHECK (...) at the start of an entry are constraints, not column names.
        return (token.Is(TDBFKeyword::Unique) || token.IsWord("CHECK")) && FTokens.Peek().IsSymbol(u'(');
    }

    // A type ends at any symbol (such as "(" or ","), at the end, at a string or number token, or
    // at a word that opens a column constraint. So "Name character varying (30) NOT NULL" gives
    // the type words "character" and "varying".
    static bool EndsType(const TDBFToken& token)
    {
        if (token.Kind == TDBFTokenKind::Symbol || token.IsEnd())
            return true;
        if (token.Kind != TDBFTokenKind::Identifier && token.Kind != TDBFTokenKind::Keyword)
            return true;
        static const char* const stops[] = {"NOT", "NULL", "DEFAULT", "PRIMARY", "UNIQUE", "CHECK", "REFERENCES",
            "COLLATE", "CONSTRAINT", "AUTOINCREMENT", "AUTO_INCREMENT", "IDENTITY", "NEXTVALUE", "STEP"};
        for (const char* stop : stops) {
            if (token.IsWord(stop))
                return true;
        }
        return false;
    }

    // The token must be a Number whose text converts to an int, so "10.5" or an exponent is
    // rejected as unexpected.
    int ReadInteger()
    {
        const TDBFToken& token = FTokens.Current();
        bool ok = false;
        const int value = token.Text.toInt(&ok);
        if (token.Kind != TDBFTokenKind::Number || !ok)
            FTokens.Unexpected();
        FTokens.Next();
        return value;
    }

    // Length and Scale are set only when a "(" follows the type words; otherwise they keep the
    // defaults of TColumnInfo. "price numeric(10, 2)" gives DataType "numeric", Length 10 and
    // Scale 2.
    void ReadColumn()
    {
        TColumnInfo column;
        column.Name = FTokens.ExpectName(QStringLiteral("FieldName"));
        QStringList typeWords;
        while (!EndsType(FTokens.Current()))
            typeWords << FTokens.Next().Text;
        column.DataType = typeWords.join(u' ');
        if (FTokens.AcceptSymbol(u'(')) {
            column.Length = ReadInteger();
            if (FTokens.AcceptSymbol(u','))
                column.Scale = ReadInteger();
            FTokens.ExpectSymbol(u')');
        }
        FMembers.Columns.push_back(column);
        ReadColumnConstraints();
    }

    // Loops over any number of clauses in any order; NOT NULL and NULL may both appear, and the
    // last one wins. Column-level PRIMARY KEY, UNIQUE, CHECK and REFERENCES each add a one-column
    // pending constraint under this column's name.
    void ReadColumnConstraints()
    {
        TColumnInfo& column = FMembers.Columns.back();
        for (;;) {
            // Taken before the Accept calls. Each Accept that fails leaves the stream in place, so
            // in the later branches token is still the current token.
            const TDBFToken& token = FTokens.Current();
            if (FTokens.AcceptNullability(column.NotNull))
                continue;
            if (FTokens.Accept(TDBFKeyword::Default)) {
                column.DefaultValue = ReadDefault();
            } else if (FTokens.Accept(TDBFKeyword::Primary)) {
                if (!FTokens.AcceptWord("KEY"))
                    FTokens.Unexpected();
                TPendingConstraint constraint;
                constraint.Kind = ckPrimaryKey;
                constraint.Columns.emplace_back(column.Name, ReadOrder());
                FConstraints.push_back(constraint);
                if (FTokens.AcceptWord("AUTOINCREMENT"))
                    column.AutoIncrement = true;
            } else if (FTokens.Accept(TDBFKeyword::Unique)) {
                TPendingConstraint constraint;
                constraint.Kind = ckUnique;
                constraint.Columns.emplace_back(column.Name, false);
                FConstraints.push_back(constraint);
            } else if (token.IsWord("CHECK")) {
                FTokens.Next();
                FTokens.ExpectSymbol(u'(');
                FTokens.SkipParenthesised();
                TPendingConstraint constraint;
                constraint.Kind = ckCheck;
                constraint.Columns.emplace_back(column.Name, false);
                FConstraints.push_back(constraint);
            } else if (token.IsWord("REFERENCES")) {
                FTokens.Next();
                SkipReferences();
                TPendingConstraint constraint;
                constraint.Kind = ckForeignKey;
                constraint.Columns.emplace_back(column.Name, false);
                FConstraints.push_back(constraint);
            } else if (token.IsWord("COLLATE") || token.IsWord("CONSTRAINT")) {
                FTokens.Next();
                FTokens.ExpectName(QStringLiteral("Name"));
            } else if (token.IsWord("AUTOINCREMENT") || token.IsWord("AUTO_INCREMENT") || token.IsWord("IDENTITY")) {
                FTokens.Next();
                column.AutoIncrement = true;
            } else {
                // Only "," (next entry) or ")" (end of the body) may follow a column's clauses;
                // anything else raises "Unexpected token".
                if (!token.IsSymbol(u',') && !token.IsSymbol(u')'))
                    FTokens.Unexpected();
                return;
            }
        }
    }

    // Returns the default as text. "(expr)" gives the trimmed text inside the parentheses, "-5"
    // gives "-5" and "+5" gives "5". NULL gives a null QString. 'it''s' gives the unquoted "it's",
    // and a number or a name gives its Value.
    QString ReadDefault()
    {
        const TDBFToken& token = FTokens.Current();
        if (token.IsSymbol(u'(')) {
            FTokens.Next();
            return FTokens.SkipParenthesised();
        }
        if (token.IsSymbol(u'-') || token.IsSymbol(u'+')) {
            const QString sign = token.Text == QLatin1String("-") ? QStringLiteral("-") : QString();
            FTokens.Next();
            if (FTokens.Current().Kind != TDBFTokenKind::Number)
                FTokens.Unexpected();
            return sign + FTokens.Next().Text;
        }
        if (token.Is(TDBFKeyword::Null)) {
            FTokens.Next();
            return QString();
        }
        // Unexpected is [[noreturn]], so every other token ends the parse with an exception
        // instead of returning.
        if (token.Kind == TDBFTokenKind::String || token.Kind == TDBFTokenKind::Number || token.IsName())
            return FTokens.Next().Value;
        FTokens.Unexpected();
    }

    bool ReadOrder()
    {
        if (FTokens.AcceptWord("DESC"))
            return true;
        FTokens.AcceptWord("ASC");
        return false;
    }

    // Each listed name may carry ASC or DESC, and only DESC is kept.
    void ReadColumnList(TPendingConstraint& constraint)
    {
        FTokens.ExpectSymbol(u'(');
        do {
            const QString name = FTokens.ExpectName(QStringLiteral("FieldName"));
            constraint.Columns.emplace_back(name, ReadOrder());
        } while (FTokens.AcceptSymbol(u','));
        FTokens.ExpectSymbol(u')');
    }

    // REFERENCES table [(columns)] [ON DELETE ... | ON UPDATE ... | MATCH ... ...]
    void SkipReferences()
    {
        FTokens.ExpectName(QStringLiteral("TableName"));
        if (FTokens.AcceptSymbol(u'('))
            FTokens.SkipParenthesised();
        // Skips any trailing clauses such as ON DELETE CASCADE up to the "," or ")" that ends the
        // entry. Parenthesised groups are skipped whole, so a comma inside them does not end it.
        while (!FTokens.AtEnd() && !FTokens.Current().IsSymbol(u',') && !FTokens.Current().IsSymbol(u')')) {
            if (FTokens.Next().IsSymbol(u'('))
                FTokens.SkipParenthesised();
        }
    }

    // A CHECK entry records no columns, so its generated name is only "c_" plus the table name. A
    // FOREIGN KEY keeps its own column list; the referenced table and columns are skipped.
    void ReadTableConstraint()
    {
        if (FTokens.AcceptWord("CONSTRAINT"))
            FTokens.ExpectName(QStringLiteral("Name"));
        TPendingConstraint constraint;
        if (FTokens.Accept(TDBFKeyword::Primary)) {
            if (!FTokens.AcceptWord("KEY"))
                FTokens.Unexpected();
            constraint.Kind = ckPrimaryKey;
            ReadColumnList(constraint);
        } else if (FTokens.Accept(TDBFKeyword::Unique)) {
            FTokens.AcceptWord("KEY");
            constraint.Kind = ckUnique;
            ReadColumnList(constraint);
        } else if (FTokens.AcceptWord("CHECK")) {
            constraint.Kind = ckCheck;
            FTokens.ExpectSymbol(u'(');
            FTokens.SkipParenthesised();
        } else if (FTokens.AcceptWord("FOREIGN")) {
            if (!FTokens.AcceptWord("KEY"))
                FTokens.Unexpected();
            constraint.Kind = ckForeignKey;
            ReadColumnList(constraint);
            if (!FTokens.AcceptWord("REFERENCES"))
                FTokens.Unexpected();
            SkipReferences();
        } else {
            FTokens.Unexpected();
        }
        FConstraints.push_back(constraint);
    }

    // Matches names case-insensitively and takes the first match; a name matching no column
    // throws.
    int ColumnNo(const QString& name) const
    {
        for (std::size_t i = 0; i < FMembers.Columns.size(); ++i) {
            if (FMembers.Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        throw TException(QStringLiteral("Field %1 of a constraint is not a column of the table").arg(name));
    }

    void ResolveConstraints()
    {
        // Indexed by TConstraintKind, so the order of these prefixes must follow the order of that
        // enum's values.
        static const char* const prefixes[] = {"pk_", "u_", "c_", "fk_"};
        for (const TPendingConstraint& pending : FConstraints) {
            TConstraintInfo constraint;
            constraint.Kind = pending.Kind;
            // The name uses the column names as declared, not as written in the constraint. Table
            // "Orders" with PRIMARY KEY (ID, line) and columns "Id" and "Line" gives
            // "pk_orders_id_line".
            constraint.Name = QLatin1String(prefixes[pending.Kind]) + FTableName.toLower();
            for (const auto& [name, descending] : pending.Columns) {
                TIndexColumnInfo column;
                column.ColumnNo = ColumnNo(name);
                column.Descending = descending;
                constraint.Columns.push_back(column);
                constraint.Name += u'_' + FMembers.Columns[std::size_t(column.ColumnNo)].Name.toLower();
            }
            // The whole type text must equal "integer" ignoring case, so "INTEGER" marks the
            // column auto-incrementing but "int" or "integer unsigned" does not.
            if (constraint.Kind == ckPrimaryKey && constraint.Columns.size() == 1) {
                TColumnInfo& column = FMembers.Columns[std::size_t(constraint.Columns.front().ColumnNo)];
                if (column.DataType.compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
                    column.AutoIncrement = true;
            }
            FMembers.Constraints.push_back(std::move(constraint));
        }
    }

    QString FTableName;
    TDBFTokenStream& FTokens;
    TTableMembers FMembers;
    std::vector<TPendingConstraint> FConstraints;
};

} // namespace

// The parser reads the stream the caller passes in, so the caller sees the stream moved past the
// closing ")".
TTableMembers TDBFTableDefParser::Parse(const QString& tableName, TDBFTokenStream& tokens)
{
    return TParser(tableName, tokens).Run();
}
