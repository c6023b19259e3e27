// The new-areas window's table on its own (the table engine's data set
// types and the log's cannot share a unit: no log here).
#include "exchange/imports/ImportNewAreas.h"
#include "exchange/imports/NewImportForm.h"
#include "tables/VolgaDataset.h"
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QPointer>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Date and time are the same for all candidates, so the area, band, mode and flags alone decide
// what the table does. The defaults describe one country, F with code 227; a test overrides them
// to get another area. The values are passed in the order of the row's members.
TNewAreaRow NewAreaCandidate(const char* call, const char* band, const char* mode, bool newOne, bool newBand, bool newMode,
                             const char* ident = "Country", const char* name = "F", int adif = 227)
{
    return TNewAreaRow{adif, call, 45356, 0.5, band, mode, ident, name, newOne, newBand, newMode};
}

}  // namespace

TEST(NewImportFormTable, FieldsIndexesAndTheEntryRule)
{
    using enum Volga::TFieldType;
    // Created with new and not deleted here, because closing the window at the end frees it. The
    // QPointer turns null when that happens.
    auto* form = new TNewImportForm;
    QPointer<TNewImportForm> alive(form);
    Volga::TVolgaTable& t = form->NewAreaTable();
    ASSERT_EQ(t.FieldCount(), 11);
    const std::pair<const char*, Volga::TFieldType> fields[] = {
        {"ADIFCode", ftInteger}, {"Call", ftString},     {"Date", ftDate},           {"Time", ftTime},
        {"Band", ftString},      {"Mode", ftString},     {"NewAreaIdent", ftString}, {"NewAreaName", ftString},
        {"NewOne", ftBoolean},   {"NewBand", ftBoolean}, {"NewMode", ftBoolean}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(t.Fields(i)->FieldName, fields[i].first);
        EXPECT_EQ(t.Fields(i)->DataType, fields[i].second) << fields[i].first;
        if (fields[i].second == ftString) {
            EXPECT_EQ(t.Fields(i)->Size, 255) << fields[i].first;
        }
    }
    // The table has one order while it is filled and another once it is shown; ShowAreas switches
    // between them.
    EXPECT_EQ(t.IndexFieldNames, TNewImportForm::FillIndex);

    // A new country, then what its first row decides for later candidates.
    struct {
        TNewAreaRow Candidate;
        bool Appended;
        bool NewOne, NewBand, NewMode;  // of the appended row
    } cases[] = {
        {NewAreaCandidate("F5AA", "20M", "CW", true, true, true), true, true, true, true},
        {NewAreaCandidate("F5AB", "40M", "CW", true, true, true), true, false, true, false},  // band 40M is new
        {NewAreaCandidate("F5AC", "20M", "CW", true, true, true), false, false, false, false},
        {NewAreaCandidate("F5AD", "20M", "SSB", false, false, true), true, false, false, true},
        {NewAreaCandidate("F5AE", "20M", "CW", false, true, false, "State", "75"), true, false, true, false},
        {NewAreaCandidate("DL1AA", "20M", "CW", true, true, true, "Country", "DL", 230), true, true, true, true},
    };
    int rows = 0;
    for (const auto& c : cases) {
        // Flags that earlier rows of the same area have already used up are cleared, and a
        // candidate with none left is not added. After F5AA, F5AB keeps only NewBand, because 40M
        // is new but the country and CW are not. F5AC loses all three and is dropped. F5AE has the
        // same code 227 but is a State, so it is judged apart from the Country rows and keeps
        // NewBand although 20M is known there.
        form->AddNewAreaEntry(c.Candidate);
        ASSERT_EQ(form->RecordCount(), rows + (c.Appended ? 1 : 0)) << c.Candidate.Call.toStdString();
        if (!c.Appended)
            continue;
        ++rows;
        bool found = false;
        // Looked up by call, since the index and not the order of adding decides where a row
        // stands.
        for (const TNewAreaRow& r : form->Rows())
            if (r.Call == c.Candidate.Call) {
                found = true;
                EXPECT_EQ(r.NewOne, c.NewOne) << r.Call.toStdString();
                EXPECT_EQ(r.NewBand, c.NewBand) << r.Call.toStdString();
                EXPECT_EQ(r.NewMode, c.NewMode) << r.Call.toStdString();
                EXPECT_EQ(r.Band, c.Candidate.Band);
                EXPECT_DOUBLE_EQ(r.Date, 45356);
                EXPECT_DOUBLE_EQ(r.Time, 0.5);
            }
        EXPECT_TRUE(found) << c.Candidate.Call.toStdString();
    }
    // Filled in entity order: DL (230) after F (227) was added last but sorts last too.
    EXPECT_EQ(form->Rows().front().ADIFCode, 227);

    // Shown: by kind and name, the caption counts, ADIFCode not in the grid.
    form->ShowAreas();
    EXPECT_EQ(t.IndexFieldNames, TNewImportForm::ShowIndex);
    // Six candidates less the dropped F5AC.
    EXPECT_EQ(form->windowTitle(), "Fount records = 5");
    const std::vector<TNewAreaRow> shown = form->Rows();
    ASSERT_EQ(shown.size(), 5u);
    // Country sorts before State, and DL before F within Country, so the row added last now comes
    // first.
    EXPECT_EQ(shown.front().NewAreaName, "DL");
    EXPECT_EQ(shown.back().NewAreaIdent, "State");
    // ADIFCode is hidden but remains column 0 of the model, which is why the header check below
    // adds 1 and Call is column 1.
    EXPECT_TRUE(form->Grid->isColumnHidden(0));
    QAbstractItemModel* model = form->Grid->model();
    ASSERT_EQ(model->rowCount(), 5);
    const char* headers[] = {"Call", "Date", "Time", "Band", "Mode", "NewAreaIdent", "NewAreaName", "NewOne", "NewBand", "NewMode"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(model->headerData(c + 1, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "DL1AA");

    form->EmptyTable();
    EXPECT_EQ(form->RecordCount(), 0);
    EXPECT_EQ(model->rowCount(), 0);

    // Closing frees the window.
    form->show();
    form->close();
    // No event loop runs here, so the delayed deletion has to be delivered by hand. After it t and
    // model refer to freed objects and must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}
