// Ordering and finding side of the data set: key buffers, the sort list
// under index, range and filter, searches, and master-detail links.
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Thread.h"
#include "VolgaDataset.h"
#include "VolgaFilter.h"
#include <algorithm>
#include <cstring>

namespace Volga {

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

const QString MsgNotSetKey = QStringLiteral("Current state is not TDataSetState::dsSetKey");

bool IsTextType(TVolgaFieldType t) { return t == vftSmallStr || t == vftString || t == vftMemo || t == vftFmtMemo; }

// Kinds a filter may compare with each other besides equal types.
int CompatibleGroup(TVolgaFieldType t)
{
    // Whole-number kinds share group 1 and kinds that may carry a fraction share group 2. Group 0
    // means no relatives, so two fields that both give 0 must not count as a match; CompileFilter
    // tests for nonzero before comparing groups. An integer against an auto-increment passes (1
    // and 1), an integer against a double does not pass by group (1 and 2).
    switch (t) {
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc: return 1;
    case vftDouble:
    case vftCurrency:
    case vftDateTime: return 2;
    default: return 0;
    }
}

// Shifts only the 26 ASCII letters, 'q' (113) to 'Q' (81), and leaves bytes from 0x80 up alone,
// since their case depends on the code page. TextMatches therefore uses it only after IsAscii has
// cleared both sides.
uint8_t AsciiUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

bool IsAscii(const char* data, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (uint8_t(data[i]) >= 0x80)
            return false;
    return true;
}

// A field's text against a searched text (Locate): equal, or starting with
// it when partial; without regard to case when asked.
bool TextMatches(const char* data, int length, const QByteArray& wanted, const QString& wantedText, bool ignoreCase, bool partial)
{
    const int n = int(wanted.size());
    // Bytes can be compared directly when case counts, whatever the characters, or when both sides
    // are pure ASCII. Only a caseless comparison with a byte of 0x80 or more on either side has to
    // pay for the conversion to Unicode below.
    const bool asciiOnly = !ignoreCase || (IsAscii(wanted.constData(), n) && IsAscii(data, length));
    if (asciiOnly) {
        // The length test comes first because both comparisons below read n bytes of data.
        // Searching "abc" partially in "ab" stops here (2 < 3), while "abcd" goes on and has its
        // first three bytes compared.
        if (partial ? length < n : length != n)
            return false;
        if (!ignoreCase)
            return std::memcmp(data, wanted.constData(), size_t(n)) == 0;
        for (int i = 0; i < n; ++i)
            if (AsciiUpper(uint8_t(data[i])) != AsciiUpper(uint8_t(wanted[i])))
                return false;
        return true;
    }
    // Beyond ASCII the code page's characters are compared by Unicode case folding.
    const QString text = AnsiToString(QByteArray(data, length));
    return partial ? text.startsWith(wantedText, Qt::CaseInsensitive) : text.compare(wantedText, Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------- settings

void TVolgaDataset::ResortIfOpen()
{
    // On a closed data set the setters only store their value; the next BuildSortList reads it. On
    // an open one each change rebuilds the list at once, so several setters in a row cost several
    // rebuilds.
    if (!Active())
        return;
    CheckBrowseMode();
    SortRecords(false);
}

void TVolgaDataset::SetIndexFieldNames(const QString& names)
{
    IndexFieldNames = names;
    ResortIfOpen();
}

void TVolgaDataset::SetSortOptions(TVolgaSortOptions options)
{
    SortOptions = options;
    ResortIfOpen();
}

void TVolgaDataset::SetRangeFieldNames(const QString& names)
{
    RangeFieldNames = names;
    ResortIfOpen();
}

void TVolgaDataset::SetShowDeleted(bool value)
{
    ShowDeleted = value;
    ResortIfOpen();
}

void TVolgaDataset::SetFiltered(bool value)
{
    Filtered = value;
    ResortIfOpen();
}

void TVolgaDataset::SetFilterOptions(TFilterOptions options)
{
    FFilterOptions = options;
    ResortIfOpen();
}

void TVolgaDataset::SetFilter(const QString& text)
{
    // The old conditions go first: a text that fails leaves no filter in force.
    FFilterConds.clear();
    // The text is cleared together with the conditions and set again only after everything has
    // parsed, so the two always describe the same filter, even when ParseText, PrepareFilterExpr
    // or a mask throws.
    FFilterText.clear();
    // Conditions are gathered in a local list and moved over at the end, so a throw halfway never
    // leaves the first part of an expression acting as a filter. Fields are kept by name here;
    // CompileFilter looks them up, which lets a filter be set while the data set is closed.
    std::vector<std::unique_ptr<TVolgaFilterCond>> conds;
    if (!text.trimmed().isEmpty()) {
        TVolgaParser parser;
        parser.ParseText(StringToAnsi(text));
        TVolgaCFieldList parsed;
        parser.PrepareFilterExpr(parsed, 0);
        for (const auto& p : parsed) {
            auto c = std::make_unique<TVolgaFilterCond>();
            c->LeftName = AnsiToString(p->Name);
            // RightName holds either the second field's name or the text of a constant; RightType
            // tells which, with vttIdent meaning a field.
            c->RightName = AnsiToString(p->Name2);
            c->RightType = p->TokenType2;
            c->Clause = p->Clause;
            // A LIKE against a constant needs one mask for all records, so it is built here once.
            // Against another field the mask differs from record to record and PassesFilter builds
            // it there.
            if (c->Clause == vcLike && c->RightType != vttIdent) {
                // A mask from the constant's text; TRUE, FALSE and NULL as a boolean's or an empty field's text.
                const QString mask = c->RightType == vttTrue ? QStringLiteral("Yes")
                                     : c->RightType == vttFalse ? QStringLiteral("No")
                                     : c->RightType == vttNull ? QString()
                                                               : c->RightName;
                c->Mask = std::make_unique<TVolgaMask>(mask);
            }
            conds.push_back(std::move(c));
        }
    }
    FFilterConds = std::move(conds);
    FFilterText = text;
    ResortIfOpen();
}

// ---------------------------------------------------------------- key buffers

void TVolgaDataset::PrepareKey(TKeyBuffer& key, TKeyIndex kind, const QString& fieldNames)
{
    // The old key is dropped whole, with its values, Exclusive flag and field count. Ready stays
    // false until the last line, so a throw on an unknown or BLOB field leaves a key that
    // PrepareKeys will try to build again.
    key = TKeyBuffer();
    key.Kind = kind;
    key.Names = fieldNames;
    key.Data = FCursor->NewBuf();
    for (const QString& part : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        TZrField* field = FieldByName(part.trimmed());
        key.Fields.push_back(field);
        // A BLOB field is entered in Fields but not in KeyFI. The resulting difference in size is
        // what the check after the loop detects, so the two lists must otherwise grow in step;
        // LocatePos also relies on equal positions in both.
        if (field->IsBlob())
            continue;
        TVolgaField* vf = FCursor->GetFieldInfo(field->FieldNo());
        vf->Align = field->Alignment;
        key.KeyFI.push_back(vf);
    }
    if (key.KeyFI.size() != key.Fields.size())
        Fail(QStringLiteral("There are calc or BLOB fields in list of key fields"));
    key.FieldCount = int(key.KeyFI.size());
    key.Ready = true;
}

// Rebuilds a key only when its field names have changed. Values already filled in survive
// otherwise, which is what lets EditKey and the EditRange methods go on from the earlier entry.
void TVolgaDataset::PrepareKeys()
{
    if (!FCursor)
        return;
    if (!FKeys[kiIndex].Ready || FKeys[kiIndex].Names != IndexFieldNames)
        PrepareKey(FKeys[kiIndex], kiIndex, IndexFieldNames);
    // Testing the start key is enough for both, because the two range keys are always prepared
    // together from the same names.
    if (!FKeys[kiRangeStart].Ready || FKeys[kiRangeStart].Names != RangeFieldNames) {
        PrepareKey(FKeys[kiRangeStart], kiRangeStart, RangeFieldNames);
        PrepareKey(FKeys[kiRangeEnd], kiRangeEnd, RangeFieldNames);
    }
}

void TVolgaDataset::FillKey(TKeyBuffer& key, const QVariantList& values)
{
    // Clearing first keeps values of an earlier search out of the fields that get none this time.
    FCursor->ClearData(key.Data);
    // Surplus values are ignored. With fewer values than key fields only the leading ones are
    // compared: two values for three fields give FieldCount 2, and an empty list gives 0, which
    // matches any record in SearchPos and leaves that side of a range open. Exclusive is not
    // touched here.
    const int n = std::min(int(values.size()), int(key.KeyFI.size()));
    for (int i = 0; i < n; ++i)
        StoreVariant(*FCursor, *key.KeyFI[size_t(i)], key.Data, values[i]);
    key.FieldCount = n;
}

// Values in key-field order, each up to the next TAB. An empty value (a TAB
// right at the start of the rest) ends the taking of values and the other
// fields take part empty; when the text runs out first only the fields that
// got values take part.
void TVolgaDataset::FillKeyTab(TKeyBuffer& key, const QString& tabValues)
{
    FCursor->ClearData(key.Data);
    QStringView rest(tabValues);
    int taken = 0;
    bool stoppedOnEmpty = false;
    for (const TVolgaField* f : key.KeyFI) {
        if (rest.isEmpty())
            break;
        const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
        const QStringView value = tab < 0 ? rest : rest.left(tab);
        // With three key fields, "10", TAB, TAB stores 10, meets an empty value and ends with
        // FieldCount 3, so the other two must be empty in the record. "10" alone, or "10" and one
        // TAB, runs out of text after the first value and ends with FieldCount 1.
        if (value.isEmpty()) {
            stoppedOnEmpty = true;
            break;
        }
        FCursor->SetFieldText(*f, key.Data, value.toString());
        ++taken;
        rest = tab < 0 ? QStringView() : rest.mid(tab + 1);
    }
    key.FieldCount = stoppedOnEmpty ? int(key.KeyFI.size()) : taken;
}

// Compares field by field in key order and returns the first difference, so earlier fields
// outweigh later ones. fieldCount must not exceed KeyFI.size(). A count of 0 makes any two buffers
// equal.
int TVolgaDataset::CompareKeyed(const TKeyBuffer& key, int fieldCount, const TVolgaRecBuf& a, const TVolgaRecBuf& b, bool ignoreCase) const
{
    for (int i = 0; i < fieldCount; ++i)
        if (const int c = FCursor->CompareValues(*key.KeyFI[size_t(i)], a, b, ignoreCase))
            return c;
    return 0;
}

// ---------------------------------------------------------------- sort list

void TVolgaDataset::BuildSortList()
{
    // The list is emptied and marked unsorted before anything that can throw. A failure in
    // PrepareKeys or CompileFilter then leaves an empty list rather than one built under older
    // settings.
    FSortList.clear();
    FIsSorted = false;
    if (!FCursor)
        return;
    PrepareKeys();
    const bool byText = Filtered && !FFilterConds.empty();
    // The names are looked up once before the loop, because PassesFilter depends on the field
    // pointers and constants this call fills in.
    if (byText)
        CompileFilter();
    FSortList.reserve(size_t(FCursor->RecordCount()));
    for (int i = 0; i < FCursor->RecordCount(); ++i) {
        const PVolgaRecord rec = FCursor->RecData(i);
        // The tests run from status over range and filter text to the OnFilterRecord handler, so
        // the handler sees only records that passed the others.
        if (rec->Status == vusAbsent || (rec->Status == vusDeleted && !ShowDeleted))
            continue;
        if (FIsRanged && !RecordInRange(*rec))
            continue;
        if (Filtered) {
            if (byText && !PassesFilter(*rec))
                continue;
            if (OnFilterRecord && !OnFilterRecord(*this, *rec))
                continue;
        }
        FSortList.push_back(rec);
    }
    const TKeyBuffer& key = FKeys[kiIndex];
    // Without index fields the records stay in the cursor's order and FIsSorted stays false, which
    // keeps SearchPos on its linear path.
    if (key.KeyFI.empty())
        return;
    // The comparer carries its own settings, so sorts on different threads never mix them.
    const int n = int(key.KeyFI.size());
    const bool ignoreCase = SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive);
    const bool descending = SortOptions.testFlag(TVolgaSortOption::vsoDescendSort);
    // Equal keys keep the cursor's order in both directions. Descending is done by testing c > 0
    // rather than by reversing the result or negating c < 0: the comparer must return false for
    // equal keys, or the sort's behaviour is undefined.
    std::stable_sort(FSortList.begin(), FSortList.end(), [&](const TVolgaRecord* x, const TVolgaRecord* y) {
        const int c = CompareKeyed(key, n, x->Data, y->Data, ignoreCase);
        return descending ? c > 0 : c < 0;
    });
    FIsSorted = true;
}

// Expects the new record to be the last entry of FSortList and the entries before it to be in key
// order. A list that is unsorted, has no index fields or holds a single record needs no placing.
void TVolgaDataset::PlaceNewRecord()
{
    const TKeyBuffer& key = FKeys[kiIndex];
    if (!FIsSorted || key.KeyFI.empty() || FSortList.size() < 2)
        return;
    const int n = int(key.KeyFI.size());
    const bool ignoreCase = SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive);
    const bool descending = SortOptions.testFlag(TVolgaSortOption::vsoDescendSort);
    auto before = [&](const TVolgaRecord* x, const TVolgaRecord* y) {
        const int c = CompareKeyed(key, n, x->Data, y->Data, ignoreCase);
        return descending ? c > 0 : c < 0;
    };
    const PVolgaRecord rec = FSortList.back();
    // Comparing with the one neighbour is enough, as the rest is already in order. Ascending, 15
    // appended after 10 and 20 comes before 20, so FIsSorted is dropped and SearchPos stops using
    // binary search; 25 would leave it set.
    if (!SortOptions.testFlag(TVolgaSortOption::vsoInsertInOrder)) {
        // It stays at the end; the list is still in key order only when the record belongs there.
        if (before(rec, FSortList[FSortList.size() - 2]))
            FIsSorted = false;
        return;
    }
    // The record is taken out first so that the binary search runs over the ordered part only.
    FSortList.pop_back();
    // lower_bound puts the record before those with an equal key: a new 20 among 10, 20, 20 lands
    // at index 1. FPos is worked out before the insertion, which may invalidate the iterator.
    const auto it = std::lower_bound(FSortList.begin(), FSortList.end(), rec, before);
    FPos = int(it - FSortList.begin());
    FSortList.insert(it, rec);
}

// Each side compares only as many leading fields as it was given values for, and a side with none
// is open. With fields A and B and the single values 10 and 20, every record with A from 10 to 20
// passes whatever B holds. Exclusive drops the records equal to the bound on those compared
// fields. Case always counts here, whatever the sort options say.
bool TVolgaDataset::RecordInRange(const TVolgaRecord& rec) const
{
    const TKeyBuffer& start = FKeys[kiRangeStart];
    const TKeyBuffer& end = FKeys[kiRangeEnd];
    if (start.FieldCount > 0) {
        const int c = CompareKeyed(start, start.FieldCount, rec.Data, start.Data, false);
        if (c < 0 || (c == 0 && start.Exclusive))
            return false;
    }
    if (end.FieldCount > 0) {
        const int c = CompareKeyed(end, end.FieldCount, rec.Data, end.Data, false);
        if (c > 0 || (c == 0 && end.Exclusive))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- filter

void TVolgaDataset::CompileFilter()
{
    // Turns the names and texts left by SetFilter into field pointers and typed constants for
    // PassesFilter. It runs again before each filtered build or search, so the pointers belong to
    // the present cursor.
    for (auto& c : FFilterConds) {
        c->Left = FCursor->FindFieldInfo(c->LeftName);
        if (!c->Left)
            Fail(QStringLiteral("Field %1 is not found").arg(c->LeftName));
        c->Right = nullptr;
        if (c->RightType == vttIdent) {
            c->Right = FCursor->FindFieldInfo(c->RightName);
            if (!c->Right)
                Fail(QStringLiteral("Field %1 is not found").arg(c->RightName));
            const TVolgaFieldType a = c->Left->DataType, b = c->Right->DataType;
            const bool compatible = FieldTypeOf(a) == FieldTypeOf(b) || (CompatibleGroup(a) != 0 && CompatibleGroup(a) == CompatibleGroup(b));
            // LIKE compares the texts of both fields, so it may join fields of unrelated types;
            // the other clauses compare values and may not.
            if (c->Clause != vcLike && !compatible)
                Fail(QStringLiteral("Types of compared fields are not equal"));
            continue;
        }
        c->Constant = FCursor->NewBuf();
        switch (c->RightType) {
        case vttNull: break;  // the empty value of the field's type
        case vttTrue:
        case vttFalse:
            // Small and large integers are named separately because CompatibleGroup gives them 0.
            // Fields of these kinds take TRUE as the number -1 and FALSE as 0; other types take
            // the words as text.
            if (c->Left->DataType == vftBoolean || CompatibleGroup(c->Left->DataType) || c->Left->DataType == vftSmallInt
                || c->Left->DataType == vftLargeInt)
                FCursor->SetInt(*c->Left, c->Constant, c->RightType == vttTrue ? -1 : 0);
            else
                FCursor->SetFieldText(*c->Left, c->Constant, c->RightType == vttTrue ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        default: FCursor->SetFieldText(*c->Left, c->Constant, c->RightName); break;
        }
    }
}

bool TVolgaDataset::PassesFilter(const TVolgaRecord& rec) const
{
    // The option governs the value comparisons only. LIKE goes through TVolgaMask, which
    // disregards case in any event.
    const bool ignoreCase = FFilterOptions.testFlag(TFilterOption::foCaseInsensitive);
    // The conditions are joined by AND, so the first one that fails rejects the record, and an
    // empty list accepts it.
    for (const auto& c : FFilterConds) {
        if (!c->Left)
            return false;
        if (c->Clause == vcLeftEqual)
            continue;  // accepted by the language, holds for every record
        if (c->Clause == vcLike) {
            const QString text = FCursor->FieldText(*c->Left, rec.Data, true);
            const bool match = c->Right ? TVolgaMask(FCursor->FieldText(*c->Right, rec.Data, true)).Matches(text) : c->Mask->Matches(text);
            if (!match)
                return false;
            continue;
        }
        const int d = c->Right ? FCursor->CompareFieldValues(*c->Left, rec.Data, *c->Right, rec.Data, ignoreCase)
                               : FCursor->CompareValues(*c->Left, rec.Data, c->Constant, ignoreCase);
        bool holds = false;
        switch (c->Clause) {
        case vcEqual: holds = d == 0; break;
        case vcGreat: holds = d > 0; break;
        case vcLess: holds = d < 0; break;
        case vcGreatEqual: holds = d >= 0; break;
        case vcLessEqual: holds = d <= 0; break;
        case vcNotEqual: holds = d != 0; break;
        default: holds = true; break;
        }
        if (!holds)
            return false;
    }
    return true;
}

bool TVolgaDataset::FindRecord(bool restart, bool goForward)
{
    CheckOpen();
    CheckBrowseMode();
    // When Filtered is on, the sort list already holds only matching records and each neighbour is
    // a hit. When it is off, the filter text and the handler are applied here instead, which
    // allows stepping through matches while all records stay visible.
    const bool byText = !Filtered && !FFilterConds.empty();
    if (byText)
        CompileFilter();
    const int count = int(FSortList.size());
    const int step = goForward ? 1 : -1;
    // Without restart the search begins one step beyond the present record, so repeated calls move
    // on instead of finding the same one. When nothing matches, the position does not change.
    for (int i = restart ? (goForward ? 0 : count - 1) : FPos + step; i >= 0 && i < count; i += step) {
        const TVolgaRecord& rec = *FSortList[size_t(i)];
        if (!Filtered && ((byText && !PassesFilter(rec)) || (OnFilterRecord && !OnFilterRecord(*this, rec))))
            continue;
        GoTo(i);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- searching

void TVolgaDataset::GoTo(int pos)
{
    // pos must be a valid index into FSortList. Position and end flags are settled before anyone
    // is told, since observers and handlers may read them. Observers are notified before
    // AfterScroll runs, so linked detail sets can follow the new master record first.
    FPos = pos;
    FBof = FEof = false;
    Notify(deScroll);
    if (AfterScroll)
        AfterScroll(*this);
}

// Says whether the key's fields are the first fields of the index, in the same order. With an
// index on A;B the keys A and A;B qualify, B and B;A do not. It compares the field pointers
// themselves, not names.
bool TVolgaDataset::IsLeadingIndex(const TKeyBuffer& key) const
{
    const auto& index = FKeys[kiIndex].KeyFI;
    return !key.KeyFI.empty() && key.KeyFI.size() <= index.size() && std::equal(key.KeyFI.begin(), key.KeyFI.end(), index.begin());
}

int TVolgaDataset::SearchPos(const TKeyBuffer& key, int startPos) const
{
    const int count = int(FSortList.size());
    startPos = std::max(startPos, 0);
    if (startPos >= count)
        return -1;
    const int n = key.FieldCount;
    // Binary search is valid only if the list is ordered by the same comparison as the search. A
    // caseless sort may mix "a" and "A" among each other, while searches here are case-sensitive,
    // so that option forces the linear scan.
    if (FIsSorted && IsLeadingIndex(key) && !SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive)) {
        const bool descending = SortOptions.testFlag(TVolgaSortOption::vsoDescendSort);
        // Finds the first record not before the key, looking only from startPos on. In 10, 20, 20,
        // 30 a search for 20 from 0 gives index 1, and from 2 gives index 2, so Find can walk
        // through duplicates.
        const auto it = std::lower_bound(FSortList.begin() + startPos, FSortList.end(), &key, [&](const TVolgaRecord* r, const TKeyBuffer* k) {
            const int c = CompareKeyed(*k, n, r->Data, k->Data, false);
            return descending ? c > 0 : c < 0;
        });
        // lower_bound also stops at the next larger key when there is no match, so equality has to
        // be confirmed.
        if (it != FSortList.end() && CompareKeyed(key, n, (*it)->Data, key.Data, false) == 0)
            return int(it - FSortList.begin());
        return -1;
    }
    for (int i = startPos; i < count; ++i)
        if (CompareKeyed(key, n, FSortList[size_t(i)]->Data, key.Data, false) == 0)
            return i;
    return -1;
}

bool TVolgaDataset::SearchKey(const TKeyBuffer& key, int startPos)
{
    const int pos = SearchPos(key, startPos);
    if (pos < 0)
        return false;
    GoTo(pos);
    return true;
}

bool TVolgaDataset::Find(const QString& keyFields, const QVariantList& keyValues, bool fromFirstRec)
{
    CheckOpen();
    CheckBrowseMode();
    // Find and FindTab use a key of their own, which leaves the index and range keys with the
    // values entered for them.
    TKeyBuffer& key = FKeys[kiSearch];
    PrepareKey(key, kiSearch, keyFields);
    FillKey(key, keyValues);
    return SearchKey(key, fromFirstRec ? 0 : FPos + 1);
}

bool TVolgaDataset::FindTab(const QString& keyFields, const QString& keyValues, bool fromFirstRec)
{
    CheckOpen();
    CheckBrowseMode();
    TKeyBuffer& key = FKeys[kiSearch];
    PrepareKey(key, kiSearch, keyFields);
    FillKeyTab(key, keyValues);
    return SearchKey(key, fromFirstRec ? 0 : FPos + 1);
}

bool TVolgaDataset::FindKey(const QVariantList& keyValues)
{
    CheckOpen();
    CheckBrowseMode();
    PrepareKeys();
    // The values go into the index key itself, so they are still there for a later EditKey or
    // GotoKey.
    FillKey(FKeys[kiIndex], keyValues);
    return SearchKey(FKeys[kiIndex], 0);
}

void TVolgaDataset::FindNearest(const QVariantList& keyValues)
{
    CheckOpen();
    CheckBrowseMode();
    PrepareKeys();
    FillKey(FKeys[kiIndex], keyValues);
    GotoNearest();
}

void TVolgaDataset::EnterKeyState(TKeyIndex kind, bool clear)
{
    CheckOpen();
    CheckBrowseMode();
    PrepareKeys();
    // FActiveKey points into FKeys, so the key must be prepared before it is chosen. KeyExclusive
    // and KeyFieldCount act on this key until LeaveKeyState.
    FActiveKey = &FKeys[kind];
    if (clear) {
        FCursor->ClearData(FActiveKey->Data);
        FActiveKey->Exclusive = false;
        // A cleared key compares all its fields, with the unset ones counting as empty. To search
        // by leading fields only, SetKeyFieldCount has to lower the count.
        FActiveKey->FieldCount = int(FActiveKey->KeyFI.size());
    }
    FState = TDataSetState::dsSetKey;
}

void TVolgaDataset::LeaveKeyState()
{
    if (FState == TDataSetState::dsSetKey)
        FState = TDataSetState::dsBrowse;
    FActiveKey = nullptr;
}

void TVolgaDataset::SetKey() { EnterKeyState(kiIndex, true); }
void TVolgaDataset::EditKey() { EnterKeyState(kiIndex, false); }
void TVolgaDataset::SetRangeStart() { EnterKeyState(kiRangeStart, true); }
void TVolgaDataset::SetRangeEnd() { EnterKeyState(kiRangeEnd, true); }
void TVolgaDataset::EditRangeStart() { EnterKeyState(kiRangeStart, false); }
void TVolgaDataset::EditRangeEnd() { EnterKeyState(kiRangeEnd, false); }

bool TVolgaDataset::KeyExclusive() const
{
    if (FState != TDataSetState::dsSetKey || !FActiveKey)
        Fail(MsgNotSetKey);
    return FActiveKey->Exclusive;
}

void TVolgaDataset::SetKeyExclusive(bool value)
{
    if (FState != TDataSetState::dsSetKey || !FActiveKey)
        Fail(MsgNotSetKey);
    FActiveKey->Exclusive = value;
}

int TVolgaDataset::KeyFieldCount() const
{
    if (FState != TDataSetState::dsSetKey || !FActiveKey)
        Fail(MsgNotSetKey);
    return FActiveKey->FieldCount;
}

void TVolgaDataset::SetKeyFieldCount(int value)
{
    if (FState != TDataSetState::dsSetKey || !FActiveKey)
        Fail(MsgNotSetKey);
    // The count is kept within the key's fields because CompareKeyed indexes KeyFI without a
    // check: for a key of three fields, 5 becomes 3 and -1 becomes 0.
    FActiveKey->FieldCount = std::clamp(value, 0, int(FActiveKey->KeyFI.size()));
}

bool TVolgaDataset::GotoKey()
{
    CheckOpen();
    // The key state ends before the search, so the scroll notifications sent by GoTo find the data
    // set browsing. The entered values remain in the key.
    LeaveKeyState();
    return SearchKey(FKeys[kiIndex], 0);
}

void TVolgaDataset::GotoNearest()
{
    CheckOpen();
    LeaveKeyState();
    const TKeyBuffer& key = FKeys[kiIndex];
    if (key.KeyFI.empty())
        return;
    // Nearest has a meaning only in an ordered list. PlaceNewRecord may have cleared the flag, so
    // the order is restored first.
    if (!FIsSorted)
        SortRecords(false);
    if (FSortList.empty())
        return;
    const int n = key.FieldCount;
    const bool ignoreCase = SortOptions.testFlag(TVolgaSortOption::vsoCaseInsensitive);
    const bool descending = SortOptions.testFlag(TVolgaSortOption::vsoDescendSort);
    // Unlike SearchPos, this follows the sort's own case setting, so binary search works for a
    // caseless sort too; no exact match is required.
    const auto it = std::lower_bound(FSortList.begin(), FSortList.end(), &key, [&](const TVolgaRecord* r, const TKeyBuffer* k) {
        const int c = CompareKeyed(*k, n, r->Data, k->Data, ignoreCase);
        return descending ? c > 0 : c < 0;
    });
    // In 10, 20, 30 the value 15 leads to 20. With 40 the search ends past the last record, and
    // the position is held at 30.
    GoTo(std::min(int(it - FSortList.begin()), int(FSortList.size()) - 1));
}

// ---------------------------------------------------------------- ranges

void TVolgaDataset::ApplyRange()
{
    CheckOpen();
    LeaveKeyState();
    FIsRanged = true;
    SortRecords(true);
}

void TVolgaDataset::CancelRange()
{
    CheckOpen();
    LeaveKeyState();
    FIsRanged = false;
    SortRecords(false);
}

void TVolgaDataset::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    CheckOpen();
    CheckBrowseMode();
    PrepareKeys();
    FillKey(FKeys[kiRangeStart], startValues);
    FillKey(FKeys[kiRangeEnd], endValues);
    // FillKey leaves the flags alone, so an exclusive bound from an earlier range would otherwise
    // carry over.
    FKeys[kiRangeStart].Exclusive = FKeys[kiRangeEnd].Exclusive = false;
    ApplyRange();
}

void TVolgaDataset::SetRange(const QString& startTabValues, const QString& endTabValues)
{
    CheckOpen();
    CheckBrowseMode();
    PrepareKeys();
    FillKeyTab(FKeys[kiRangeStart], startTabValues);
    FillKeyTab(FKeys[kiRangeEnd], endTabValues);
    FKeys[kiRangeStart].Exclusive = FKeys[kiRangeEnd].Exclusive = false;
    ApplyRange();
}

// ---------------------------------------------------------------- locate, look-up, like

int TVolgaDataset::LocatePos(const QString& keyFields, const QVariantList& keyValues, TLocateOptions options)
{
    TKeyBuffer& key = FKeys[kiSearch];
    PrepareKey(key, kiSearch, keyFields);
    // With no options the search goes through SearchPos and can use the index. Caseless or partial
    // matching does not fit its exact key comparison, so those options lead to the scan below.
    if (!options) {
        // Through the search key, the values converted through their text.
        FCursor->ClearData(key.Data);
        const int n = std::min(int(keyValues.size()), int(key.KeyFI.size()));
        for (int i = 0; i < n; ++i) {
            const int id = keyValues[i].typeId();
            // A date or time value is taken as a value, as a field stores it: its text form
            // (ISO 8601 with milliseconds) is not one the text rule reads.
            if (id == QMetaType::QDate || id == QMetaType::QTime || id == QMetaType::QDateTime)
                StoreVariant(*FCursor, *key.KeyFI[size_t(i)], key.Data, keyValues[i]);
            else
                FCursor->SetFieldText(*key.KeyFI[size_t(i)], key.Data, keyValues[i].toString());
        }
        key.FieldCount = n;
        return SearchPos(key, 0);
    }
    const bool ignoreCase = options.testFlag(TLocateOption::loCaseInsensitive);
    const bool partial = options.testFlag(TLocateOption::loPartialKey);
    const int n = int(key.KeyFI.size());
    // Here each key field needs a value, unlike the path without options, where missing ones
    // shorten the key. A null anywhere in the list also means not found.
    if (keyValues.size() < n)
        return -1;
    for (const QVariant& v : keyValues)
        if (!v.isValid() || v.isNull())
            return -1;
    // The searched texts are converted once, before the scan: bytes for the direct comparison and
    // strings for the Unicode one.
    std::vector<QByteArray> wanted(static_cast<size_t>(n));
    QStringList wantedText;
    for (int i = 0; i < n; ++i) {
        wantedText << keyValues[i].toString();
        wanted[size_t(i)] = StringToAnsi(wantedText.back());
    }
    for (size_t r = 0; r < FSortList.size(); ++r) {
        const TVolgaRecBuf& buf = FSortList[r]->Data;
        bool same = true;
        for (int i = 0; i < n && same; ++i) {
            const TVolgaField& f = *key.KeyFI[size_t(i)];
            if (IsTextType(f.DataType)) {
                const TVolgaCursor::TTextView v = FCursor->TextView(f, buf);
                // An empty text field never matches, not even an empty searched value that would
                // be a prefix of anything.
                same = v.Length > 0 && TextMatches(v.Data, v.Length, wanted[size_t(i)], wantedText[i], ignoreCase, partial);
                continue;
            }
            const QVariant value = key.Fields[size_t(i)]->ValueIn(&buf);
            QVariant searched = keyValues[i];
            // The searched value is brought to the field's type before comparing, so the text "10"
            // finds the integer 10. A value that cannot be converted is simply no match. The
            // partial and caseless options have no effect on these fields.
            same = !value.isNull() && searched.convert(value.metaType()) && searched == value;
        }
        if (same)
            return int(r);
    }
    return -1;
}

bool TVolgaDataset::Locate(const QString& keyFields, const QVariantList& keyValues, TLocateOptions options)
{
    CheckOpen();
    CheckBrowseMode();
    const int pos = LocatePos(keyFields, keyValues, options);
    if (pos < 0)
        return false;
    GoTo(pos);
    return true;
}

QVariant TVolgaDataset::Lookup(const QString& keyFields, const QVariantList& keyValues, const QString& resultFields)
{
    CheckOpen();
    CheckBrowseMode();
    // Takes the position without calling GoTo, so the present record stays and no scroll is
    // announced.
    const int pos = LocatePos(keyFields, keyValues, {});
    if (pos < 0)
        return QVariant();
    QVariantList values;
    for (const QString& name : resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        values << FieldByName(name)->ValueIn(&FSortList[size_t(pos)]->Data);
    // One result field gives its bare value and several give a list in the order asked for. An
    // invalid QVariant means that no record matched.
    return values.size() == 1 ? values.front() : QVariant(values);
}

bool TVolgaDataset::Like(const QString& keyFields, const QString& keyValues, bool atStartPos, bool fromFirstRec)
{
    CheckOpen();
    CheckBrowseMode();
    std::vector<const TVolgaField*> fields;
    for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const TZrField* f = FieldByName(name.trimmed());
        if (!f->IsBlob())
            fields.push_back(FCursor->GetFieldInfo(f->FieldNo()));
    }
    QStringList values = keyValues.split(QLatin1Char('\t'));
    // "ab", TAB, "cd", TAB splits into three parts, the last one empty; for two fields that part
    // is dropped. Afterwards the counts must agree exactly, BLOB fields not counted, or the call
    // returns false.
    if (values.size() == int(fields.size()) + 1 && values.back().isEmpty())
        values.removeLast();  // values each followed by a TAB
    if (values.size() != int(fields.size()) || fields.empty())
        return false;
    for (QString& v : values)
        v = v.toUpper();
    for (int i = fromFirstRec ? 0 : FPos + 1; i >= 0 && i < int(FSortList.size()); ++i) {
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) {
            QString text;
            FCursor->GetFieldText(*fields[k], FSortList[size_t(i)], false, true, text);
            text = text.toUpper();
            // Each field must match its own value. An empty value matches any text, so it leaves
            // its field unrestricted.
            match = atStartPos ? text.startsWith(values[int(k)]) : text.contains(values[int(k)]);
        }
        if (match) {
            GoTo(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- master and detail

void TVolgaDataset::SetMasterSource(TVolgaDataset* master)
{
    if (master == FMasterSource)
        return;
    // Walks up the chain of masters before anything is changed, so a refused link leaves the old
    // one working. If A already follows B, making A the master of B reaches B again and fails;
    // linking a set to itself fails at the first step. A cycle would make master changes run round
    // without end.
    for (const TVolgaDataset* m = master; m; m = m->FMasterSource)
        if (m == this)
            Fail(QStringLiteral("Circular data link"));
    if (FMasterSource)
        FMasterSource->RemoveObserver(this);
    FMasterSource = master;
    if (master)
        master->AddObserver(this, [this](TDataEvent event) {
            try {
                if (event == deDestroying) {
                    // The pointer is dropped first, so that MasterLinked is false and
                    // MasterChanged does not read from the master being destroyed.
                    FMasterSource = nullptr;
                    MasterChanged();
                } else if (event == deScroll || event == deDataSetChange || event == deLayoutChange || event == deRecordChange) {
                    MasterChanged();
                }
            } catch (const std::exception& e) {
                // The error is reported here instead of passing into the master's notification,
                // where it would reach whoever moved the master.
                ReportObjectException(Name.isEmpty() ? "TVolgaDataset" : qPrintable(Name), e);
            }
        });
    MasterChanged();
}

void TVolgaDataset::SetMasterFields(const QString& names)
{
    FMasterFields = names;
    MasterChanged();
}

bool TVolgaDataset::MasterLinked() const
{
    return FMasterSource && FMasterSource->Active() && !FMasterFields.trimmed().isEmpty();
}

// Requires MasterLinked to be true, since the master is used without a check. Values come in the
// order of the names and are paired by position with the range fields.
QVariantList TVolgaDataset::MasterValues() const
{
    QVariantList values;
    for (const QString& name : FMasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        values << FMasterSource->FieldByName(name.trimmed())->Value();
    return values;
}

// Fills both range keys with the same master values, so the range admits exactly the records equal
// to them: a master value of 42 shows the details holding 42. The range keys must already be
// prepared. It sets the range but does not rebuild the list.
void TVolgaDataset::TakeMasterRange()
{
    if (!MasterLinked()) {
        FIsRanged = false;
        return;
    }
    const QVariantList values = MasterValues();
    FillKey(FKeys[kiRangeStart], values);
    FillKey(FKeys[kiRangeEnd], values);
    FKeys[kiRangeStart].Exclusive = FKeys[kiRangeEnd].Exclusive = false;
    FIsRanged = true;
}

void TVolgaDataset::MasterChanged()
{
    // While a key is being entered the change is passed over, as taking it would overwrite the
    // range keys and end that state.
    if (!Active() || FState == TDataSetState::dsSetKey)
        return;
    if (!MasterLinked()) {
        // Losing the link cancels whatever range is in force, including one set through SetRange.
        if (FIsRanged)
            CancelRange();
        return;
    }
    CheckBrowseMode();
    PrepareKeys();
    TakeMasterRange();
    SortRecords(true);
}

// Writes the master's values into the range fields of a record buffer, the same pairing
// TakeMasterRange uses, so that such a record falls within the range of its master. Surplus names
// on either side are ignored.
void TVolgaDataset::TakeMasterValues(TVolgaRecBuf& buf)
{
    if (!MasterLinked())
        return;
    PrepareKeys();
    const QVariantList values = MasterValues();
    const TKeyBuffer& key = FKeys[kiRangeStart];
    for (int i = 0; i < int(values.size()) && i < int(key.KeyFI.size()); ++i)
        StoreVariant(*FCursor, *key.KeyFI[size_t(i)], buf, values[i]);
}

}  // namespace Volga
