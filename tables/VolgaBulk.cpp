// Bulk operations of a table: its file (create, delete, rename), copying
// records from another data set, grouped summaries.
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Path.h"
#include "VolgaSession.h"
#include <QFile>
#include <QFileInfo>

namespace Volga {

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

void CheckClosed(const TVolgaDataset& ds)
{
    if (ds.Active())
        Fail(QStringLiteral("Cannot perform this operation on an open dataset"));
}

// Copies a field's value as text; binary values keep their bytes. A value
// that does not fit is skipped.
void CopyValue(const TZrField& from, TZrField& to)
{
    try {
        // Equal types and blob pairs hand the value over unconverted, since a trip through text
        // could alter it.
        if (to.DataType == from.DataType || (to.IsBlob() && from.IsBlob()))
            to.SetValue(from.Value());
        else
            to.SetAsString(from.AsString());
    } catch (const EVolgaError&) {
    }
}

}  // namespace

// Moves the data set from its old database to the new one; null only detaches it. Setting the same
// database again does nothing, so it is not attached twice.
void TVolgaDataset::SetDatabase(TVolgaDatabase* database)
{
    if (database == FDatabase)
        return;
    if (FDatabase)
        FDatabase->Detach(this);
    FDatabase = database;
    if (!database)
        return;
    database->Attach(this);
    // A data set that is already open is registered with the new database here, and its unsaved
    // changes are flagged there too.
    if (Active()) {
        database->Register(this);
        if (NeedToSave())
            database->SetUpdated(this, true);
    }
}

void TVolgaTable::SetDatabase(TVolgaDatabase* database)
{
    TVolgaDataset::SetDatabase(database);
    // Drops the folder part, so "/tmp/a/log.x" becomes "log.x". With a slash left in the name,
    // TablePath would ignore the database path.
    if (database && !database->DatabasePath().isEmpty() && !FTableName.isEmpty())
        FTableName = QFileInfo(FTableName).fileName();
}

// A name with a slash, or a table without a database, is used as it stands. Otherwise the database
// path is put in front with no separator added. An empty name stays empty, which the file
// operations below test for.
QString TVolgaTable::TablePath() const
{
    if (!FDatabase || FTableName.contains(QLatin1Char('/')) || FTableName.isEmpty())
        return FTableName;
    return FDatabase->DatabasePath() + FTableName;
}

void TVolgaTable::CreateTable()
{
    CheckClosed(*this);
    if (FieldDefs.empty())
        Fail(QStringLiteral("Error creating table (no field descriptions)"));
    const QString path = TablePath();
    if (path.isEmpty())
        Fail(QStringLiteral("Error opening file %1").arg(path));
    // The file is written from a separate cursor holding only fields, notes and password, so this
    // table stays closed and without records.
    TVolgaCursor store;
    for (const TFieldDef& d : FieldDefs)
        store.AddField(d.Name, VolgaTypeOf(d.DataType, d.Size), d.Size);
    store.Notes = Notes;
    store.Password = FPassword;
    store.SaveToFile(path, SaveOptions);
}

void TVolgaTable::DeleteTable()
{
    CheckClosed(*this);
    const QString path = TablePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        Fail(QStringLiteral("Error opening file %1").arg(path));
    if (!QFile::remove(path))
        Fail(QStringLiteral("Cannot delete file %1").arg(path));
}

void TVolgaTable::RenameTable(const QString& newTableName)
{
    CheckClosed(*this);
    const QString path = TablePath();
    if (path.isEmpty() || !QFileInfo::exists(path))
        Fail(QStringLiteral("Error opening file %1").arg(path));
    const QString oldName = FTableName;
    // The new name is set for a moment so that TablePath resolves it by the same rules as the old
    // one. The old name is back before the file steps, so a failed move leaves the table pointing
    // at its existing file.
    FTableName = newTableName;
    const QString target = TablePath();
    FTableName = oldName;
    // Both names mean the same file: leaving here keeps the removal below from deleting the table
    // itself.
    if (QFileInfo(target) == QFileInfo(path))
        return;
    if (QFileInfo::exists(target))
        QFile::remove(target);
    if (!MoveFileTo(path, target))
        Fail(QStringLiteral("Cannot rename file %1").arg(path));
    FTableName = newTableName;
}

// Copies the records of the source into this table and returns how many it handled, updated ones
// included. The copy modes first rebuild this table's structure from the source; the others add to
// the existing one.
int TVolgaTable::BatchMove(TVolgaDataset* source, TVolgaBatchMode mode)
{
    if (!source || source == this)
        Fail(QStringLiteral("Source for copying is not assigned or same as destination"));
    const bool openedHere = !source->Active();
    if (openedHere) {
        try {
            source->Open();
        } catch (const std::exception&) {
            Fail(QStringLiteral("Error opening source table for copying"));
        }
    }
    // Runs on each way out, exceptions included: it pairs the DisableControls below and closes the
    // source only if it was opened here. Errors of Close are swallowed, because an exception
    // leaving a destructor ends the program.
    struct TSourceGuard {
        TVolgaDataset* ds;
        bool close;
        ~TSourceGuard()
        {
            ds->EnableControls();
            if (close) {
                try {
                    ds->Close();
                } catch (const std::exception&) {
                }
            }
        }
    } guard{source, openedHere};
    source->DisableControls();

    if (mode == vbmCopy || mode == vbmCopyDef) {
        Close();
        FieldDefs.clear();
        for (int i = 0; i < source->FieldCount(); ++i) {
            const TZrField* f = source->Fields(i);
            QString name = f->FieldName;
            // A field "My Call" is defined here as "My_Call"; the matching of fields further down
            // applies the same change.
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            FieldDefs.push_back({name, f->DataType, f->Size});
        }
        SetLoadMode(lmClear);
        if (auto* other = dynamic_cast<TVolgaTable*>(source)) {
            // A source that is a table also hands over its database, so a plain file name of this
            // table resolves against that database from here on.
            SetDatabase(other->Database());
            UniqueFieldNames = other->UniqueFieldNames;
            RangeFieldNames = other->RangeFieldNames;
            IndexFieldNames = other->IndexFieldNames;
            Notes = other->TableNotes();
        } else {
            UniqueFieldNames = source->UniqueFieldNames;
            RangeFieldNames = source->RangeFieldNames;
            IndexFieldNames = source->IndexFieldNames;
            Notes = source->Notes;
        }
        Open();
        // This mode ends with the new structure open and no record copied.
        if (mode == vbmCopyDef)
            return 0;
    }
    Open();
    QStringList unique;
    for (const QString& n : UniqueFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            unique << n.trimmed();
    // Without unique fields there is nothing to match on, so the update mode then appends each
    // record.
    const bool update = mode == vbmAppendUpdate && !unique.isEmpty();
    std::vector<TZrField*> sourceUnique, ownUnique;
    if (update)
        for (const QString& n : unique) {
            sourceUnique.push_back(source->FieldByName(n));
            ownUnique.push_back(FieldByName(n));
        }
    // The other fields to copy: same name (blanks as "_") in both.
    std::vector<std::pair<TZrField*, TZrField*>> copies;  // source, own
    for (int i = 0; i < source->FieldCount(); ++i) {
        TZrField* from = source->Fields(i);
        QString name = from->FieldName;
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        TZrField* to = FindField(name);
        // Unique fields are kept out of the pairs when updating: in a matched record they already
        // agree, and for a new one they are written on their own after Append.
        if (!to || (update && std::find(ownUnique.begin(), ownUnique.end(), to) != ownUnique.end()))
            continue;
        copies.emplace_back(from, to);
    }
    int count = 0;
    for (source->First(); !source->Eof(); source->Next()) {
        bool found = false;
        if (update) {
            // The search text is each unique value followed by a tab, in the order of
            // UniqueFieldNames: 7 and CW give "7", tab, "CW", tab.
            QString tab;
            for (const TZrField* f : sourceUnique)
                tab += f->AsString() + QLatin1Char('\t');
            found = FindTab(UniqueFieldNames, tab, true);
        }
        if (found) {
            Edit();
        } else {
            Append();
            // In a plain append this list is empty, and the unique fields come through the general
            // pairs instead.
            for (size_t k = 0; k < sourceUnique.size(); ++k)
                CopyValue(*sourceUnique[k], *ownUnique[k]);
        }
        // Null source values are skipped, so an update keeps what the record already held in that
        // field.
        for (const auto& [from, to] : copies)
            if (!from->IsNull())
                CopyValue(*from, *to);
        Post();
        ++count;
    }
    First();
    return count;
}

// Fills this closed table with one record per group of the open source: the group fields, then one
// result field per summed field. It returns false, changing nothing, when this table is open or
// the source is missing or closed.
bool TVolgaTable::GroupBy(TVolgaDataset* source, const QString& groupFlds, const QString& sumFlds, TVolgaGroupKind kind)
{
    if (Active() || !source || !source->Active())
        return false;
    auto names = [](const QString& list) {
        QStringList out;
        for (const QString& n : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!n.trimmed().isEmpty())
                out << n.trimmed();
        return out;
    };
    const QStringList groupNames = names(groupFlds), sumNames = names(sumFlds);
    std::vector<TZrField*> srcGroup, srcSum;
    for (const QString& n : groupNames)
        srcGroup.push_back(source->FieldByName(n));
    for (const QString& n : sumNames)
        srcSum.push_back(source->FieldByName(n));

    SetLoadMode(lmClear);
    FieldDefs.clear();
    for (const TZrField* f : srcGroup)
        FieldDefs.push_back({f->FieldName, f->DataType, f->Size});
    for (const TZrField* f : srcSum) {
        TFieldType type = f->DataType;
        int size = f->Size;
        // Sums and averages become floats and counts integers; minimum and maximum keep the type
        // and size of the source field.
        if (kind == vgkSum || kind == vgkAvg) {
            type = TFieldType::ftFloat;
            size = 0;
        } else if (kind == vgkCount) {
            type = TFieldType::ftInteger;
            size = 0;
        }
        FieldDefs.push_back({f->FieldName, type, size});
    }
    Open();
    std::vector<TZrField*> ownGroup, ownSum;
    for (const QString& n : groupNames)
        ownGroup.push_back(FieldByName(n));
    for (const QString& n : sumNames)
        ownSum.push_back(FieldByName(n));

    // The source is walked in group order; for min and max its first record of a group holds the extreme value.
    const auto afterScroll = source->AfterScroll;
    const TVolgaSortOptions sortOptions = source->SortOptions;
    const QString index = source->IndexFieldNames;
    const TBookmark position = source->GetBookmark();
    // The handler is taken off for the walk, so sorting and scrolling the source do not call it.
    source->AfterScroll = nullptr;
    source->DisableControls();
    // Puts the source back on each way out. The order is restored before the position, and the
    // handler comes back after the jump to the bookmark so that the jump does not fire it. Handler
    // and controls are restored even if sorting fails.
    struct TRestore {
        TVolgaDataset* ds;
        std::function<void(TVolgaDataset&)> afterScroll;
        TVolgaSortOptions options;
        QString index;
        TBookmark position;
        ~TRestore()
        {
            try {
                ds->SortOptions = options;
                ds->IndexFieldNames = index;
                ds->SortRecords(false);
                if (ds->BookmarkValid(position))
                    ds->GotoBookmark(position);
            } catch (const std::exception&) {
            }
            ds->AfterScroll = afterScroll;
            ds->EnableControls();
        }
    } restore{source, afterScroll, sortOptions, index, position};
    // Groups are runs of exactly equal texts: the sort regards case, or equal
    // groups that differ in case only would interleave and split.
    source->SortOptions = kind == vgkMax ? TVolgaSortOptions(TVolgaSortOption::vsoDescendSort) : TVolgaSortOptions();
    // For minimum and maximum the summed fields extend the sort key: with 7 and 3 in one group, 3
    // comes first ascending and 7 first descending. The other kinds need only equal groups side by
    // side.
    source->IndexFieldNames = (kind == vgkMin || kind == vgkMax) && !sumNames.isEmpty() ? groupNames.join(QLatin1Char(';')) + QLatin1Char(';') + sumNames.join(QLatin1Char(';'))
                                                                                       : groupNames.join(QLatin1Char(';'));
    source->SortRecords(true);

    // The texts stay a list rather than one joined string, so "a", "bc" and "ab", "c" remain
    // different groups.
    auto groupText = [&] {
        QStringList t;
        for (const TZrField* f : srcGroup)
            t << f->AsString();
        return t;
    };
    QStringList current;
    std::vector<double> sums;
    int count = 0;
    // Completes the record left open by the last Append. Minimum and maximum need only the Post,
    // as their values were copied from the first row of the group.
    auto finish = [&] {
        for (size_t k = 0; k < ownSum.size(); ++k) {
            if (kind == vgkSum)
                ownSum[k]->SetAsFloat(sums[k]);
            else if (kind == vgkAvg)
                ownSum[k]->SetAsFloat(count ? sums[k] / count : 0.0);
            else if (kind == vgkCount)
                ownSum[k]->SetAsInteger(count);
        }
        Post();
    };
    bool open = false;
    // A change of group text closes one record and starts the next. Rows CW 3, CW 5, SSB 2 give
    // sums 8 and 2, averages 4 and 2, counts 2 and 1.
    for (source->First(); !source->Eof(); source->Next()) {
        const QStringList text = groupText();
        if (open && text == current) {
            ++count;
            for (size_t k = 0; k < srcSum.size(); ++k)
                sums[k] += srcSum[k]->AsFloat();
            continue;
        }
        if (open)
            finish();
        Append();
        for (size_t k = 0; k < srcGroup.size(); ++k)
            CopyValue(*srcGroup[k], *ownGroup[k]);
        // The first row of a group starts the totals with its own values, and count starts at 1 to
        // include it.
        sums.assign(srcSum.size(), 0.0);
        for (size_t k = 0; k < srcSum.size(); ++k) {
            sums[k] = srcSum[k]->AsFloat();
            if (kind == vgkMin || kind == vgkMax)
                CopyValue(*srcSum[k], *ownSum[k]);
        }
        current = text;
        count = 1;
        open = true;
    }
    // No change of text follows the last group, so it is closed here. An empty source has no open
    // record and adds none.
    if (open)
        finish();
    First();
    return true;
}

}  // namespace Volga
