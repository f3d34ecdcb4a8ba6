#pragma once

#include "core/RttiUtil.h"
#include "platform/Exception.h"
#include "platform/Object.h"

#include <QString>

#include <typeinfo>

// The root of every option model. A model saves itself into a named section of a session file, loads
// itself back, compares itself with another model of its class, refreshes what it derives from a
// live database and describes itself for the log. All models of a session write into the same
// section, so key names must be unique across the program.
//
// A model reads with TOptionsIniReader and writes with TOptionsIniWriter (OptionsIni.h); a model that
// holds other models calls their SaveToFile and LoadFromFile with the same file and section.
// Descendants add their own virtual operations after these five.
class TDataConvertModel : public TObject {
public:
    TDataConvertModel() = default;
    ~TDataConvertModel() override = default;
    TDataConvertModel(const TDataConvertModel&) = delete;
    TDataConvertModel& operator=(const TDataConvertModel&) = delete;

    virtual void SaveToFile(const QString& fileName, const QString& section) = 0;
    virtual void LoadFromFile(const QString& fileName, const QString& section) = 0;
    // Other is always of the same class; use SameClass to reach it.
    virtual bool IsSame(const TDataConvertModel& other) const = 0;
    // Re-reads what the model derives from a database; must not change what it saves.
    virtual void Refresh() { }
    // "DataConvertModel class " + the class name; descendants append their own lines.
    virtual QString Describe() const;

    // "TConvertTypeOptions" for a TConvertTypeOptions, whatever pointer it is seen through.
    QString ClassName() const;

    // model as the class T; raises when it is none (or no model), naming the classes in a debug trace.
    template <class T> static T& ModelAs(TDataConvertModel* model)
    {
        if (T* typed = dynamic_cast<T*>(model))
            return *typed;
        throw CastError(model, typeid(T));
    }

protected:
    // other as the class T; raises when it is not one, as ModelAs does.
    template <class T> const T& SameClass(const TDataConvertModel& other) const
    {
        if (const T* typed = dynamic_cast<const T*>(&other))
            return *typed;
        throw CastError(&other, typeid(T));
    }

private:
    static TException CastError(const TDataConvertModel* other, const std::type_info& expected);
};
