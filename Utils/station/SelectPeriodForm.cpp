/*
 * Modal-style dialog that asks for a date range whose two ends can be switched off separately. A
 * caller may seed it with Preset, shows it, and after acceptance reads UseFrom and UseTo before
 * the dates, because an unticked end still returns the date left in its edit. The check boxes are
 * the only record of which ends count; UpdateEdits derives the look of the edits from them.
 */
#include "SelectPeriodForm.h"
#include "DatePeriod.h"
#include "Utils/core/Utils_Msg.h"
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TSelectPeriodForm::TSelectPeriodForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SelectPeriodForm"));
    setWindowTitle(QStringLiteral("Select Date period"));
    auto* grid = new QGridLayout;
    auto makeEdit = [this](const char* name) {
        auto* e = new QDateEdit(QDate::currentDate(), this);
        e->setObjectName(QLatin1String(name));
        e->setDisplayFormat(DatePeriodEditFormat());
        e->setCalendarPopup(true);
        e->setMinimumDate(QDate(1899, 12, 29));
        e->calendarWidget()->setWindowFlag(Qt::WindowStaysOnTopHint);
        return e;
    };
    FromDateCheckBox = new QCheckBox(QStringLiteral("From Date"), this);
    FromDateCheckBox->setObjectName(QStringLiteral("FromDateCheckBox"));
    FromDateEdit = makeEdit("FromDateEdit");
    ToDateCheckBox = new QCheckBox(QStringLiteral("To Date"), this);
    ToDateCheckBox->setObjectName(QStringLiteral("ToDateCheckBox"));
    ToDateEdit = makeEdit("ToDateEdit");
    grid->addWidget(FromDateCheckBox, 0, 0);
    grid->addWidget(FromDateEdit, 0, 1);
    grid->addWidget(ToDateCheckBox, 1, 0);
    grid->addWidget(ToDateEdit, 1, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);

    connect(FromDateCheckBox, &QCheckBox::toggled, this, [this] { UpdateEdits(); });
    connect(ToDateCheckBox, &QCheckBox::toggled, this, [this] { UpdateEdits(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Both boxes start unticked and no toggled signal has fired yet, so this call gives the edits
    // their initial disabled state.
    UpdateEdits();
}

void TSelectPeriodForm::Preset(bool useFrom, const QDate& fromDate, bool useTo, const QDate& toDate)
{
    FromDateCheckBox->setChecked(useFrom);
    FromDateEdit->setDate(fromDate);
    ToDateCheckBox->setChecked(useTo);
    ToDateEdit->setDate(toDate);
    // setChecked emits toggled only when the state changes, so the edits are refreshed here for
    // boxes that already had the requested value.
    UpdateEdits();
}

bool TSelectPeriodForm::UseFrom() const { return FromDateCheckBox->isChecked(); }
bool TSelectPeriodForm::UseTo() const { return ToDateCheckBox->isChecked(); }
QDate TSelectPeriodForm::FromDate() const { return FromDateEdit->date(); }
QDate TSelectPeriodForm::ToDate() const { return ToDateEdit->date(); }

void TSelectPeriodForm::UpdateEdits()
{
    // An enabled edit has the window colour, a disabled one the button face.
    for (auto [box, edit] : {std::pair(FromDateCheckBox, FromDateEdit), std::pair(ToDateCheckBox, ToDateEdit)}) {
        edit->setEnabled(box->isChecked());
        QPalette p = edit->palette();
        // The colour comes from the dialog's palette, not the edit's, whose Base may already have
        // been overwritten by an earlier call.
        p.setColor(QPalette::Base, palette().color(box->isChecked() ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }
}

void TSelectPeriodForm::OKButtonClick()
{
    // The order matters only when both ends are ticked. Equal dates pass as a one-day period: 2
    // May to 2 May is accepted, 2 May to 1 May keeps the dialog open.
    if (UseFrom() && UseTo() && FromDate() > ToDate()) {
        MSG(QStringLiteral("From date is older then to date!"), QStringLiteral("Error time period!"), MB_ICONERROR, true);
        return;
    }
    accept();
}

void TSelectPeriodForm::showEvent(QShowEvent* event)
{
    UpdateEdits();
    // Recentres at every show. A 300x120 dialog on a 1920x1040 area at 0,0 moves to 959-149,
    // 519-59, which is 810, 460.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
