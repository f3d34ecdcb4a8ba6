// The command line's keys and values checked before anything runs.
#include "app/CmdLineCheck.h"

#include "app/CmdLineProcessor.h"
#include "options/SessionKinds.h"

#include <algorithm>
#include <vector>

namespace {
const QString kSeeHelp = QStringLiteral("ferroquill --help lists every key");

// Levenshtein distance, letter case ignored.
int EditDistance(const QString& a, const QString& b)
{
    const QString x = a.toLower();
    const QString y = b.toLower();
    // Only one row of the dynamic-programming table is kept: row[j] is the distance from the first
    // i letters of x to the first j of y, starting at j insertions.
    std::vector<int> row(std::size_t(y.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        // diagonal carries the previous row's value at j-1, which the substitution step still
        // needs after row[j-1] has been overwritten.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[std::size_t(j)];
            // The cheapest of deletion, insertion and substitution; "Sesion" against "session"
            // ends at 1.
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

bool IsSessionFileName(const QString& argument)
{
    // The argument's end is matched against each session kind's extension, ignoring case, only to
    // pick the more helpful message.
    for (const TSessionKind& kind : SessionKinds()) {
        if (argument.endsWith(QLatin1String(kind.Extension), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

TCmdLineCheck::TCmdLineCheck(QList<TCmdLineKey> keys)
    : FKeys(std::move(keys))
{
}

const TCmdLineKey* TCmdLineCheck::Find(const QString& name) const
{
    for (const TCmdLineKey& key : FKeys) {
        // The short form counts only when it is not empty, and the first matching row wins.
        if (key.Name.compare(name, Qt::CaseInsensitive) == 0 || (!key.ShortForm.isEmpty() && key.ShortForm.compare(name, Qt::CaseInsensitive) == 0))
            return &key;
    }
    return nullptr;
}

QString TCmdLineCheck::NearestKey(const QString& name) const
{
    QString nearest;
    // A suggestion further off than a third of the name would be a guess.
    int best = std::max(2, int(name.size()) / 3) + 1;
    // For "sesion" (6 letters) best starts at max(2, 2) + 1 = 3, so only distances 0 to 2 qualify;
    // a strictly smaller distance is needed to replace a candidate, so ties keep the earlier key.
    for (const TCmdLineKey& key : FKeys) {
        for (const QString& candidate : {key.Name, key.ShortForm}) {
            if (candidate.isEmpty())
                continue;
            const int distance = EditDistance(name, candidate);
            if (distance < best) {
                best = distance;
                // A close short form still suggests the key's full name.
                nearest = key.Name;
            }
        }
    }
    return nearest;
}

QString TCmdLineCheck::ArgumentFault(const QString& argument) const
{
    const qsizetype equals = argument.indexOf(u'=');
    if (equals < 0) {
        // Any argument that starts with a dash and has no "=" is reported as an unknown option.
        if (argument.startsWith(u'-')) {
            return QStringLiteral("Unknown option \"%1\": the options are --help, --version (-V) and --man, every other argument is "
                                  "key=value (%2).")
                .arg(argument, kSeeHelp);
        }
        if (IsSessionFileName(argument)) {
            return QStringLiteral("The argument \"%1\" is not of the form key=value: to run this session file, write "
                                  "session=%1 (%2).")
                .arg(argument, kSeeHelp);
        }
        return QStringLiteral("The argument \"%1\" is not of the form key=value (%2).").arg(argument, kSeeHelp);
    }
    // The key is trimmed as ParamValue trims it, so " session =x" is looked up as "session".
    const QString name = TCmdLineProcessor::TrimValue(argument.left(equals));
    const TCmdLineKey* key = Find(name);
    if (!key) {
        const QString nearest = NearestKey(name);
        return nearest.isEmpty()
            ? QStringLiteral("Unknown key \"%1\" (%2).").arg(name, kSeeHelp)
            : QStringLiteral("Unknown key \"%1\": did you mean %2? (%3)").arg(name, nearest, kSeeHelp);
    }
    const QString value = TCmdLineProcessor::TrimValue(argument.mid(equals + 1));
    // An empty value passes unchecked, and so does any value of a key without a check.
    if (value.isEmpty() || !key->Check)
        return {};
    const QString fault = key->Check(value);
    return fault.isEmpty() ? QString() : QStringLiteral("The value \"%1\" of %2 %3.").arg(value, key->Name, fault);
}

QString TCmdLineCheck::FirstFault(const QStringList& params) const
{
    // Arguments are checked in order, and only the first fault is reported.
    for (const QString& param : params) {
        const QString fault = ArgumentFault(param);
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}
