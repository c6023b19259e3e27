/*
 * Shows, for a country, its states and their counties from the program's database and tells
 * whether the current log still needs the selected ones. Selection drives everything: a new
 * country refills the states, a new state updates its label and refills the counties, and a new
 * county updates the second label. Where a refill yields no rows, the next handler is called
 * directly so that nothing stale stays on show. A second dialog browses the same area tables
 * without looking at the log and remembers its country. Both share the helpers that fill a grid
 * from a query and read a cell by its database field name.
 */
#include "StateCountyStatisticForm.h"
#include "StatisticHooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "controls/SaveRestoreFormUnit.h"
#include "exchange/StateCountyAreas.h"
#include "log/LogDataModule.h"
#include "Utils/db/LogFieldIds.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/TrxData.h"
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
QPointer<TStateCountyStatisticForm> gStateCountyForm;

// Null when there is no Trx object; AreaWorked leaves out its band condition for a null band.
QString TransmitBand() { return Trx() ? Trx()->Active().TrxBandTx() : QString(); }

// Finds the column by the field name that FillAreaGrid keeps in the header's user role, because
// the visible title can differ: SecondaryAdminCode is shown as "Code". An unknown column or a
// missing item gives an empty string.
QString CellOf(const QTableWidget* grid, int row, const QString& column)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->horizontalHeaderItem(c) && grid->horizontalHeaderItem(c)->data(Qt::UserRole).toString() == column)
            return grid->item(row, c) ? grid->item(row, c)->text() : QString();
    return {};
}

// The first match wins, ignoring case. A cell that cannot be read counts as empty, so callers pass
// a value that is not empty.
int RowWhere(const QTableWidget* grid, const QString& column, const QString& value)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (CellOf(grid, r, column).compare(value, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

QTableWidget* MakeAreaGrid(QWidget* parent, const QString& name)
{
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return g;
}
}  // namespace

TStateCountyStatisticForm* StateCountyStatisticForm() { return gStateCountyForm.data(); }

// For band "20M" the texts are "State: Need on any B/M" in bold red, "State: Need on 20M" in bold
// green, or "State: Not need on 20M" in the default style. With `listed` false the caption stands
// alone and the other flags are ignored. `workedOnBand` counts only when `workedAtAll` is set.
TAreaLabel AreaLabel(const QString& caption, bool listed, bool workedAtAll, bool workedOnBand, const QString& band)
{
    TAreaLabel l;
    l.Text = caption;
    if (!listed)
        return l;
    if (!workedAtAll) {
        l.Text = caption + QStringLiteral(" Need on any B/M");
        l.Colour = QColor(0xFF, 0x00, 0x00);
        l.Bold = true;
    } else if (workedOnBand)
        l.Text = caption + QStringLiteral(" Not need on ") + band;
    else {
        l.Text = caption + QStringLiteral(" Need on ") + band;
        l.Colour = QColor(0x00, 0x80, 0x00);
        l.Bold = true;
    }
    return l;
}

// Asks the current log whether at least one QSO fits. Null, not empty, switches a condition off: a
// null county asks about the whole state and a null band about all bands, whereas an empty but
// non-null string is compared as a value. Without a log the answer is false. Database errors are
// not caught here; both callers wrap the call in a try block.
bool AreaWorked(const QString& country, const QString& state, const QString& county, const QString& band)
{
    TLogDataModule* log = LogModule();
    if (!log || log->LogName().isEmpty())
        return false;
    // A table name cannot be bound as a parameter, so it is put into the text through
    // BracketJetName, while the values that are searched for are bound.
    QString sql = QStringLiteral("SELECT Country FROM ") + BracketJetName(log->LogName()) +
                  QStringLiteral(" WHERE Country = :Country AND State = :State");
    QVariantMap params{{QStringLiteral("Country"), country}, {QStringLiteral("State"), state}};
    if (!county.isNull()) {
        sql += QStringLiteral(" AND County = :County");
        params.insert(QStringLiteral("County"), county);
    }
    if (!band.isNull()) {
        sql += QStringLiteral(" AND BandADIF = :BandADIF");
        params.insert(QStringLiteral("BandADIF"), band);
    }
    TZrQuery q(log->LogConnection());
    // Whether a row exists is all that matters, so one is enough.
    q.SetSQL(sql + QStringLiteral(" LIMIT 1"));
    q.Bind(params);
    q.Exec();
    return q.Next();
}

// Replaces the grid's whole content with the result of `sql`. An empty `onlyColumns` shows all
// fields; otherwise the listed ones appear, in the order of the query and not of the list.
// `titles` pairs with `onlyColumns` by position, and a field without a title shows its own name.
void FillAreaGrid(QTableWidget* grid, const QString& sql, const QVariantMap& params, const QStringList& onlyColumns,
                  const QStringList& titles)
{
    // Emptied before anything can fail, so without a database or after a failed query no rows of
    // the previous area remain.
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
    if (!DataBaseModule)
        return;
    try {
        TZrQuery q(DataBaseModule->DataBaseConnection);
        q.SetSQL(sql);
        q.Bind(params);
        q.Exec();
        // Maps grid columns to query fields: if fields 1 and 3 pass the filter, grid column 0
        // reads field 1 and grid column 1 reads field 3.
        std::vector<int> columns;
        for (int c = 0; c < q.FieldCount(); ++c)
            if (onlyColumns.isEmpty() || onlyColumns.contains(q.FieldName(c), Qt::CaseInsensitive))
                columns.push_back(c);
        grid->setColumnCount(int(columns.size()));
        for (int i = 0; i < int(columns.size()); ++i) {
            const QString name = q.FieldName(columns[size_t(i)]);
            const int t = int(onlyColumns.indexOf(name));
            auto* header = new QTableWidgetItem(t >= 0 && t < titles.size() ? titles[t] : name);
            // CellOf depends on this name; without it the lookups by field would find nothing.
            header->setData(Qt::UserRole, name);
            grid->setHorizontalHeaderItem(i, header);
        }
        int row = 0;
        while (q.Next()) {
            // The number of rows is not known beforehand, so the grid grows with each record. An
            // error halfway leaves the rows read so far, followed by the message.
            grid->setRowCount(row + 1);
            for (int i = 0; i < int(columns.size()); ++i)
                grid->setItem(row, i, new QTableWidgetItem(q.Value(columns[size_t(i)]).toString()));
            ++row;
        }
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_ICONERROR);
    }
}

// Connects the chain of selection signals and then calls Restore. The country list stays empty
// until FillCountries runs, which ShowStatistic does.
TStateCountyStatisticForm::TStateCountyStatisticForm(QWidget* owner)
    : TStatisticToolForm(owner, QStringLiteral("StateCountyStatisticForm"), QStringLiteral("State and county statistic"), {},
                         Qt::Tool | Qt::WindowStaysOnTopHint)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    auto box = [this](const char* name, const char* caption) {
        auto* b = new QGroupBox(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    CountryGroupBox = box("CountryGroupBox", "Country");
    StateGroupBox = box("StateGroupBox", "States/Oblast/etc.");
    CountyGroupBox = box("CountyGroupBox", "County");
    StatisticGroupBox = box("StatisticGroupBox", "Statistic");
    grid->addWidget(CountryGroupBox, 0, 0);
    grid->addWidget(StateGroupBox, 0, 1);
    grid->addWidget(CountyGroupBox, 1, 0);
    grid->addWidget(StatisticGroupBox, 1, 1);
    CountryListBox = new QListWidget(CountryGroupBox);
    CountryListBox->setObjectName(QStringLiteral("CountryListBox"));
    CountryListBox->setSortingEnabled(true);
    (new QVBoxLayout(CountryGroupBox))->addWidget(CountryListBox);
    StateGrid = MakeAreaGrid(StateGroupBox, QStringLiteral("StateGrid"));
    (new QVBoxLayout(StateGroupBox))->addWidget(StateGrid);
    CountyGrid = MakeAreaGrid(CountyGroupBox, QStringLiteral("CountyGrid"));
    (new QVBoxLayout(CountyGroupBox))->addWidget(CountyGrid);
    auto* labels = new QVBoxLayout(StatisticGroupBox);
    StateLabel = new QLabel(QStringLiteral("State:"), StatisticGroupBox);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    CountyLabel = new QLabel(QStringLiteral("County:"), StatisticGroupBox);
    CountyLabel->setObjectName(QStringLiteral("CountyLabel"));
    StateLabel->hide();
    CountyLabel->hide();
    labels->addWidget(StateLabel);
    labels->addWidget(CountyLabel);
    labels->addStretch(1);
    // These three connections form the cascade from country to state to county. The slots run
    // synchronously, so when a setCurrent call returns, the grids below it have been refilled.
    connect(CountryListBox, &QListWidget::currentRowChanged, this, [this] { LoadStates(); });
    connect(StateGrid, &QTableWidget::currentCellChanged, this, [this] { StateMoved(); });
    connect(CountyGrid, &QTableWidget::currentCellChanged, this, [this] { CountyMoved(); });
    resize(602, 325);
    gStateCountyForm = this;
    Restore();
}

TStateCountyStatisticForm::~TStateCountyStatisticForm()
{
    // Leaves the pointer alone if another window has taken it over in the meantime.
    if (gStateCountyForm == this)
        gStateCountyForm = nullptr;
}

// Translates the selected country name into the prefix by which the area tables and the log
// queries identify a country. The result is null when nothing is selected.
QString TStateCountyStatisticForm::MainPrefix() const
{
    const QListWidgetItem* item = CountryListBox->currentItem();
    if (!item)
        return {};
    TCountryData d;
    GetCountryDataByName(item->text(), d);
    return d.MainPref;
}

// MatchFixedString compares the whole text without regard to case. A name that is not listed, such
// as the empty one of an unknown call, selects the first country; with an empty list nothing
// happens.
void TStateCountyStatisticForm::SelectCountry(const QString& countryName)
{
    const QList<QListWidgetItem*> found = CountryListBox->findItems(countryName, Qt::MatchFixedString);
    if (!found.isEmpty())
        CountryListBox->setCurrentItem(found.first());
    else if (CountryListBox->count() > 0)
        CountryListBox->setCurrentRow(0);
}

// The list is filled once; later calls return at once and so keep the current selection.
void TStateCountyStatisticForm::FillCountries()
{
    if (CountryListBox->count() > 0)
        return;
    QStringList names;
    FillAreaCountries(names);
    names.removeDuplicates();
    CountryListBox->addItems(names);
}

// Takes call, state and county from the entry window and selects them from the top down. The order
// matters: selecting the country loads the states that are searched next, and selecting the state
// loads the counties. A code that is not found leaves the first row selected, as the refill set
// it.
void TStateCountyStatisticForm::ShowStatistic()
{
    TQSOEntryForm* entry = QSOEntryForm();
    if (!entry)
        return;
    FillCountries();
    TCountryData d;
    GetCountryDataForCall(entry->GetTextFromEditForLogField(lfCall).trimmed(), TodayDayNumber(), d);
    // Selecting the country that is already current emits no signal, so the states are not loaded
    // again in that case.
    SelectCountry(d.Country);
    const QString state = entry->GetTextFromEditForLogField(lfState).trimmed();
    if (!state.isEmpty()) {
        const int r = RowWhere(StateGrid, QStringLiteral("Code"), state);
        if (r >= 0)
            StateGrid->setCurrentCell(r, 0);
        const QString county = entry->GetTextFromEditForLogField(lfCounty).trimmed();
        if (!county.isEmpty()) {
            const int c = RowWhere(CountyGrid, QStringLiteral("SecondaryAdminCode"), county);
            if (c >= 0)
                CountyGrid->setCurrentCell(c, 0);
        }
    }
}

// The country's states are looked up by prefix, and just the code and description are shown.
void TStateCountyStatisticForm::LoadStates()
{
    const QString prefix = MainPrefix();
    FillAreaGrid(StateGrid, QStringLiteral("SELECT * FROM PrimaryArea WHERE Country = :Country"), {{QStringLiteral("Country"), prefix}},
                 {QStringLiteral("Code"), QStringLiteral("Description")});
    // With rows, moving to the first one triggers StateMoved through the signal. Without rows no
    // such move happens, so the direct call clears the state label and the counties of the
    // previous country.
    if (StateGrid->rowCount() > 0)
        StateGrid->setCurrentCell(0, 0);
    else
        StateMoved();
}

// Font weight and colour are written on each call, so the bold red or green of an earlier area
// does not stick to the next one.
void TStateCountyStatisticForm::Apply(QLabel* label, const TAreaLabel& value)
{
    label->setVisible(value.Visible);
    label->setText(value.Text);
    QFont f = label->font();
    f.setBold(value.Bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, value.Colour);
    label->setPalette(p);
}

// Updates the state label from the log and then refills the counties, which in turn updates the
// county label. It also runs with no current row, and then shows the bare caption and an empty
// county grid.
void TStateCountyStatisticForm::StateMoved()
{
    const int row = StateGrid->currentRow();
    const bool listed = row >= 0 && StateGrid->rowCount() > 0 && CountryListBox->currentItem();
    const QString prefix = MainPrefix();
    const QString code = listed ? CellOf(StateGrid, row, QStringLiteral("Code")) : QString();
    const QString band = TransmitBand();
    bool atAll = false, onBand = false;
    try {
        // The null county and band ask about any QSO with the state. The band is asked about only
        // if that succeeds, since a state never worked cannot have been worked on one band; this
        // saves a query.
        atAll = listed && AreaWorked(prefix, code, QString(), QString());
        onBand = atAll && AreaWorked(prefix, code, QString(), band);
    } catch (const std::exception& e) {
        MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_ICONERROR);
    }
    Apply(StateLabel, AreaLabel(QStringLiteral("State:"), listed, atAll, onBand, band));
    // SecondaryArea is keyed by the country prefix and the state code together, as a code alone
    // may occur in several countries. Without a state the condition 0 = 1 returns no rows, though
    // the query still supplies the field names for the header.
    if (listed)
        FillAreaGrid(CountyGrid,
                     QStringLiteral("SELECT * FROM SecondaryArea WHERE DXCC = :DXCC AND PrimaryAdminCode = :Code"),
                     {{QStringLiteral("DXCC"), prefix}, {QStringLiteral("Code"), code}},
                     {QStringLiteral("SecondaryAdminCode"), QStringLiteral("SecondaryAdminDescription")},
                     {QStringLiteral("Code"), QStringLiteral("Description")});
    else
        FillAreaGrid(CountyGrid, QStringLiteral("SELECT * FROM SecondaryArea WHERE 0 = 1"), {});
    // As with the states: the signal brings CountyMoved when there is a first row, the direct call
    // when there is none.
    if (CountyGrid->rowCount() > 0)
        CountyGrid->setCurrentCell(0, 0);
    else
        CountyMoved();
}

// The label is prepared as hidden, and only a selected county with its state and country replaces
// it. So a state without counties shows no county line, whereas the state label keeps its caption.
void TStateCountyStatisticForm::CountyMoved()
{
    const int row = CountyGrid->currentRow();
    const int stateRow = StateGrid->currentRow();
    const bool listed = row >= 0 && CountyGrid->rowCount() > 0 && stateRow >= 0 && CountryListBox->currentItem();
    TAreaLabel label;
    label.Text = QStringLiteral("County:");
    label.Visible = false;
    if (listed) {
        const QString prefix = MainPrefix();
        const QString state = CellOf(StateGrid, stateRow, QStringLiteral("Code"));
        const QString county = CellOf(CountyGrid, row, QStringLiteral("SecondaryAdminCode"));
        const QString band = TransmitBand();
        bool atAll = false, onBand = false;
        try {
            // The county is always asked for together with its state, because county codes are
            // looked up within a state. As above, the band query is skipped when the county was
            // never worked.
            atAll = AreaWorked(prefix, state, county, QString());
            onBand = atAll && AreaWorked(prefix, state, county, band);
        } catch (const std::exception& e) {
            MSG(QString::fromUtf8(e.what()), QStringLiteral("Error!"), MB_ICONERROR);
        }
        label = AreaLabel(QStringLiteral("County:"), true, atAll, onBand, band);
    }
    Apply(CountyLabel, label);
}

// Repeats the log queries without a change of selection, which the signals alone would not do.
// StateMoved also refills the counties, so the county selection returns to the first row.
void TStateCountyStatisticForm::RecalcStatistic()
{
    StateMoved();
}

// --- The areas viewer -------------------------------------------------------------------

TAreasForm::TAreasForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AreasForm"));
    setWindowTitle(QStringLiteral("Primary and secondary areas"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Country:"), this));
    CountryComboBox = new QComboBox(this);
    CountryComboBox->setObjectName(QStringLiteral("CountryComboBox"));
    top->addWidget(CountryComboBox, 1);
    layout->addLayout(top);
    PrimaryAreasGrid = MakeAreaGrid(this, QStringLiteral("PrimaryAreasGrid"));
    SecondaryAreasGrid = MakeAreaGrid(this, QStringLiteral("SecondaryAreasGrid"));
    layout->addWidget(PrimaryAreasGrid, 1);
    layout->addWidget(SecondaryAreasGrid, 1);
    QStringList names;
    FillAreaCountries(names);
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    CountryComboBox->addItems(names);
    // Adding items to an empty combo box selects the first one, so the selection is taken back
    // here. It stays at none if there is no settings file or if findText returns -1 for a stored
    // country that is no longer listed.
    CountryComboBox->setCurrentIndex(-1);
    // It starts on the country it was closed with.
    if (const TZrIniFile* main = StatisticMainIni())
        CountryComboBox->setCurrentIndex(CountryComboBox->findText(main->ReadString(QStringLiteral("AreasForm"), QStringLiteral("Country"), QString())));
    // Connected after the stored country has been selected, so the restore does not fill the
    // grids; the explicit CountryChanged call at the end does it once, even when no country is
    // selected.
    connect(CountryComboBox, &QComboBox::currentIndexChanged, this, [this] { CountryChanged(); });
    connect(PrimaryAreasGrid, &QTableWidget::currentCellChanged, this, [this] { PrimaryMoved(); });
    resize(858, 612);
    CountryChanged();
}

// With no country selected the query runs with the prefix of a default TCountryData. No column
// filter is passed, so the grid shows all fields under their database names, including the Country
// field that PrimaryMoved reads.
void TAreasForm::CountryChanged()
{
    TCountryData d;
    if (CountryComboBox->currentIndex() >= 0)
        GetCountryDataByName(CountryComboBox->currentText(), d);
    FillAreaGrid(PrimaryAreasGrid, QStringLiteral("SELECT * FROM PrimaryArea WHERE Country = :Country ORDER BY Code"),
                 {{QStringLiteral("Country"), d.MainPref}});
    if (PrimaryAreasGrid->rowCount() > 0)
        PrimaryAreasGrid->setCurrentCell(0, 0);
    else
        PrimaryMoved();
}

// Takes both keys from the selected row and not from the combo box, so the lower grid always
// belongs to the row shown above it.
void TAreasForm::PrimaryMoved()
{
    const int row = PrimaryAreasGrid->currentRow();
    if (row < 0) {
        FillAreaGrid(SecondaryAreasGrid, QStringLiteral("SELECT * FROM SecondaryArea WHERE 0 = 1"), {});
        return;
    }
    FillAreaGrid(SecondaryAreasGrid,
                 QStringLiteral("SELECT * FROM SecondaryArea WHERE DXCC = :DXCC AND PrimaryAdminCode = :Code "
                                "ORDER BY PrimaryAdminCode, SecondaryAdminCode"),
                 {{QStringLiteral("DXCC"), CellOf(PrimaryAreasGrid, row, QStringLiteral("Country"))},
                  {QStringLiteral("Code"), CellOf(PrimaryAreasGrid, row, QStringLiteral("Code"))}});
}

// QDialog's accept and reject both end here, so the country is stored however the dialog is
// closed. With nothing selected an empty text is written.
void TAreasForm::done(int result)
{
    if (TZrIniFile* main = StatisticMainIni())
        main->WriteString(QStringLiteral("AreasForm"), QStringLiteral("Country"), CountryComboBox->currentText());
    QDialog::done(result);
}
