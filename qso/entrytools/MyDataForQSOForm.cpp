/*
 * Edits the own-station fields of one log record and stores them without disturbing the rest of
 * that record. The constructor builds the edits from a table and LoadFromRecord fills them;
 * SaveButtonClick collects their texts and hands them to PostMyDataForQSO, which works on the data
 * set the dialog holds by reference. Edits, the control table and MyDataQSOFields are tied
 * together by index alone, so the three orders must stay the same. The data set has to outlive the
 * dialog.
 */
#include "MyDataForQSOForm.h"
#include "EntryToolsHooks.h"
#include "qso/call/CallSignKey.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QFormLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct TMyDataControl {
    const char* Name;
    const char* Caption;
    bool Upper;
};
// Indexes 0 to 3 also pick a key translation mode in the constructor, and index 2 is the edit
// MyIOTAChange reads, so moving a row means changing those places too.
const std::array<TMyDataControl, 8> kMyDataControls = {{
    {"MyStateDBEdit", "My State:", true},   {"MyCountyDBEdit", "My county:", false},
    {"MyIOTADBEdit", "My IOTA:", true},     {"MyLocatorDBEdit", "My locator:", true},
    {"MyWFFDBEdit", "My WFF:", false},      {"MyRIGDBEdit", "My RIG:", false},
    {"MyPowerDBEdit", "My power:", false},  {"MyAntennaDBEdit", "My antenna:", false},
}};

TZrIniFile* myDataFormIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

// Detaches a data set's BeforePost while it lives.
struct TBeforePostDetached {
    TZrDataSet& DataSet;
    TZrDataSet::TDataSetEvent Saved;
    // Moving the handler out need not leave the source empty, so it is set to null explicitly;
    // otherwise Post could still call it.
    explicit TBeforePostDetached(TZrDataSet& d) : DataSet(d), Saved(std::move(d.BeforePost)) { d.BeforePost = nullptr; }
    ~TBeforePostDetached() { DataSet.BeforePost = std::move(Saved); }
};

// Null and empty text become equal here, so saving a blank edit over a null field counts as no
// change.
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
}  // namespace

bool PostMyDataForQSO(TZrDataSet& dataSet, const QStringList& values)
{
    if (!dataSet.Active() || dataSet.RecNo() == 0 || values.size() != int(MyDataQSOFields.size()))
        return false;
    std::array<int, 8> fields{};
    bool changed = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i] = dataSet.FieldByName(QString::fromLatin1(MyDataQSOFields[i]));
        changed = changed || textOf(dataSet.Value(fields[i])) != values[int(i)];
    }
    if (!changed)
        return false;
    auto setOurs = [&] {
        for (size_t i = 0; i < fields.size(); ++i)
            if (textOf(dataSet.Value(fields[i])) != values[int(i)])
                dataSet.SetValue(fields[i], values[int(i)]);
    };
    if (dataSet.State() == TDataSetState::dsInsert) {
        setOurs();
        return true;
    }
    // Other fields changed and not posted: set aside, written back as pending.
    std::vector<std::pair<int, QVariant>> pending;
    if (dataSet.State() == TDataSetState::dsEdit) {
        // A copy, not a reference: Cancel puts the stored values back, and the difference between
        // the two gives the pending fields. With MyRIG and another data field edited, only the
        // other one is kept, as the eight own fields take their values from the caller.
        const TZrRecord edited = dataSet.CurrentRecord();
        dataSet.Cancel();
        const TZrRecord& stored = dataSet.CurrentRecord();
        for (int f = 0; f < dataSet.FieldCount(); ++f)
            if (dataSet.Field(f).Kind == TZrFieldKind::fkData && std::find(fields.begin(), fields.end(), f) == fields.end() &&
                edited[f] != stored[f])
                pending.emplace_back(f, edited[f]);
    }
    auto restorePending = [&] {
        if (pending.empty())
            return;
        dataSet.Edit();
        for (const auto& [f, v] : pending)
            dataSet.SetValue(f, v);
    };
    dataSet.Edit();
    setOurs();
    try {
        // The guard lives only inside the try block, so BeforePost is attached again before the
        // catch code or restorePending runs, also when Post throws.
        TBeforePostDetached detached(dataSet);
        dataSet.Post();
    } catch (...) {
        // Drops the eight new values first, so the restored edit holds just the earlier pending
        // changes.
        dataSet.Cancel();
        restorePending();
        throw;
    }
    restorePending();
    return true;
}

TMyDataForQSOForm::TMyDataForQSOForm(TZrDataSet& dataSet, QWidget* parent)
    : QDialog(parent), FDataSet(dataSet)
{
    setObjectName(QStringLiteral("MyDataForQSOForm"));
    setWindowTitle(QStringLiteral("My data for QSO"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (size_t i = 0; i < kMyDataControls.size(); ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(kMyDataControls[i].Name));
        if (kMyDataControls[i].Upper)
            UpperCaseAsTyped(e);
        // Typed keys through the call-sign key translation: states, IOTA references, locators.
        static const uint8_t modes[] = {cskState, 0, cskIOTA, cskLocator};
        // MyCounty is the one of the first four without upper-casing, so its placeholder mode 0 is
        // never used.
        if (i < 4 && kMyDataControls[i].Upper)
            InstallCallSignKeyFilter(e, QStringLiteral("TMyDataForQSOForm"), modes[i]);
        Edits[i] = e;
        form->addRow(QString::fromLatin1(kMyDataControls[i].Caption), e);
    }
    // Connected before LoadFromRecord, so a reference loaded from the record gets its tooltip at
    // once.
    connect(Edits[2], &QLineEdit::textChanged, this, [this] { MyIOTAChange(); });
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    SaveButton = new QPushButton(QStringLiteral("Save"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Without auto-default buttons a plain Enter in an edit saves nothing; keyPressEvent takes
    // Ctrl+Enter for that.
    SaveButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    buttons->addWidget(SaveButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    SaveRestoreForm(this, myDataFormIni(), srfCreate);
    LoadFromRecord();
}

TMyDataForQSOForm::~TMyDataForQSOForm()
{
    SaveRestoreForm(this, myDataFormIni(), srfDestroy);
}

void TMyDataForQSOForm::LoadFromRecord()
{
    for (size_t i = 0; i < Edits.size(); ++i) {
        const int f = FDataSet.Active() ? FDataSet.FieldIndex(QString::fromLatin1(MyDataQSOFields[i])) : -1;
        Edits[i]->setText(f >= 0 && FDataSet.RecNo() != 0 ? textOf(FDataSet.Value(f)) : QString());
    }
}

void TMyDataForQSOForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    RestoreFormStateAndStyle(this, myDataFormIni());
}

void TMyDataForQSOForm::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        SaveButtonClick();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMyDataForQSOForm::SaveButtonClick()
{
    QStringList values;
    for (QLineEdit* e : Edits)
        values << e->text();
    try {
        // The result is not needed: an unchanged record closes the dialog too. An EZrException
        // keeps it open with the typed texts, so the user can correct them and try again.
        PostMyDataForQSO(FDataSet, values);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
        return;
    }
    accept();
    if (const auto& f = EntryToolsHooks().GridFormToCurrentCall)
        f();
}

void TMyDataForQSOForm::CancelButtonClick()
{
    reject();
}

void TMyDataForQSOForm::MyIOTAChange()
{
    const QString iota = Edits[2]->text();
    QString hint;
    // For an invalid reference the hint stays empty, which also clears the tooltip of the one
    // before.
    if (IsValidIOTA(iota) && DataBaseModule)
        hint = DataBaseModule->GetIOTADescription(iota);
    Edits[2]->setToolTip(hint);
}
