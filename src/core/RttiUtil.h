#pragma once

#include "platform/Exception.h"
#include "platform/Object.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>

// The class registry: database-kind specific classes are created by their qualified name
// "U" + kind + role + "." + "T" + kind + role, so generic code never names a kind.
class TRttiUtil {
public:
    using TObjectCreator = std::function<std::unique_ptr<TObject>()>;
    // Components take an owner; with an owner the owner frees the new object, without one the caller does.
    using TComponentCreator = std::function<QObject*(QObject* owner)>;

    template <class T>
    static void RegisterClass(const QString& qualifiedName)
    {
        RegisterCreator(qualifiedName, [] { return std::unique_ptr<TObject>(std::make_unique<T>()); });
    }
    template <class T>
    static void RegisterComponent(const QString& qualifiedName)
    {
        RegisterComponentCreator(qualifiedName, [](QObject* owner) -> QObject* { return new T(owner); });
    }
    static void RegisterCreator(const QString& qualifiedName, TObjectCreator creator);
    static void RegisterComponentCreator(const QString& qualifiedName, TComponentCreator creator);
    static bool IsRegistered(const QString& qualifiedName);
    static void Unregister(const QString& qualifiedName);

    // Raise "Can not find class type: " + name (and log it) for an unknown name.
    static std::unique_ptr<TObject> CreateObject(const QString& qualifiedName);
    static QObject* CreateComponent(const QString& qualifiedName, QObject* owner);

    // Typed creators: raise "Cast Error: TObject to <Base>, Real type: <class>" when the new object
    // does not descend from the expected base class.
    template <class Base>
    static std::unique_ptr<Base> CreateObjectAs(const QString& qualifiedName, const QString& baseName)
    {
        std::unique_ptr<TObject> object = CreateObject(qualifiedName);
        if (auto* typed = dynamic_cast<Base*>(object.get())) {
            object.release();
            return std::unique_ptr<Base>(typed);
        }
        throw CastError(QStringLiteral("TObject"), baseName, ClassNameOf(qualifiedName));
    }
    template <class Base>
    static Base* CreateComponentAs(const QString& qualifiedName, QObject* owner, const QString& baseName)
    {
        QObject* component = CreateComponent(qualifiedName, owner);
        if (!component)
            throw CastError(QStringLiteral("TComponent"), baseName, QStringLiteral("nil"));
        if (auto* typed = dynamic_cast<Base*>(component))
            return typed;
        const QString realType = QString::fromLatin1(component->metaObject()->className());
        if (!owner)
            delete component;
        throw CastError(QStringLiteral("TComponent"), baseName, realType);
    }

    // "UMysqlDBHelper.TMysqlDBHelper" -> "TMysqlDBHelper".
    static QString ClassNameOf(const QString& qualifiedName);
    // "TConvertTypeOptions" for typeid of a TConvertTypeOptions, without compiler decoration.
    static QString ClassNameOf(const std::type_info& type);
    static TException CastError(const QString& declared, const QString& expected, const QString& real);
};

// The kind part of a qualified class name for a database type text or provider name
// ("MySQL" -> "Mysql", "DBF" -> "DBF"); any other text unchanged.
QString DBTypeToClassKind(const QString& dbType);
// "My" -> "Mysql"; any other name unchanged.
QString ShortNameToDBType(const QString& shortName);
