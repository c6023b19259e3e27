#pragma once
#include "Utils/core/ZrMonitor.h"
#include <QCollator>
#include <QString>
#include <QStringList>

class TZrIniFile;

// A list of lines shared between threads, with an optional maximum length
// that drops the oldest lines. Lines compare without regard to letter case,
// by the user's locale. Every operation holds the list's lock for its whole
// run; compound steps (take a line and delete it, take all and clear) are
// single operations. An error is reported ("Error in TThreadsafeStringList")
// once the lock is released and the operation gives its neutral result.
class TThreadsafeStringList {
public:
    explicit TThreadsafeStringList(int maxCount = 0);

    void SetMaxCount(int value);  // a new value above 0 trims at once
    int MaxCount();
    int Count();
    void Clear();

    int Add(const QString& addStr);        // the line's index, -1 on error
    bool AddNew(const QString& addStr);    // only when no equal line exists
    void Insert(int index, const QString& s);
    void AddStrings(const QStringList& strings, bool clear);

    QString GetString(int index);          // empty outside the list
    int IndexOf(const QString& s);
    bool Find(const QString& s, int& index);  // binary search of a sorted list
    QString GetText();                     // every line followed by CR LF
    void GetStrings(QStringList& strings, bool clear, int fromPos, int toPos, int maxOutLines);

    QString GetStringAndDelete(int index);
    QString GetTextAndDelete();

    void SetString(int index, const QString& s);
    void Delete(int index);
    void SetText(const QString& value);
    void SetSorted(bool value);
    bool GetSorted();
    void Sort();
    int GetTag();
    void SetTag(int value);

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    void ReadFromINIFile(const TZrIniFile* iniFile, const QString& section, const QString& ident);
    void WriteToINIFile(TZrIniFile* iniFile, const QString& section, const QString& ident);

    bool ValidIndex(int index);

private:
    template <class Body, class Text>
    bool Guard(Text&& text, Body&& body);
    void Trim();
    bool FindLocked(const QString& s, int& index) const;
    int IndexOfLocked(const QString& s) const;
    int AddLocked(const QString& s);
    bool Valid(int index) const { return index >= 0 && index < StrList.size(); }

    int FTag = 0;
    int FMaxCount = 0;
    bool FSorted = false;
    QStringList StrList;
    QCollator FCollator;
    TZrMonitor FMonitor;
};
