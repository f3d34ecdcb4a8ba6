/*
 * Tests the kind registry: factories registered under a kind name are found again by type or
 * provider spellings, a later registration of the same kind takes the place of the earlier one,
 * and an unknown kind is logged and thrown. TTestProvider carries only a number, so ProviderMark
 * can tell which registration answered a lookup.
 */
#include "core/KindRegistry.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/Object.h"

#include <gtest/gtest.h>

namespace {

// A provider with nothing but a mark, so the object a lookup builds shows which registration made
// it.
class TTestProvider : public TObject {
public:
    explicit TTestProvider(int mark)
        : Mark(mark)
    {
    }
    int Mark;
};

// Looks the kind up, builds a provider through its registered factory and reads the mark; the cast
// to a reference throws std::bad_cast if the provider is of another class.
int ProviderMark(const QString& kindOrType)
{
    const std::unique_ptr<TObject> provider = TKindRegistry::Of(kindOrType).Provider();
    return dynamic_cast<TTestProvider&>(*provider).Mark;
}

TKindFactories TestKind(const QString& kind, int mark)
{
    TKindFactories factories;
    factories.Kind = kind;
    // The lambda copies mark, so every provider this factory makes later carries the number of
    // this call.
    factories.Provider = [mark] { return std::make_unique<TTestProvider>(mark); };
    return factories;
}

TEST(KindRegistryTest, TypeAndProviderNamesFindTheirKindAndALaterRegistrationReplacesIt)
{
    TKindRegistry::Register(TestKind(QStringLiteral("Mysql"), 1));
    // All three spellings reach the one registration, so the lookup ignores letter case.
    for (const char* text : {"Mysql", "MySQL", "mysql"})
        EXPECT_EQ(ProviderMark(QLatin1String(text)), 1) << text;
    // Registering "Mysql" again with mark 2 must replace the first entry; the next lookup sees 2.
    TKindRegistry::Register(TestKind(QStringLiteral("Mysql"), 2));
    EXPECT_EQ(ProviderMark(QStringLiteral("MySQL")), 2);
    EXPECT_TRUE(TKindRegistry::IsKnown(QStringLiteral("MySQL")));
}

TEST(KindRegistryTest, AnUnknownKindIsLoggedAndRaisedWithoutAClassName)
{
    // Collects log lines in memory so the test can count them; it is removed again before the
    // local appender goes out of scope.
    TMemoryLogAppender log;
    TLog::GlobalLogger().AddAppender(&log);
    EXPECT_FALSE(TKindRegistry::IsKnown(QStringLiteral("Oracle")));
    try {
        TKindRegistry::Of(QStringLiteral("Oracle"));
        ADD_FAILURE() << "no exception";
    } catch (const TException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No database kind \"Oracle\" is known to this program"));
    }
    TLog::GlobalLogger().RemoveAppender(&log);
    // Exactly one line: the failed Of logs once, and the earlier IsKnown call on the same unknown
    // kind logs nothing.
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().front().endsWith(QStringLiteral("[error]\tNo database kind \"Oracle\" is known to this program")));
}

TEST(KindRegistryTest, KindNamesFromDatabaseTypes)
{
    // Known spellings map to the kind name; a type no kind claims, such as "Oracle", comes back
    // unchanged.
    const std::pair<const char*, const char*> kinds[] = {
        {"MySQL", "Mysql"}, {"DBF", "DBF"}, {"Dbf", "DBF"}, {"Oracle", "Oracle"}};
    for (const auto& [type, kind] : kinds)
        EXPECT_EQ(TKindRegistry::KindOf(QString::fromLatin1(type)), QString::fromLatin1(kind)) << type;
}

} // namespace
