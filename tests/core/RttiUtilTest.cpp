/*
 * Tests the class registry of TRttiUtil. Classes and components registered under a dotted name are
 * created from that name and handed back as a requested base type. An unknown name is logged and
 * thrown, and an object that is not of the requested base gives a cast error naming the created
 * root type, the requested name and the real class. The last test checks the free functions that
 * turn database type names and short names into kind names.
 */
#include "core/RttiUtil.h"
#include "log/Log.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

// TTestMysqlHelper derives from TKindHelper and TUnrelated does not, so one registered class
// passes the cast to TKindHelper and the other fails it.
class TKindHelper : public TObject {};
class TTestMysqlHelper : public TKindHelper {};
class TUnrelated : public TObject {};

TEST(RttiUtilTest, CreatesRegisteredClassesAsTheirBase)
{
    TRttiUtil::RegisterClass<TTestMysqlHelper>(QStringLiteral("UTestMysqlHelper.TTestMysqlHelper"));
    auto helper = TRttiUtil::CreateObjectAs<TKindHelper>(QStringLiteral("UTestMysqlHelper.TTestMysqlHelper"),
                                                         QStringLiteral("TKindHelper"));
    // The pointer is typed as the base, but the object built is the registered derived class.
    EXPECT_NE(dynamic_cast<TTestMysqlHelper*>(helper.get()), nullptr);
}

TEST(RttiUtilTest, UnknownNameIsLoggedAndRaised)
{
    TMemoryLogAppender log;
    TLog::GlobalLogger().AddAppender(&log);
    try {
        TRttiUtil::CreateObject(QStringLiteral("UNoDBHelper.TNoDBHelper"));
        FAIL() << "no exception";
    } catch (const TException& e) {
        // The message carries the whole dotted name that was asked for.
        EXPECT_EQ(e.Message(), QStringLiteral("Can not find class type: UNoDBHelper.TNoDBHelper"));
    }
    TLog::GlobalLogger().RemoveAppender(&log);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().front().endsWith(QStringLiteral("[error]\tCan not find class type: UNoDBHelper.TNoDBHelper")));
}

TEST(RttiUtilTest, WrongClassGivesCastError)
{
    TRttiUtil::RegisterClass<TUnrelated>(QStringLiteral("UUnrelated.TUnrelated"));
    try {
        TRttiUtil::CreateObjectAs<TKindHelper>(QStringLiteral("UUnrelated.TUnrelated"), QStringLiteral("TKindHelper"));
        FAIL() << "no exception";
    } catch (const TException& e) {
        // The message names TObject as the created type, then the requested name, then the class
        // actually built.
        EXPECT_EQ(e.Message(), QStringLiteral("Cast Error: TObject to TKindHelper, Real type: TUnrelated"));
    }
    // Components are registered apart from plain classes and created with a parent, here none; the
    // first creation must succeed, and its object is deleted by the caller.
    TRttiUtil::RegisterComponent<QObject>(QStringLiteral("UPlainForm.TPlainForm"));
    try {
        delete TRttiUtil::CreateComponentAs<QObject>(QStringLiteral("UPlainForm.TPlainForm"), nullptr, QStringLiteral("QObject"));
        TRttiUtil::CreateComponentAs<TKindHelper>(QStringLiteral("UPlainForm.TPlainForm"), nullptr,
                                                  QStringLiteral("TLogonRules"));
        FAIL() << "no exception";
    } catch (const TException& e) {
        // For components the message says TComponent, and the requested name is the text passed in
        // ("TLogonRules"), not the template argument.
        EXPECT_EQ(e.Message(), QStringLiteral("Cast Error: TComponent to TLogonRules, Real type: QObject"));
    }
}

TEST(RttiUtilTest, KindNamesFromDatabaseTypes)
{
    const std::pair<const char*, const char*> kinds[] = {
        {"MySQL", "Mysql"}, {"DBF", "DBF"}, {"Dbf", "DBF"}, {"Oracle", "Oracle"}};
    for (const auto& [type, kind] : kinds)
        EXPECT_EQ(DBTypeToClassKind(QString::fromLatin1(type)), QString::fromLatin1(kind)) << type;
    // Only "My" is expanded; "Ora", "Dbf" and lower-case "my" come back as given, so the match is
    // case-sensitive.
    const std::pair<const char*, const char*> shortNames[] = {
        {"My", "Mysql"}, {"Ora", "Ora"}, {"Dbf", "Dbf"}, {"my", "my"}};
    for (const auto& [shortName, type] : shortNames)
        EXPECT_EQ(ShortNameToDBType(QString::fromLatin1(shortName)), QString::fromLatin1(type)) << shortName;
}

} // namespace
