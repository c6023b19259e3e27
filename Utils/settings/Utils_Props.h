#pragma once
#include "Utils/core/ZrException.h"
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QStringList>
#include <type_traits>
#include <typeinfo>

class QListWidget;

// --- Published properties ----------------------------------------------------
// The property of that exact name of the object's class (invalid when none).
QMetaProperty GetPropInfoByName(const QObject* component, const QString& name);

// Texts of properties, by kind: integers as decimal, a character as itself,
// an enumeration by its key name (read back without regard to case), a
// float in general format with "." (precision by the float type), a string
// as itself, a variant as its text, a set of flags as "[A,B]", a font as
// FontToText, a Boolean as the enumeration "False"/"True", a colour as the
// decimal TColor value. False for any other kind, which the settings file's property
// routines treat as the end of their list.
bool PropertyKindSupported(const QMetaProperty& prop);
bool GetPropertyText(const QObject* component, const QMetaProperty& prop, QString& text);
// Writes the value back; a text that cannot be read leaves the property as
// it is (integers that are not numbers become 0). False for an unsupported
// kind.
bool SetPropertyText(QObject* component, const QMetaProperty& prop, const QString& text);

// The object named `name` on the form: the form itself or one of its
// children, an exact name first, else the first whose name matches without
// regard to case (none: nullptr).
QObject* FindComponentZr(QObject* form, const QString& name);

// Names are "component.property". Store keeps the current values of the
// integer and enumeration properties named in one program-wide list;
// Restore writes them back. Names whose component or property does not
// exist are skipped.
void StoreComponentsProps(QObject* form, const QStringList& names);
void RestoreComponentsProps(QObject* form, const QStringList& names);

// --- Check lists ---------------------------------------------------------------
// The ticked items joined by `delimiter`, each in single quotes with inner
// quotes doubled when `quote` is set.
QString GetCheckedItemsTextA(const QListWidget* checkList, const QString& delimiter, bool quote);

// --- Releasing objects -----------------------------------------------------------
QString DemangledTypeName(const std::type_info& type);

template <class T>
QString ZrClassName(const T* object)
{
    if (!object)
        return QStringLiteral("nil");
    if constexpr (std::is_base_of_v<QObject, T>) {
        return QString::fromLatin1(object->metaObject()->className());
    } else {
        return DemangledTypeName(typeid(*object));
    }
}

struct TObjectHelper {
    // Frees `self` and clears `variable`, which must hold `self`; otherwise
    // nothing is freed and "Error TObjectHelper.Free! <held> <> <freed>" is
    // raised (an empty side is named "nil").
    template <class T, class V>
    static void Free(T* self, V*& variable)
    {
        if (variable != self)
            throw EZrException(QStringLiteral("Error TObjectHelper.Free! ") + ZrClassName(variable) + QStringLiteral(" <> ") +
                               ZrClassName(self));
        variable = nullptr;
        delete self;
    }
};
