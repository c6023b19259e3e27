/*
 * Converts Qt properties to text and back, and builds a few other texts from objects. kindOf sorts
 * a property into a kind, and GetPropertyText and SetPropertyText branch on that kind, so a new
 * kind needs a case in all three. StoreComponentsProps and RestoreComponentsProps use the same
 * texts and share one list guarded by a mutex; Restore finds nothing until Store has run. The
 * remaining functions join ticked list items and give readable C++ type names.
 */
#include "Utils_Props.h"
#include "Utils_Font.h"
#include "Utils/core/Utils_String.h"
#include <QColor>
#include <QFont>
#include <QListWidget>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>

QMetaProperty GetPropInfoByName(const QObject* component, const QString& name)
{
    // A null object or an unknown name gives an invalid property, which kindOf reports as
    // Unsupported, so callers can pass on what they have without testing it.
    if (!component || name.isEmpty())
        return {};
    const QMetaObject* mo = component->metaObject();
    const int index = mo->indexOfProperty(name.toLatin1().constData());
    return index < 0 ? QMetaProperty() : mo->property(index);
}

namespace {

enum class TPropKind { Unsupported, Integer, Int64, Char, Enumeration, Boolean, Set, Float, Single, String, Variant, Font, Color };

TPropKind kindOf(const QMetaProperty& prop)
{
    if (!prop.isValid())
        return TPropKind::Unsupported;
    // Flags must be tested before enumerations, since Qt answers true to isEnumType for a flag
    // type as well; the other way round a set would be read as a single key.
    if (prop.isFlagType())
        return TPropKind::Set;
    // Tested ahead of the type switch because an enumeration has a type id of its own, which would
    // end in the default case.
    if (prop.isEnumType())
        return TPropKind::Enumeration;
    switch (prop.metaType().id()) {
    // Signed and unsigned char count as numbers here; only QChar and plain char are treated as
    // characters.
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
        return TPropKind::Integer;
    case QMetaType::LongLong: case QMetaType::ULongLong: return TPropKind::Int64;
    case QMetaType::QChar: case QMetaType::Char: return TPropKind::Char;
    case QMetaType::Double: return TPropKind::Float;
    case QMetaType::Float: return TPropKind::Single;
    case QMetaType::QString: case QMetaType::QByteArray: return TPropKind::String;
    case QMetaType::QVariant: return TPropKind::Variant;
    case QMetaType::QFont: return TPropKind::Font;
    case QMetaType::Bool: return TPropKind::Boolean;     // an enumeration False, True
    case QMetaType::QColor: return TPropKind::Color;     // an integer colour value
    default: return TPropKind::Unsupported;
    }
}

} // namespace

bool PropertyKindSupported(const QMetaProperty& prop)
{
    return kindOf(prop) != TPropKind::Unsupported;
}

bool GetPropertyText(const QObject* component, const QMetaProperty& prop, QString& text)
{
    const TPropKind kind = kindOf(prop);
    // On false the caller's text is left untouched.
    if (!component || kind == TPropKind::Unsupported)
        return false;
    const QVariant v = prop.read(component);
    switch (kind) {
    case TPropKind::Enumeration: {
        // A value without a key of its own is written as its number.
        const char* key = prop.enumerator().valueToKey(v.toInt());
        text = key ? QString::fromLatin1(key) : QString::number(v.toInt());
        break;
    }
    case TPropKind::Set: {
        const QMetaEnum e = prop.enumerator();
        // With the keys A=1, B=2, AB=3, B2=2 and the value 3 the result is "[A,B]": AB has two
        // bits and is passed over, and B2 repeats a bit already named. No bits give "[]".
        const uint bits = v.toUInt();
        QStringList names;
        uint named = 0;  // one name per member: aliases share a bit
        for (int i = 0; i < e.keyCount(); ++i) {
            const uint member = static_cast<uint>(e.value(i));
            // Single-bit members of at most 32; combined keys are not members.
            if (member != 0 && (member & (member - 1)) == 0 && (bits & member) == member && !(named & member)) {
                names << QString::fromLatin1(e.key(i));
                named |= member;
            }
        }
        text = QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
        break;
    }
    // The digit counts follow the precision of each type. A float 0.1 printed with 15 digits would
    // show 0.100000001490116; with 7 it reads "0.1".
    case TPropKind::Float: text = QString::number(v.toDouble(), 'g', 15); break;
    case TPropKind::Single: text = QString::number(v.toFloat(), 'g', 7); break;
    case TPropKind::Char:
        text = v.metaType().id() == QMetaType::QChar ? QString(v.toChar()) : QString(QChar(v.toInt()));
        break;
    // A font property has no colour, but the text format includes one, so black fills the place;
    // SetPropertyText ignores it on the way back.
    case TPropKind::Font: text = FontToText(v.value<QFont>(), QColor(Qt::black)); break;
    case TPropKind::Variant: text = v.value<QVariant>().toString(); break;
    case TPropKind::Boolean: text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False"); break;
    case TPropKind::Color: text = QString::number(QColorToColor(v.value<QColor>())); break;
    // Integers, 64-bit integers and strings arrive here.
    default: text = v.toString(); break;
    }
    return true;
}

bool SetPropertyText(QObject* component, const QMetaProperty& prop, const QString& text)
{
    const TPropKind kind = kindOf(prop);
    if (!component || kind == TPropKind::Unsupported)
        return false;
    switch (kind) {
    case TPropKind::Integer:
        if (prop.metaType().id() == QMetaType::UInt) {
            // Unsigned: its whole range reads back; anything else is 0.
            const int64_t v = StrToInt64DefSafe(text, 0);
            prop.write(component, v >= 0 && v <= UINT32_MAX ? static_cast<uint>(v) : 0u);
        } else {
            prop.write(component, StrToIntDefSafe(text, 0));
        }
        break;
    case TPropKind::Int64:
        if (prop.metaType().id() == QMetaType::ULongLong) {
            // Beyond the signed range only plain digits; 0 when unreadable.
            int64_t v = 0;
            // A negative number gives 0. A text the signed parse rejects gets a second try as
            // unsigned, which is how 18446744073709551615 is read.
            const qulonglong u = TryStrToInt64(text, v) ? (v >= 0 ? static_cast<qulonglong>(v) : 0) : text.toULongLong();
            prop.write(component, QVariant::fromValue<qulonglong>(u));
        } else {
            prop.write(component, QVariant::fromValue<qlonglong>(StrToInt64DefSafe(text, 0)));
        }
        break;
    case TPropKind::Char:
        // An empty text has no first character and leaves the property alone; of a longer text
        // only the first character counts.
        if (!text.isEmpty())
            prop.write(component, prop.metaType().id() == QMetaType::QChar ? QVariant(text.at(0)) : QVariant(text.at(0).unicode()));
        break;
    case TPropKind::Enumeration: {
        const QMetaEnum e = prop.enumerator();
        // The first key that matches is written; a text that matches none writes nothing.
        for (int i = 0; i < e.keyCount(); ++i)
            if (text.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) {
                prop.write(component, e.value(i));
                break;
            }
        break;
    }
    case TPropKind::Set: {
        // "[A, B]" splits into "A" and "B", and empty pieces are skipped. Names must match in case
        // here, unlike those of an enumeration.
        static const QRegularExpression split(QStringLiteral("[ ,\\[\\]]"));
        const QMetaEnum e = prop.enumerator();
        uint bits = 0;
        for (const QString& name : text.split(split, Qt::SkipEmptyParts))
            for (int i = 0; i < e.keyCount(); ++i)
                if (name == QLatin1String(e.key(i)))
                    bits |= static_cast<uint>(e.value(i));
        // The value is built up from zero, so flags the text does not name are cleared and "[]"
        // empties the set. A combined key adds all its bits.
        prop.write(component, bits);
        break;
    }
    case TPropKind::Float:
    case TPropKind::Single: {
        QString t = text.trimmed();
        // The program's separator and the comma both become a point, so "3,5" reads as 3.5 under
        // any setting. "1,234.5" turns into "1.234.5", fails to parse and changes nothing.
        t.replace(ProgramDecimalSeparator(), QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            prop.write(component, kind == TPropKind::Single ? QVariant(static_cast<float>(d)) : QVariant(d));
        break;
    }
    case TPropKind::Font: {
        // TextToFont works on a copy of the current font, and the property is written only when it
        // returns without an exception.
        QFont f = prop.read(component).value<QFont>();
        try {
            TextToFont(text, f, nullptr);
        } catch (const EZrException&) {
            break;  // an unreadable font text leaves the font as it is
        }
        prop.write(component, f);
        break;
    }
    case TPropKind::Variant: prop.write(component, QVariant(text)); break;
    case TPropKind::Boolean:
        // Only these two words are accepted; a text such as "1" changes nothing.
        if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            prop.write(component, text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0);
        break;
    case TPropKind::Color: {
        QColor c;
        if (TryStringToColor(text, c))
            prop.write(component, c);
        break;
    }
    // Only strings are left for this case.
    default: prop.write(component, text); break;
    }
    // True means that the kind is supported, not that the text could be read or that a value was
    // written.
    return true;
}

QObject* FindComponentZr(QObject* form, const QString& name)
{
    if (!form || name.isEmpty())
        return nullptr;
    if (form->objectName() == name)
        return form;
    // findChild goes through the whole tree below the form, not just its direct children.
    if (QObject* exact = form->findChild<QObject*>(name))
        return exact;
    // Stored names are matched without regard to case.
    for (QObject* child : form->findChildren<QObject*>())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

namespace {
QMutex gStoredPropsLock;
QList<std::pair<QString, QString>> gStoredProps;  // name, value text

// The component and the integer or enumeration property of "component.property".
bool resolveIntegerProp(QObject* form, const QString& entry, QObject*& component, QMetaProperty& prop)
{
    // The first dot divides the entry, so "Edit1.Font.Size" asks Edit1 for a property "Font.Size"
    // and is skipped.
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    component = FindComponentZr(form, entry.left(dot));
    // A component that was not found is null here, which GetPropInfoByName accepts.
    prop = GetPropInfoByName(component, entry.mid(dot + 1));
    const TPropKind kind = kindOf(prop);
    return component && (kind == TPropKind::Integer || kind == TPropKind::Enumeration);
}
} // namespace

void StoreComponentsProps(QObject* form, const QStringList& names)
{
    // Collected without the lock, so no property getter runs while it is held. The assignment
    // below replaces the whole list, including what was stored for another form.
    QList<std::pair<QString, QString>> stored;
    for (const QString& entry : names) {
        QObject* component;
        QMetaProperty prop;
        QString text;
        if (resolveIntegerProp(form, entry, component, prop) && GetPropertyText(component, prop, text))
            stored.append({entry, text});
    }
    QMutexLocker lock(&gStoredPropsLock);
    gStoredProps = stored;
}

void RestoreComponentsProps(QObject* form, const QStringList& names)
{
    // Works on a copy because writing a property can run setters and signal handlers; if one of
    // them called Store with the lock still held, the thread would wait for itself. The shared
    // list is kept, so a Restore can be repeated.
    QList<std::pair<QString, QString>> stored;
    {
        QMutexLocker lock(&gStoredPropsLock);
        stored = gStoredProps;
    }
    // Matched by name, so an entry skipped at either end cannot shift the others.
    for (const QString& entry : names) {
        QObject* component;
        QMetaProperty prop;
        if (!resolveIntegerProp(form, entry, component, prop))
            continue;
        // The full entry text must match exactly, case included, so Restore needs the spelling
        // that was given to Store.
        for (const auto& s : stored)
            if (s.first == entry) {
                SetPropertyText(component, prop, s.second);
                break;
            }
    }
}

QString GetCheckedItemsTextA(const QListWidget* checkList, const QString& delimiter, bool quote)
{
    if (!checkList)
        return QString();
    QStringList items;
    // Items come in row order, not in the order they were ticked; with none ticked the result is
    // empty.
    for (int i = 0; i < checkList->count(); ++i) {
        const QListWidgetItem* item = checkList->item(i);
        if (item->checkState() == Qt::Checked)
            items << (quote ? QuoteSqlText(item->text()) : item->text());
    }
    return items.join(delimiter);
}

QString DemangledTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler returns memory from malloc, hence std::free as the deleter. "4TFoo" becomes
    // "TFoo"; a name it cannot read is returned as it is.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}
