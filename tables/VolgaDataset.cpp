#include "VolgaDataset.h"
#include "VolgaFilter.h"
#include "VolgaSession.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Thread.h"
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QMutex>
#include <algorithm>
#include <cmath>

namespace Volga {

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

const QString MsgNoRecords = QStringLiteral("Number of records is equal to 0");
const QString MsgClosed = QStringLiteral("Cannot do this operation on closed dataset");

QString Base62(int64_t value, int digits)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString s(digits, QLatin1Char('0'));
    for (int i = digits - 1; i >= 0; --i) {
        s[i] = QLatin1Char(alphabet[value % 62]);
        value /= 62;
    }
    return s;
}

// Stored form of the date kinds and TDateTime.
int64_t DateTimeToStoredMs(TDateTime value) { return DateTimeToMSecs(value) + int64_t(VolgaDateDelta) * MSecsPerDay; }
// A stored value that is no date reads as 0, as an empty one does.
TDateTime StoredMsToDateTime(double stamp)
{
    TDateTime value;
    return VolgaStampToDateTime(stamp, value) ? value : 0;
}

bool ZeroIsValue(TVolgaFieldType t)
{
    return t == vftSmallInt || t == vftInteger || t == vftBoolean || t == vftDouble || t == vftCurrency || t == vftTime || t == vftAutoInc;
}

}  // namespace

QString VolgaUniqueCode(const QDateTime& now)
{
    static QMutex lock;
    static int counter = -1;
    const QDate date = now.date();
    const QTime time = now.time();
    int c;
    {
        QMutexLocker locker(&lock);
        counter = counter < 0 ? time.hour() * 60 + time.minute() : (counter + 1) % 3844;
        c = counter;
    }
    const int64_t hours = QDate(2000, 11, 1).daysTo(date) * 24 + time.hour();
    const int64_t part1 = ((hours % 238328) + 238328) % 238328;
    const int64_t part2 = (time.minute() * 60 + time.second()) % 3844;
    const int64_t part3 = (int64_t(time.msec() / 10) * 3844 / 2 + c) % 238328;
    return Base62(part1, 3) + Base62(part2, 2) + Base62(part3, 3);
}

TVolgaFieldType VolgaTypeOf(TFieldType type, int size)
{
    switch (type) {
    case TFieldType::ftString: return size <= 35 ? vftSmallStr : vftString;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: return vftSmallInt;
    case TFieldType::ftInteger: return vftInteger;
    case TFieldType::ftBoolean: return vftBoolean;
    case TFieldType::ftFloat: return vftDouble;
    case TFieldType::ftCurrency: return vftCurrency;
    case TFieldType::ftDate: return vftDate;
    case TFieldType::ftTime: return vftTime;
    case TFieldType::ftDateTime: return vftDateTime;
    case TFieldType::ftAutoInc: return vftAutoInc;
    case TFieldType::ftLargeint: return vftLargeInt;
    case TFieldType::ftBlob: return vftBlob;
    case TFieldType::ftMemo: return vftMemo;
    case TFieldType::ftFmtMemo: return vftFmtMemo;
    case TFieldType::ftGraphic: return vftGraphic;
    case TFieldType::ftUnknown: break;
    }
    return vftUnknown;
}

TFieldType FieldTypeOf(TVolgaFieldType type)
{
    static const TFieldType map[VolgaFieldTypeCount] = {
        TFieldType::ftUnknown, TFieldType::ftSmallint, TFieldType::ftInteger,  TFieldType::ftLargeint,
        TFieldType::ftBoolean, TFieldType::ftFloat,    TFieldType::ftCurrency, TFieldType::ftDate,
        TFieldType::ftTime,    TFieldType::ftDateTime, TFieldType::ftAutoInc,  TFieldType::ftString,
        TFieldType::ftString,  TFieldType::ftBlob,     TFieldType::ftMemo,     TFieldType::ftFmtMemo,
        TFieldType::ftGraphic};
    return map[type];
}

// ---------------------------------------------------------------- field object

bool TZrField::IsNull() const
{
    const TVolgaRecBuf* buf = FDataSet->ActiveBuf();
    if (!buf)
        return true;
    const TVolgaField& f = *FDataSet->FCursor->GetFieldInfo(FFieldNo);
    return !ZeroIsValue(f.DataType) && FDataSet->FCursor->IsEmptyValue(f, *buf);
}

QVariant TZrField::Value() const { return ValueIn(FDataSet->ActiveBuf()); }

QVariant TZrField::ValueIn(const TVolgaRecBuf* buf) const
{
    if (!buf)
        return QVariant();
    const TVolgaCursor& c = *FDataSet->FCursor;
    const TVolgaField& f = *c.GetFieldInfo(FFieldNo);
    if (!ZeroIsValue(f.DataType) && c.IsEmptyValue(f, *buf))
        return QVariant();
    switch (f.DataType) {
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc: return QVariant(int(c.GetInt(f, *buf)));
    case vftLargeInt: return QVariant(qlonglong(c.GetInt(f, *buf)));
    case vftBoolean: return QVariant(c.GetInt(f, *buf) != 0);
    case vftDouble:
    case vftCurrency: return QVariant(c.GetFloat(f, *buf));
    case vftDate: return QVariant(DateTimeToQDate(TDateTime(c.GetInt(f, *buf) - VolgaDateDelta)));
    case vftTime: return QVariant(QTime::fromMSecsSinceStartOfDay(int(c.GetInt(f, *buf) % MSecsPerDay)));
    case vftDateTime: {
        TDateTime value;
        return QVariant(VolgaStampToDateTime(c.GetFloat(f, *buf), value) ? DateTimeToQDateTime(value) : QDateTime());
    }
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo: return QVariant(AnsiToString(c.GetBytes(f, *buf)));
    case vftBlob:
    case vftGraphic: return QVariant(c.GetBytes(f, *buf));
    case vftUnknown: break;
    }
    return QVariant();
}

void TZrField::SetValue(const QVariant& value)
{
    FDataSet->WriteField(*this, [&](const TVolgaField& f, TVolgaRecBuf& buf) { TVolgaDataset::StoreVariant(*FDataSet->FCursor, f, buf, value); });
}

void TVolgaDataset::StoreVariant(const TVolgaCursor& c, const TVolgaField& f, TVolgaRecBuf& buf, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        c.ClearValue(f, buf);
        return;
    }
    switch (f.DataType) {
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc:
    case vftLargeInt:
        if (value.typeId() == QMetaType::QString)
            c.SetFieldText(f, buf, value.toString());
        else
            c.SetInt(f, buf, value.toLongLong());
        break;
    case vftBoolean:
        if (value.typeId() == QMetaType::QString)
            c.SetFieldText(f, buf, value.toString());
        else
            c.SetInt(f, buf, value.toBool() ? -1 : 0);
        break;
    case vftDouble:
    case vftCurrency:
        if (value.typeId() == QMetaType::QString)
            c.SetFieldText(f, buf, value.toString());
        else
            c.SetFloat(f, buf, value.toDouble());
        break;
    case vftDate:
    case vftTime:
    case vftDateTime: {
        TDateTime dt;
        const int id = value.typeId();
        if (id == QMetaType::QDate)
            dt = QDateToDateTime(value.toDate());
        else if (id == QMetaType::QTime)
            dt = value.toTime().msecsSinceStartOfDay() / double(MSecsPerDay);
        else if (id == QMetaType::QDateTime)
            dt = QDateTimeToDateTime(value.toDateTime().toUTC());
        else if (id == QMetaType::QString) {
            c.SetFieldText(f, buf, value.toString());
            return;
        } else
            dt = value.toDouble();
        if (!IsValidDateTime(dt))  // no date: stored empty
            c.ClearValue(f, buf);
        else if (f.DataType == vftDate)
            c.SetInt(f, buf, int64_t(std::floor(dt)) + VolgaDateDelta);
        else if (f.DataType == vftTime)
            c.SetInt(f, buf, DateTimeToMSecs(dt - std::floor(dt)));
        else
            c.SetFloat(f, buf, double(DateTimeToStoredMs(dt)));
        break;
    }
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo:
        c.SetBytes(f, buf, value.typeId() == QMetaType::QByteArray ? value.toByteArray() : StringToAnsi(value.toString()));
        break;
    case vftBlob:
    case vftGraphic: c.SetBytes(f, buf, value.toByteArray()); break;
    case vftUnknown: break;
    }
}

QString TZrField::AsString() const
{
    const TVolgaRecBuf* buf = FDataSet->ActiveBuf();
    if (!buf || IsNull())
        return QString();
    const TVolgaCursor& c = *FDataSet->FCursor;
    const TVolgaField& f = *c.GetFieldInfo(FFieldNo);
    if (IsBlobType(f.DataType))
        return AnsiToString(c.GetBytes(f, *buf));
    if (f.DataType == vftBoolean)
        return c.GetInt(f, *buf) ? QStringLiteral("True") : QStringLiteral("False");
    // Up to 15 significant digits: the value as text (copies, groups, keys) keeps
    // what the six decimals of the display text would round away.
    if (f.DataType == vftDouble || f.DataType == vftCurrency)
        return FloatToStrWithSeparator(c.GetFloat(f, *buf), QLatin1Char('.'));
    return c.FieldText(f, *buf, true);
}

void TZrField::SetAsString(const QString& value)
{
    FDataSet->WriteField(*this, [&](const TVolgaField& f, TVolgaRecBuf& buf) { FDataSet->FCursor->SetFieldText(f, buf, value); });
}

int64_t TZrField::AsLargeInt() const
{
    const TVolgaRecBuf* buf = FDataSet->ActiveBuf();
    return buf ? FDataSet->FCursor->GetInt(*FDataSet->FCursor->GetFieldInfo(FFieldNo), *buf) : 0;
}

double TZrField::AsFloat() const
{
    const TVolgaRecBuf* buf = FDataSet->ActiveBuf();
    if (!buf)
        return 0;
    const TVolgaField& f = *FDataSet->FCursor->GetFieldInfo(FFieldNo);
    if (f.DataType == vftDate || f.DataType == vftTime || f.DataType == vftDateTime)
        return AsDateTime();
    return FDataSet->FCursor->GetFloat(f, *buf);
}

bool TZrField::AsBoolean() const { return AsLargeInt() != 0; }

TDateTime TZrField::AsDateTime() const
{
    const TVolgaRecBuf* buf = FDataSet->ActiveBuf();
    if (!buf || IsNull())
        return 0;
    const TVolgaCursor& c = *FDataSet->FCursor;
    const TVolgaField& f = *c.GetFieldInfo(FFieldNo);
    switch (f.DataType) {
    case vftDate: return TDateTime(c.GetInt(f, *buf) - VolgaDateDelta);
    case vftTime: return double(c.GetInt(f, *buf)) / double(MSecsPerDay);
    case vftDateTime: return StoredMsToDateTime(c.GetFloat(f, *buf));
    default: return c.GetFloat(f, *buf);
    }
}

void TZrField::SetAsDateTime(TDateTime value) { SetValue(QVariant(value)); }

QByteArray TZrField::AsBytes() const
{
    const TVolgaRecBuf* buf = FDataSet->ActiveBuf();
    return buf ? FDataSet->FCursor->GetBytes(*FDataSet->FCursor->GetFieldInfo(FFieldNo), *buf) : QByteArray();
}

void TZrField::SetAsBytes(const QByteArray& value) { SetValue(QVariant(value)); }

void TZrField::Clear() { SetValue(QVariant()); }

// ---------------------------------------------------------------- data set

TVolgaDataset::TVolgaDataset() = default;

TVolgaDataset::~TVolgaDataset()
{
    FDisableCount = 0;
    Notify(deDestroying);
    if (FMasterSource)
        FMasterSource->RemoveObserver(this);
    if (FDatabase)
        FDatabase->Detach(this);
}

void TVolgaDataset::CheckOpen() const
{
    if (!Active() || !FCursor)
        Fail(MsgClosed);
}

const TVolgaRecBuf* TVolgaDataset::ActiveBuf() const
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return &FEditBuf;
    if (FState == TDataSetState::dsSetKey && FActiveKey)
        return &FActiveKey->Data;
    const PVolgaRecord rec = CurrentRecord();
    return rec ? &rec->Data : nullptr;
}

PVolgaRecord TVolgaDataset::CurrentRecord() const
{
    return FPos >= 0 && FPos < int(FSortList.size()) ? FSortList[size_t(FPos)] : nullptr;
}

void TVolgaDataset::Notify(TDataEvent event)
{
    if (FDisableCount > 0)
        return;
    const auto observers = FObservers;
    for (const auto& o : observers)
        o.second(event);
}

void TVolgaDataset::AddObserver(const void* key, std::function<void(TDataEvent)> handler)
{
    RemoveObserver(key);
    FObservers.emplace_back(key, std::move(handler));
}

void TVolgaDataset::RemoveObserver(const void* key)
{
    std::erase_if(FObservers, [key](const auto& o) { return o.first == key; });
}

void TVolgaDataset::EnableControls()
{
    if (FDisableCount > 0 && --FDisableCount == 0)
        Notify(deDataSetChange);
}

void TVolgaDataset::IncNeedToSave()
{
    if (++FNeedToSave == 1) {
        if (FDatabase)
            FDatabase->SetUpdated(this, true);
        if (OnNeedToSaveChange)
            OnNeedToSaveChange(*this);
    }
}

void TVolgaDataset::DecNeedToSave()
{
    if (FNeedToSave > 0 && --FNeedToSave == 0) {
        if (FDatabase)
            FDatabase->SetUpdated(this, false);
        if (OnNeedToSaveChange)
            OnNeedToSaveChange(*this);
    }
}

void TVolgaDataset::ResetNeedToSave()
{
    const bool was = FNeedToSave > 0;
    FNeedToSave = 0;
    if (FDatabase)
        FDatabase->SetUpdated(this, false);
    if (was && OnNeedToSaveChange)
        OnNeedToSaveChange(*this);
}

void TVolgaDataset::SetOriginToFields()
{
    for (auto& f : FFields)
        f->Origin = Origin;
}

void TVolgaDataset::Open()
{
    if (Active())
        return;
    QElapsedTimer timer;
    timer.start();
    OpenCursor();
    FCursor->OnCallback = [this](int percent) {
        if (OnCallback)
            OnCallback(*this, percent);
    };
    FCursor->OnDestroyRec = [this](void* data) {
        if (OnDestroyRecordData)
            OnDestroyRecordData(*this, data);
    };
    FFields.clear();
    for (const TVolgaField& vf : FCursor->FieldInfo()) {
        auto f = std::make_unique<TZrField>(this, vf.Index);
        f->FieldName = vf.Name;
        f->DisplayLabel = vf.Name;
        f->DataType = FieldTypeOf(vf.DataType);
        f->Size = (vf.DataType == vftSmallStr || vf.DataType == vftString || vf.DataType == vftUnknown) ? vf.Size : 0;
        f->Alignment = vf.Align;
        if (vf.DataType == vftDouble)
            f->DisplayFormat = QStringLiteral("0.######");
        FFields.push_back(std::move(f));
    }
    SetOriginToFields();
    FState = TDataSetState::dsBrowse;
    if (FDatabase)
        FDatabase->Register(this);
    try {
        PrepareKeys();
        if (FMasterSource)
            TakeMasterRange();
        BuildSortList();
    } catch (...) {
        Close();
        throw;
    }
    FPos = FSortList.empty() ? -1 : 0;
    FBof = true;
    FEof = FSortList.empty();
    FLoadTime = timer.elapsed();
    Notify(deLayoutChange);
    if (AfterOpen)
        AfterOpen(*this);
}

void TVolgaDataset::Close()
{
    if (!Active())
        return;
    if (!FClones.empty())
        Fail(QStringLiteral("Cloned tables are not closed before source dataset is closed!"));
    if (BeforeClose)
        BeforeClose(*this);
    FEditBuf = TVolgaRecBuf();
    FEditRec = nullptr;
    FSortList.clear();
    FFields.clear();
    FPos = -1;
    FBof = FEof = true;
    FIsSorted = FIsRanged = false;
    FActiveKey = nullptr;
    for (TKeyBuffer& k : FKeys)
        k = TKeyBuffer();
    FState = TDataSetState::dsInactive;
    ResetNeedToSave();  // unsaved changes are dropped
    if (FDatabase)
        FDatabase->Unregister(this);
    CloseCursor();
    Notify(deLayoutChange);
}

void TVolgaDataset::Reopen()
{
    // The range in force survives; its key values are taken again on the new store.
    const bool ranged = FIsRanged && !FMasterSource;
    QVariantList ends[2];
    bool exclusive[2] = {false, false};
    if (ranged)
        for (int k = 0; k < 2; ++k) {
            const TKeyBuffer& key = FKeys[kiRangeStart + k];
            for (int i = 0; i < key.FieldCount; ++i)
                ends[k] << key.Fields[size_t(i)]->ValueIn(&key.Data);
            exclusive[k] = key.Exclusive;
        }
    FSortList.clear();
    FEditRec = nullptr;
    FState = TDataSetState::dsInactive;
    FActiveKey = nullptr;
    for (TKeyBuffer& k : FKeys)
        k = TKeyBuffer();  // their fields belong to the old store
    FIsRanged = false;
    CloseCursor();
    FFields.clear();
    Open();
    if (ranged) {
        PrepareKeys();
        FillKey(FKeys[kiRangeStart], ends[0]);
        FillKey(FKeys[kiRangeEnd], ends[1]);
        FKeys[kiRangeStart].Exclusive = exclusive[0];
        FKeys[kiRangeEnd].Exclusive = exclusive[1];
        FIsRanged = true;
        SortRecords(true);
    }
}

void TVolgaDataset::Refresh()
{
    CheckOpen();
    CheckBrowseMode();
    const auto keys = FCursor->ResolveFields(UniqueFieldNames);
    QStringList remembered;
    if (const PVolgaRecord rec = CurrentRecord())
        for (const TVolgaField* f : keys)
            remembered << FCursor->FieldText(*f, rec->Data, true);
    const int recNo = RecNo();
    if (NeedToSave()) {
        ApplyUpdates();
        CommitUpdates();
    }
    Reopen();
    if (keys.empty() || remembered.isEmpty() || !LocateTexts(FCursor->ResolveFields(UniqueFieldNames), remembered))
        SetRecNo(recNo);
}

void TVolgaDataset::SortRecords(bool toFirst)
{
    CheckOpen();
    const PVolgaRecord current = CurrentRecord();
    BuildSortList();
    auto it = std::find(FSortList.begin(), FSortList.end(), current);
    FPos = FSortList.empty() ? -1 : ((toFirst || it == FSortList.end()) ? 0 : int(it - FSortList.begin()));
    FBof = FPos <= 0;
    FEof = FSortList.empty();
    Notify(deDataSetChange);
}

// ---------------------------------------------------------------- navigation

void TVolgaDataset::First()
{
    CheckBrowseMode();
    FPos = FSortList.empty() ? -1 : 0;
    FBof = true;
    FEof = FSortList.empty();
    Notify(deScroll);
    if (AfterScroll)
        AfterScroll(*this);
}

void TVolgaDataset::Last()
{
    CheckBrowseMode();
    FPos = int(FSortList.size()) - 1;
    FEof = true;
    FBof = FSortList.empty();
    Notify(deScroll);
    if (AfterScroll)
        AfterScroll(*this);
}

int TVolgaDataset::MoveBy(int distance)
{
    CheckBrowseMode();
    const int count = int(FSortList.size());
    if (count == 0) {
        FBof = FEof = true;
        return 0;
    }
    const int target = std::clamp(FPos + distance, 0, count - 1);
    const int moved = target - FPos;
    FBof = distance < 0 && FPos + distance < 0;
    FEof = distance > 0 && FPos + distance > count - 1;
    FPos = target;
    if (moved != 0) {
        Notify(deScroll);
        if (AfterScroll)
            AfterScroll(*this);
    }
    return moved;
}

void TVolgaDataset::Next() { MoveBy(1); }
void TVolgaDataset::Prior() { MoveBy(-1); }

int TVolgaDataset::RecNo() const { return (FState == TDataSetState::dsInsert) ? 0 : FPos + 1; }

void TVolgaDataset::SetRecNo(int value)
{
    CheckBrowseMode();
    if (FSortList.empty())
        return;
    FPos = std::clamp(value, 1, int(FSortList.size())) - 1;
    FBof = FEof = false;
    Notify(deScroll);
    if (AfterScroll)
        AfterScroll(*this);
}

TBookmark TVolgaDataset::GetBookmark() const { return CurrentRecord(); }

bool TVolgaDataset::BookmarkValid(TBookmark bookmark) const
{
    return bookmark && std::find(FSortList.begin(), FSortList.end(), bookmark) != FSortList.end();
}

void TVolgaDataset::GotoBookmark(TBookmark bookmark)
{
    CheckBrowseMode();
    auto it = std::find(FSortList.begin(), FSortList.end(), bookmark);
    if (!bookmark || it == FSortList.end())
        Fail(QStringLiteral("Record is not found"));
    FPos = int(it - FSortList.begin());
    FBof = FEof = false;
    Notify(deScroll);
    if (AfterScroll)
        AfterScroll(*this);
}

int TVolgaDataset::CompareBookmarks(TBookmark a, TBookmark b)
{
    if (a == b)
        return 0;
    if (!a || !b)
        return a ? 1 : -1;
    return std::less<TBookmark>()(a, b) ? -1 : 1;
}

// ---------------------------------------------------------------- editing

void TVolgaDataset::ApplyDefaults(TVolgaRecBuf& buf)
{
    // The clock is read once, and only for a record that has defaults:
    // reading the local time checks the zone file each time.
    QDateTime now;
    for (const auto& field : FFields) {
        const TVolgaField& f = *FCursor->GetFieldInfo(field->FieldNo());
        const QString text = field->DefaultExpression.isEmpty() ? f.DefValue : field->DefaultExpression;
        if (text.isEmpty() || f.DataType == vftAutoInc)
            continue;
        if (!now.isValid())
            now = QDateTime::currentDateTime();
        const QString upper = text.trimmed().toUpper();
        if (f.DataType == vftDate && upper == QLatin1String("TODAY"))
            FCursor->SetInt(f, buf, int64_t(QDateToDateTime(now.date())) + VolgaDateDelta);
        else if (f.DataType == vftDateTime && upper == QLatin1String("NOW"))
            FCursor->SetFloat(f, buf, double(DateTimeToStoredMs(QDateToDateTime(now.date()) + now.time().msecsSinceStartOfDay() / double(MSecsPerDay))));
        else if (f.DataType == vftTime && upper == QLatin1String("NOW"))
            FCursor->SetInt(f, buf, now.time().msecsSinceStartOfDay());
        else if ((f.DataType == vftString || f.DataType == vftSmallStr) && upper == QLatin1String("UNICOD"))
            FCursor->SetBytes(f, buf, VolgaUniqueCode(now).toLatin1());
        else
            FCursor->SetFieldText(f, buf, text);
    }
}

void TVolgaDataset::Append()
{
    CheckOpen();
    CheckBrowseMode();
    if (ReadOnly)
        Fail(QStringLiteral("You have read only access, you can not add records!"));
    FEditBuf = FCursor->NewBuf();
    FEditRec = nullptr;
    ApplyDefaults(FEditBuf);
    TakeMasterValues(FEditBuf);
    FState = TDataSetState::dsInsert;
    IncNeedToSave();
    if (OnNewRecord)
        OnNewRecord(*this);
    Notify(deRecordChange);
}

void TVolgaDataset::Edit()
{
    CheckOpen();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    if (ReadOnly || RecReadOnly)
        Fail(QStringLiteral("Read-only record cannot be changed"));
    if (FSortList.empty()) {
        Append();
        return;
    }
    const PVolgaRecord rec = CurrentRecord();
    if (!rec)
        Fail(MsgNoRecords);
    if (!TVolgaCursor::IsLive(rec))
        return;  // a deleted record is not edited
    FEditMadeUndo = !rec->OldData && rec->Status != vusInserted;
    if (FEditMadeUndo)
        FCursor->CreateUndoCopy(rec);
    FEditBuf = rec->Data;
    FEditRec = rec;
    FState = TDataSetState::dsEdit;
    IncNeedToSave();
    Notify(deRecordChange);
}

void TVolgaDataset::Post()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    if (BeforePost)
        BeforePost(*this);
    const bool inserting = FState == TDataSetState::dsInsert;
    const QString prefix = inserting ? QStringLiteral("Error saving new record: ") : QStringLiteral("Error saving record: ");
    if (auto* table = dynamic_cast<TVolgaTable*>(this); table && table->CheckKeyViolation && !UniqueFieldNames.isEmpty()
        && FCursor->CheckDuplicate(FEditBuf, FEditRec, UniqueFieldNames))
        Fail(prefix + QStringLiteral("Key violation"));
    // An edit that moves a record's key leaves the list out of key order.
    if (!inserting && FIsSorted && FEditRec && CompareKeyed(FKeys[kiIndex], int(FKeys[kiIndex].KeyFI.size()), FEditBuf, FEditRec->Data, false) != 0)
        FIsSorted = false;
    QString msg;
    const PVolgaRecord rec = FCursor->SaveRecord(FEditBuf, FEditRec, msg);
    if (!rec)
        Fail(prefix + msg);
    FState = TDataSetState::dsBrowse;
    FEditBuf = TVolgaRecBuf();
    FEditRec = nullptr;
    if (inserting) {
        FSortList.push_back(rec);
        FPos = int(FSortList.size()) - 1;
        FBof = FEof = false;
        PlaceNewRecord();
    }
    Notify(inserting ? deDataSetChange : deRecordChange);
    if (AfterPost)
        AfterPost(*this);
}

void TVolgaDataset::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    // The record keeps what was posted before this edit; only the undo copy
    // made by this edit (for an unmodified record) goes.
    if (FState == TDataSetState::dsEdit && FEditRec && FEditMadeUndo && FEditRec->Status == vusUnmodified)
        FEditRec->OldData.reset();
    FState = TDataSetState::dsBrowse;
    FEditBuf = TVolgaRecBuf();
    FEditRec = nullptr;
    FEditMadeUndo = false;
    DecNeedToSave();
    Notify(deRecordChange);
}

void TVolgaDataset::CheckBrowseMode()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
}

void TVolgaDataset::Delete()
{
    CheckOpen();
    if (ReadOnly || RecReadOnly)
        Fail(QStringLiteral("Read-only record cannot be deleted"));
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FState == TDataSetState::dsEdit)
        Cancel();
    const PVolgaRecord rec = CurrentRecord();
    if (!rec)
        Fail(MsgNoRecords);
    QString msg;
    if (!FCursor->DeleteRecord(rec, msg))
        Fail(QStringLiteral("Error deleting record: ") + msg);
    FSortList.erase(FSortList.begin() + FPos);
    if (FPos >= int(FSortList.size()))
        FPos = int(FSortList.size()) - 1;
    FEof = FSortList.empty();
    FBof = FSortList.empty();
    IncNeedToSave();
    Notify(deDataSetChange);
}

void TVolgaDataset::WriteField(const TZrField& field, const std::function<void(const TVolgaField&, TVolgaRecBuf&)>& write)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert && FState != TDataSetState::dsSetKey &&
        FState != TDataSetState::dsCalcFields && FState != TDataSetState::dsFilter)
        Fail(QStringLiteral("Table is not in edit or insert mode"));
    const bool keyState = FState == TDataSetState::dsSetKey || FState == TDataSetState::dsFilter;
    if (field.ReadOnly && !keyState)
        Fail(QStringLiteral("Field '%1' is read only!").arg(field.DisplayLabel));
    const TVolgaField& f = *FCursor->GetFieldInfo(field.FieldNo());
    if (f.DataType == vftAutoInc && !keyState)
        return;  // the store gives the counter value
    write(f, (FState == TDataSetState::dsSetKey && FActiveKey) ? FActiveKey->Data : FEditBuf);
    Notify(deFieldChange);
}

// ---------------------------------------------------------------- fields

TZrField* TVolgaDataset::FindField(const QString& name) const
{
    const QString n = name.trimmed();
    for (const auto& f : FFields)
        if (f->FieldName.compare(n, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TZrField* TVolgaDataset::FieldByName(const QString& name) const
{
    TZrField* f = FindField(name);
    if (!f)
        Fail(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

void TVolgaDataset::SetListOfFields(const QString& keyFields, const QVariantList& keyValues)
{
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size() && i < keyValues.size(); ++i)
        FieldByName(names[i])->SetValue(keyValues[i]);
}

QVariant TVolgaDataset::ValueOf(const TVolgaRecord* rec, const TZrField& field) const
{
    return field.ValueIn((FState == TDataSetState::dsEdit && rec == FEditRec) ? &FEditBuf : &rec->Data);
}

QString TVolgaDataset::TextOf(const TVolgaRecord* rec, const TZrField& field) const
{
    const TVolgaRecBuf& buf = (FState == TDataSetState::dsEdit && rec == FEditRec) ? FEditBuf : rec->Data;
    const TVolgaField& f = *FCursor->GetFieldInfo(field.FieldNo());
    if (!ZeroIsValue(f.DataType) && FCursor->IsEmptyValue(f, buf))
        return QString();
    if (IsBlobType(f.DataType))
        return f.DataType == vftMemo || f.DataType == vftFmtMemo ? AnsiToString(FCursor->GetBytes(f, buf)) : QStringLiteral("(BLOB)");
    return FCursor->FieldText(f, buf, true);
}

// ---------------------------------------------------------------- engine operations

void TVolgaDataset::EmptyTable()
{
    CheckOpen();
    // The records go: every data set sharing the store (the source and its
    // clones) drops its references to them; an edit elsewhere is abandoned.
    TVolgaDataset* source = FCloneSource ? FCloneSource : this;
    std::vector<TVolgaDataset*> sharing{source};
    sharing.insert(sharing.end(), source->FClones.begin(), source->FClones.end());
    std::erase_if(sharing, [this](const TVolgaDataset* ds) { return ds->FCursor != FCursor; });
    FCursor->Clear(false);
    for (TVolgaDataset* ds : sharing) {
        ds->FEditRec = nullptr;
        ds->FSortList.clear();
        ds->FPos = -1;
        ds->FBof = ds->FEof = true;
    }
    FState = TDataSetState::dsBrowse;
    FEditBuf = TVolgaRecBuf();
    for (TVolgaDataset* ds : sharing)
        if (ds->FState == TDataSetState::dsEdit)
            ds->Cancel();
    for (TVolgaDataset* ds : sharing)
        ds->Notify(deDataSetChange);
}

void TVolgaDataset::SaveToFile(const QString& fileName)
{
    if (!Active() || !FCursor)
        return;
    FCursor->SaveToFile(fileName, SaveOptions, SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive), IndexFieldNames);
}

int64_t TVolgaDataset::SaveToStream(QIODevice& stream)
{
    CheckOpen();
    return FCursor->SaveToStream(stream);
}

bool TVolgaDataset::LocateTexts(const std::vector<const TVolgaField*>& keys, const QStringList& texts)
{
    for (size_t i = 0; i < FSortList.size(); ++i) {
        bool same = true;
        for (size_t k = 0; k < keys.size() && same; ++k)
            same = FCursor->FieldText(*keys[k], FSortList[i]->Data, true) == texts.value(int(k));
        if (same) {
            FPos = int(i);
            FBof = FEof = false;
            Notify(deScroll);
            return true;
        }
    }
    return false;
}

void TVolgaDataset::GotoCurrent(TVolgaDataset& ds)
{
    CheckOpen();
    ds.CheckOpen();
    if (ds.FCursor == FCursor) {
        GotoBookmark(ds.GetBookmark());
        return;
    }
    if (UniqueFieldNames.compare(ds.UniqueFieldNames, Qt::CaseInsensitive) != 0)
        Fail(QStringLiteral("Key fields in the tables do not match"));
    const PVolgaRecord rec = ds.CurrentRecord();
    if (!rec)
        return;
    QStringList texts;
    for (const TVolgaField* f : ds.FCursor->ResolveFields(ds.UniqueFieldNames))
        texts << ds.FCursor->FieldText(*f, rec->Data, true);
    LocateTexts(FCursor->ResolveFields(UniqueFieldNames), texts);
}

void TVolgaDataset::CopyRecord()
{
    CheckOpen();
    const PVolgaRecord rec = CurrentRecord();
    if (!rec)
        Fail(MsgNoRecords);
    const TVolgaRecBuf source = rec->Data;
    QStringList unique;
    for (const QString& n : UniqueFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        unique << n.trimmed().toUpper();
    Append();
    for (const TVolgaField& f : FCursor->FieldInfo()) {
        if (unique.contains(f.Name.toUpper()) || f.DataType == vftAutoInc)
            continue;
        FCursor->ClearValue(f, FEditBuf);
        if (f.DataType == vftSmallStr || IsOutsideType(f.DataType))
            FCursor->SetBytes(f, FEditBuf, FCursor->GetBytes(f, source));
        else
            std::copy_n(source.Image.constData() + f.Offset, f.DataSize, FEditBuf.Image.data() + f.Offset);
    }
    Notify(deRecordChange);
}

bool TVolgaDataset::CheckDuplicate(const QString& fieldName)
{
    const TVolgaRecBuf* buf = ActiveBuf();
    if (!buf)
        return false;
    return FCursor->CheckDuplicate(*buf, FState == TDataSetState::dsInsert ? nullptr : CurrentRecord(), fieldName);
}

void TVolgaDataset::ApplyUpdates()
{
    CheckOpen();
    CheckBrowseMode();
    SaveTable();
}

void TVolgaDataset::CommitUpdates()
{
    if (!Active() || FNeedToSave <= 0)
        return;
    FCursor->CommitUpdates();
    ShowDeleted = false;
    SortRecords(false);
    ResetNeedToSave();
}

void TVolgaDataset::CancelUpdates()
{
    if (!Active() || FNeedToSave <= 0)
        return;
    Cancel();
    FCursor->CancelUpdates();
    ShowDeleted = false;
    SortRecords(false);
    ResetNeedToSave();
}

void TVolgaDataset::RevertRecord()
{
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    const PVolgaRecord rec = CurrentRecord();
    if (rec && (rec->Status == vusModified || rec->Status == vusDeleted)) {
        const bool wasDeleted = rec->Status == vusDeleted;
        FCursor->UndoRecord(rec);
        rec->Status = vusUnmodified;
        DecNeedToSave();
        if (wasDeleted)
            SortRecords(false);
        else
            Notify(deRecordChange);
    }
}

TVolgaUpdStatus TVolgaDataset::UpdateStatus() const
{
    const PVolgaRecord rec = CurrentRecord();
    if (!rec || rec->Status == vusAbsent)
        return vusUnmodified;
    return rec->Status;
}

double TVolgaDataset::GetSum(const QString& fieldName) const
{
    if (!FCursor)
        return 0;
    const TVolgaField* f = FCursor->FindFieldInfo(fieldName);
    if (!f || !(f->DataType == vftSmallInt || f->DataType == vftInteger || f->DataType == vftLargeInt || f->DataType == vftDouble
                || f->DataType == vftCurrency || f->DataType == vftAutoInc))
        return 0;
    double sum = 0;
    for (const PVolgaRecord rec : FSortList)
        sum += FCursor->GetFloat(*f, rec->Data);
    return sum;
}

QString TVolgaDataset::GetTabValues(const QString& keyFields) const
{
    QString result;
    for (const QString& n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result += FieldByName(n)->AsString() + QLatin1Char('\t');
    return result;
}

QString TVolgaDataset::GetListRecValues(const QString& fieldName, const QString& delimiter) const
{
    QString result;
    if (!FCursor || !OnFindRecord)
        return result;
    const TVolgaField* f = FCursor->FindFieldInfo(fieldName);
    if (!f)
        return result;
    auto* self = const_cast<TVolgaDataset*>(this);
    for (int i = 0; i < FCursor->RecordCount(); ++i) {
        const PVolgaRecord rec = FCursor->RecData(i);
        if (TVolgaCursor::IsLive(rec) && OnFindRecord(*self, *rec))
            result += FCursor->FieldText(*f, rec->Data, true) + delimiter;
    }
    return result;
}

bool TVolgaDataset::IsChanged(const QString& fieldName) const
{
    const TVolgaField* f = FCursor ? FCursor->FindFieldInfo(fieldName) : nullptr;
    const PVolgaRecord rec = CurrentRecord();
    if (!f || !rec)
        return true;
    const TVolgaRecBuf& now = (FState == TDataSetState::dsEdit) ? FEditBuf : rec->Data;
    const TVolgaRecBuf& old = rec->OldData ? *rec->OldData : rec->Data;
    return FCursor->CompareValues(*f, now, old, false) != 0;
}

QString TVolgaDataset::FieldInfoText(const QString& fieldName, QString TVolgaField::*member) const
{
    CheckOpen();
    const TVolgaField* f = FCursor->FindFieldInfo(fieldName);
    return f ? f->*member : QString();
}

void TVolgaDataset::SetFieldInfoText(const QString& fieldName, QString TVolgaField::*member, const QString& value)
{
    CheckOpen();
    if (TVolgaField* f = FCursor->FindFieldInfo(fieldName)) {
        f->*member = value;
        IncNeedToSave();
    }
}

TZrField* TVolgaDataset::GetIndexField(int index) const
{
    if (!Active() || index < 0 || index >= IndexFieldCount())
        Fail(QStringLiteral("Index is out of range"));
    return FieldByName(IndexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts).at(index));
}

int TVolgaDataset::IndexFieldCount() const { return FCursor ? int(FCursor->ResolveFields(IndexFieldNames).size()) : 0; }
int TVolgaDataset::RangeFieldCount() const { return FCursor ? int(FCursor->ResolveFields(RangeFieldNames).size()) : 0; }

void* TVolgaDataset::RecordData() const
{
    const PVolgaRecord rec = CurrentRecord();
    return rec ? rec->RecordData : nullptr;
}

void TVolgaDataset::SetRecordData(void* data)
{
    const PVolgaRecord rec = CurrentRecord();
    if (!rec)
        Fail(MsgNoRecords);
    if (rec->RecordData && !data && OnDestroyRecordData)
        OnDestroyRecordData(*this, rec->RecordData);
    rec->RecordData = data;
}

// ---------------------------------------------------------------- table

TVolgaTable::~TVolgaTable()
{
    if (FCloneSource)
        std::erase(FCloneSource->FClones, this);
    for (TVolgaDataset* clone : FClones)
        if (auto* t = dynamic_cast<TVolgaTable*>(clone)) {  // a clone whose source goes closes and returns to lmClear
            t->FCloneSource = nullptr;
            t->FCloneDS = nullptr;
            t->FLoadMode = lmClear;
            try {
                t->Close();
            } catch (const std::exception&) {
            }
        }
    FClones.clear();
    try {
        Close();
    } catch (const std::exception&) {
    }
}

void TVolgaTable::SetTableName(const QString& name)
{
    Close();
    FTableName = name;
    FLoadMode = name.isEmpty() ? lmClear : lmFile;
}

void TVolgaTable::SetLoadMode(TVolgaLoadMode mode)
{
    if (mode != FLoadMode)
        Close();
    FLoadMode = mode;
}

void TVolgaTable::SetCloneDS(TVolgaTable* source)
{
    Close();
    FCloneDS = source;
    FLoadMode = source ? lmClone : lmClear;
}

QString TVolgaTable::Password() const { return FCursor ? FCursor->Password : FPassword; }

void TVolgaTable::SetPassword(const QString& password)
{
    // The session learns a table's password, and forgets one that is taken away.
    if (TVolgaSession* session = VolgaSessionIfMade()) {
        if (!password.isEmpty())
            session->AddPassword(password);
        else
            session->DeletePassword(Password());
    }
    FPassword = password;
    if (FCursor && Active()) {
        FCursor->Password = password;
        IncNeedToSave();
    }
}

QString TVolgaTable::TableNotes() const { return FCursor ? FCursor->Notes : Notes; }

void TVolgaTable::SetTableNotes(const QString& notes)
{
    Notes = notes;
    if (FCursor && Active()) {
        FCursor->Notes = notes;
        IncNeedToSave();
    }
}

void TVolgaTable::OpenCursor()
{
    auto fail = [this](const QString& msg) {
        FCursor.reset();
        Fail(QStringLiteral("Error opening table: ") + msg);
    };
    switch (FLoadMode) {
    case lmClear: {
        if (FieldDefs.empty())
            Fail(QStringLiteral("Error creating table (no field descriptions)"));
        FCursor = std::make_shared<TVolgaCursor>();
        for (const TFieldDef& d : FieldDefs)
            FCursor->AddField(d.Name, VolgaTypeOf(d.DataType, d.Size), d.Size);
        FCursor->Notes = Notes;
        FCursor->Password = FPassword;
        FLoadSize = 0;
        return;
    }
    case lmFile:
    case lmStream: {
        QByteArray bytes;
        if (FLoadMode == lmFile) {
            QFile file(TablePath());
            if (!file.exists() || !file.open(QIODevice::ReadOnly))
                Fail(QStringLiteral("Error opening file %1").arg(TablePath()));
            bytes = file.readAll();
            // Copies left by killed saves of the table and its backup (the
            // backup's first one judged by the table).
            RemoveStaleSaveTemporaries(TablePath());
            RemoveStaleSaveTemporaries(TVolgaCursor::BackupFileName(TablePath()), TablePath());
        } else {
            if (!FStream)
                Fail(QStringLiteral("Loading stream is not assigned"));
            bytes = FStream->readAll();
        }
        FCursor = std::make_shared<TVolgaCursor>();
        FCursor->PartialOpen = PartialOpen;
        FCursor->Password = FPassword;
        FCursor->OnCallback = [this](int percent) {
            if (OnCallback)
                OnCallback(*this, percent);
        };
        QString msg;
        if (!FCursor->LoadFromBytes(bytes, msg))
            fail(msg);
        FLoadSize = bytes.size();
        Notes = FCursor->Notes;
        TakeFieldDefsFromStore();
        if (!msg.isEmpty())
            MSG(msg, QString(), MB_OK | MB_ICONWARNING);
        return;
    }
    case lmClone:
        if (!FCloneDS || !FCloneDS->Active())
            Fail(QStringLiteral("Cloned table is not active!"));
        FCursor = FCloneDS->FCursor;
        TakeFieldDefsFromStore();
        FCloneSource = FCloneDS;
        FCloneDS->FClones.push_back(this);
        return;
    }
}

void TVolgaTable::TakeFieldDefsFromStore()
{
    FieldDefs.clear();
    for (const TVolgaField& f : FCursor->FieldInfo())
        FieldDefs.push_back({f.Name, FieldTypeOf(f.DataType), f.Size});
}

void TVolgaTable::CloseCursor()
{
    if (FCloneSource) {
        std::erase(FCloneSource->FClones, this);
        FCloneSource = nullptr;
    }
    FCursor.reset();
}

void TVolgaTable::SaveTable()
{
    if (!NeedToSave() || !FCursor)
        return;
    if (FLoadMode == lmFile) {
        FCursor->SaveToFile(TablePath(), SaveOptions, SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive), IndexFieldNames);
    } else if (FLoadMode == lmClone && FCloneDS) {
        FCursor->SaveToFile(FCloneDS->TablePath(), FCloneDS->SaveOptions,
                            FCloneDS->SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive), FCloneDS->IndexFieldNames);
        FCloneDS->SortRecords(false);
    }
}

void TVolgaTable::LoadFromFile(const QString& fileName)
{
    Close();
    SetTableName(fileName);
    Open();
}

void TVolgaTable::LoadFromStream(QIODevice& stream)
{
    Close();
    FLoadMode = lmStream;
    FStream = &stream;
    try {
        Open();
    } catch (...) {
        FStream = nullptr;
        throw;
    }
    FStream = nullptr;
}

void TVolgaTable::LoadFromCursor(TVolgaTable& cloneDB)
{
    Close();
    FCloneDS = &cloneDB;
    FLoadMode = lmClone;
    Open();
}

void TVolgaTable::SetLastAutoInc(int32_t newValue)
{
    CheckOpen();
    FCursor->SetLastAutoInc(newValue);
    SortRecords(false);
}

// ---------------------------------------------------------------- blob stream

TVolgaBlobStream::TVolgaBlobStream(TZrField* field, TBlobStreamMode mode)
    : FField(field), FDataSet(field->DataSet()), FFieldNo(field->FieldNo())
{
    if (mode != bmRead) {
        if (field->ReadOnly)
            Fail(QStringLiteral("Field '%1' is read only!").arg(field->DisplayLabel));
        if (FDataSet->State() != TDataSetState::dsEdit && FDataSet->State() != TDataSetState::dsInsert)
            Fail(QStringLiteral("Table is not in edit or insert mode"));
    }
    if (mode != bmWrite)
        FData = field->AsBytes();
    else
        FModified = true;
}

TVolgaBlobStream::~TVolgaBlobStream()
{
    if (!FModified)
        return;
    try {
        FField->SetAsBytes(FData);
    } catch (const std::exception& e) {
        ReportObjectException("TVolgaBlobStream", e);
    }
}

int64_t TVolgaBlobStream::Read(char* data, int64_t count)
{
    const int64_t n = std::clamp<int64_t>(FData.size() - FPos, 0, count);
    std::copy_n(FData.constData() + FPos, n, data);
    FPos += n;
    return n;
}

int64_t TVolgaBlobStream::Write(const char* data, int64_t count)
{
    if (count <= 0)
        return 0;
    if (FPos + count > FData.size())
        FData.resize(FPos + count);
    std::copy_n(data, count, FData.data() + FPos);
    FPos += count;
    FModified = true;
    return count;
}

void TVolgaBlobStream::Truncate()
{
    FData.truncate(FPos);
    FModified = true;
}

int64_t TVolgaBlobStream::Seek(int64_t position)
{
    FPos = std::clamp<int64_t>(position, 0, FData.size());
    return FPos;
}

}  // namespace Volga
