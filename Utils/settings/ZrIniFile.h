#pragma once
#include "Utils/core/ZrMonitor.h"
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class QComboBox;
class QFont;
class QListWidget;
class QObject;
class QWidget;

// One entry of a settings file: FName is section + "/" + key.
class TNameValueRec {
public:
    TNameValueRec() = default;
    TNameValueRec(QString name, QString value, qsizetype sectionEnd = -1)
        : FName(std::move(name)), FValue(std::move(value)), FSectionEnd(sectionEnd)
    {
    }
    const QString& Name() const { return FName; }
    const QString& Value() const { return FValue; }

    QString FName;
    QString FValue;
    // Where the section name ends in FName (the index of its "/"); -1: at
    // the first "/". A section name may itself hold "/".
    qsizetype FSectionEnd = -1;
};

// The settings file of every deliverable: the whole file in memory as one
// list of entries sorted by name (ordinal, case-sensitive), found by binary
// search. Typed readers return the caller's default for a missing or empty
// entry. The file is written only when something changed, in the program's
// ANSI code page, through a temporary file that replaces the old one.
// Every operation holds the object's own (re-entrant) lock; messages are
// shown only after the lock is released.
class TZrIniFile {
public:
    explicit TZrIniFile(const QString& fileName = QString());
    ~TZrIniFile();
    TZrIniFile(const TZrIniFile&) = delete;
    TZrIniFile& operator=(const TZrIniFile&) = delete;

    // --- File handling -----------------------------------------------------
    QString FileName() const;
    bool Changed() const;
    // True after the object's own file existed but could not be read: the
    // object then refuses to overwrite that file until a load succeeds or
    // the object is given another file.
    bool LoadFailed() const;
    void LoadNewIniFile(const QString& fileName, bool saveCurrIniFile);
    void ReloadIniFile();
    void CopyFromFile(const QString& fileName);
    // Saves return whether the file was written; a failure is reported and
    // leaves the object marked changed.
    bool SaveIfChanged();
    bool SaveAnyWay();
    bool SaveIniFileAs(const QString& fileName);
    bool CopyToFile(const QString& fileName);
    void Clear();
    // The text a save writes (header, sections, CR LF after every line).
    QString ToText() const;

    // --- Sections ----------------------------------------------------------
    bool SectionExists(const QString& section) const;
    void GetSectionList(QStringList& sections) const;
    void ReadSection(const QString& section, QStringList& toString) const;
    void EraseSection(const QString& section);
    void RenameSection(const QString& oldSectionName, const QString& newSectioName);
    void CopySection(const TZrIniFile& fromIni, const QString& secFromName, const QString& secToName,
                     bool clearIniSectionBeforeCopy);

    // --- Entries -----------------------------------------------------------
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void DeleteString(const QString& section, const QString& ident);
    bool GetNameIndex(const QString& section, const QString& ident, int& index) const;
    int Count() const;
    TNameValueRec Entry(int index) const;

    int32_t ReadInteger(const QString& section, const QString& ident, int32_t defaultValue,
                        bool outExceptInfo = true) const;
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    int64_t ReadInt64(const QString& section, const QString& ident, int64_t defaultValue,
                      bool outExceptInfo = true) const;
    void WriteInt64(const QString& section, const QString& ident, int64_t value);
    uint64_t ReadUInt64(const QString& section, const QString& ident, uint64_t defaultValue,
                        bool outExceptInfo = true) const;
    void WriteUInt64(const QString& section, const QString& ident, uint64_t value);
    int32_t ReadIntegerHex(const QString& section, const QString& ident, int32_t defaultValue) const;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    QChar ReadChar(const QString& section, const QString& ident, QChar defaultValue) const;
    void WriteChar(const QString& section, const QString& ident, QChar value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    QColor ReadColor(const QString& section, const QString& ident, const QColor& defaultValue) const;
    void WriteColor(const QString& section, const QString& ident, const QColor& value);
    // A font's colour is not part of QFont: it travels in `fontColor`.
    // Throws EZrException when the stored colour field cannot be read (the
    // fields before it are already applied).
    void ReadFont(QFont& setFont, const QString& section, const QString& ident, const QFont& defFont,
                  QColor* fontColor = nullptr, const QColor& defColor = Qt::black) const;
    void WriteFont(const QString& section, const QString& ident, const QFont& font,
                   const QColor& fontColor = Qt::black);
    // Rectangles are stored as left, top, right, bottom with right and bottom
    // exclusive: [0,0,800,600] is an 800 x 600 rectangle.
    QRect ReadRect(const QString& section, const QString& ident, const QRect& defaultValue) const;
    void WriteRect(const QString& section, const QString& ident, const QRect& value);
    QPoint ReadPoint(const QString& section, const QString& ident, const QPoint& defaultValue) const;
    void WritePoint(const QString& section, const QString& ident, const QPoint& value);
    QString ReadStringWithoutMarks(const QString& section, const QString& ident, const QString& defaultValue) const;
    void ReadStringToStrings(QStringList& strings, const QString& section, const QString& ident,
                             const QString& defaultValue, const QString& delim) const;
    void WriteStringsToString(QStringList& strings, const QString& section, const QString& ident,
                              const QString& delim);

    // --- Lists -------------------------------------------------------------
    void WriteList(const QString& section, const QString& ident, const QStringList& list, QWidget* form = nullptr);
    void ReadListParam(const QString& section, const QString& ident, bool append, QStringList& list,
                       const QStringList* defaultList, bool useDefaultIfEmpty) const;
    void ReadClearList(const QString& section, const QString& ident, QStringList& list,
                       const QStringList* defaultList = nullptr, bool useDefaultIfEmpty = false) const;
    void ReadList(const QString& section, const QString& ident, QStringList& list,
                  const QStringList* defaultList = nullptr, bool useDefaultIfEmpty = false) const;

    // --- Window controls ---------------------------------------------------
    // A check list box is a QListWidget with checkable items; a combo box
    // that is not editable is a drop-down list.
    QString ReadComboBox(const QString& section, const QString& ident, const QString& defaultValue,
                         QComboBox* comboBox, bool firstIfNotFound) const;
    int WriteCheckListBox(const QString& section, const QString& ident, const QListWidget* checkList);
    int ReadCheckListBox(const QString& section, const QString& ident, QListWidget* checkList) const;
    void ReadFloatCheckListBox(const QString& section, const QString& ident, QListWidget* checkList,
                               QChar sourceDecimalSeparator) const;
    // The skinned controls are the same Qt controls.
    QString ReadComboBoxA(const QString& section, const QString& ident, const QString& defaultValue,
                          QComboBox* comboBox, bool firstIfNotFound) const
    {
        return ReadComboBox(section, ident, defaultValue, comboBox, firstIfNotFound);
    }
    int WriteCheckListBoxA(const QString& section, const QString& ident, const QListWidget* checkList)
    {
        return WriteCheckListBox(section, ident, checkList);
    }
    int ReadCheckListBoxA(const QString& section, const QString& ident, QListWidget* checkList) const
    {
        return ReadCheckListBox(section, ident, checkList);
    }

    // Meta-properties of a window and its children, in the section named
    // after the window (its object name), keys component + "_" + property.
    // propList entries are component name + "." + property name.
    void SaveCompProp(QObject* formOwner, const QStringList& propList);
    void RestoreCompProp(QObject* formOwner, const QStringList& propList);

    bool SaveWhenExit = false;

private:
    int FindSection(const QString& section) const;  // first index or -1
    bool SaveToFile(const QString& fileName, bool ownFile);
    void LoadFrom(const QString& fileName, bool takeFileName);
    void Report(const QString& text, const QString& caption) const;
    void MarkChanged() { FChanged = true; }

    std::vector<TNameValueRec> FNameValueRec;
    QString FFileName;
    QByteArray FEncoding;  // codec name; empty: the ANSI code page
    QObject* FComponent = nullptr;
    bool FChanged = false;
    bool FLoadFailed = false;

    mutable TZrMonitor FMonitor;
};

// Parses the text of a settings file into sorted, duplicate-free entries
// (the first of several equal names survives).
std::vector<TNameValueRec> ParseIniText(const QString& text);

// Text forms shared with other routines that store these values.
QString ColorToIniText(const QColor& color);
bool IniTextToColor(const QString& text, QColor& color);
QString FontToIniText(const QFont& font, const QColor& fontColor);
// Throws EZrException when the colour field cannot be read.
void IniTextToFont(const QString& text, QFont& font, QColor* fontColor);

// One-shot access: a temporary settings object for one value.
QString IniReadStringOnce(const QString& fileName, const QString& section, const QString& ident,
                          const QString& defaultValue);
bool IniReadBoolOnce(const QString& fileName, const QString& section, const QString& ident, bool defaultValue);
void IniWriteBoolOnce(const QString& fileName, const QString& section, const QString& ident, bool value);
