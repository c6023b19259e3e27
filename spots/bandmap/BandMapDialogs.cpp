/*
 * Builds the two button dialogs and moves values between them and the band map. SetFreqForButton
 * loads one button's record into its form, shows it modally and, after OK, writes back the band,
 * caption and frequency before tuning the radio. The form works in whole kHz and the record in Hz,
 * so values are scaled by 1000 on the way in and out. ShowSetVisibleButtonForm just edits two
 * numbers and leaves checking and storing them to its caller.
 */
#include "BandMapDialogs.h"
#include "BandMapHooks.h"
#include "BandMapWindow.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "controls/Language.h"
#include "radio/TrxData.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

TSetFreqBandMapButtonForm::TSetFreqBandMapButtonForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SetFreqBandMapButtonForm"));
    setWindowTitle(QStringLiteral("Set Band"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    BandComboBox = new QComboBox(this);
    BandComboBox->setObjectName(QStringLiteral("BandComboBox"));
    QStringList bands;
    FillADIFBandList(bands, true);
    BandComboBox->addItems(bands);
    layout->addWidget(BandComboBox);
    FreqLabel = new QLabel(this);
    FreqLabel->setObjectName(QStringLiteral("FreqLabel"));
    layout->addWidget(FreqLabel);
    FreqEdit = new QSpinBox(this);
    FreqEdit->setObjectName(QStringLiteral("FreqEdit"));
    // A QSpinBox stops at 99 by default; this wide limit holds until BandComboBoxChange sets the
    // band's own.
    FreqEdit->setMaximum(2000000000);
    layout->addWidget(FreqEdit);
    FixedFreqCheckBox = new QCheckBox(QStringLiteral("Use fixed Freq for button"), this);
    FixedFreqCheckBox->setObjectName(QStringLiteral("FixedFreqCheckBox"));
    layout->addWidget(FixedFreqCheckBox);
    const TOkCancelRow buttons = OkCancelRow(this, {.OkDefault = false, .Stretch = false});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    layout->addLayout(buttons.Row);
    // Connected after the list was filled, so filling it does not run BandComboBoxChange. The
    // range and label are not set until the first later call.
    connect(BandComboBox, &QComboBox::currentIndexChanged, this, [this] { BandComboBoxChange(); });
    connect(FixedFreqCheckBox, &QCheckBox::toggled, FreqEdit, &QWidget::setEnabled);
    // The box starts unticked and toggled fires on a change, so the matching state is set by hand.
    FreqEdit->setEnabled(false);
}

void TSetFreqBandMapButtonForm::BandComboBoxChange()
{
    double low = 0, high = 0;
    GetBandEdges(BandComboBox->currentText(), low, high);
    // The edges come in MHz and the edit takes kHz: 14.0 and 14.35 become 14000 and 14350.
    // Rounding keeps a product just under a whole number from losing 1 kHz.
    const int min = int(std::lround(low * 1000)), max = int(std::lround(high * 1000));
    FreqEdit->setRange(min, std::max(min, max));
    // Choosing a band puts the edit on its lower edge, so a caller that wants another frequency
    // has to set it afterwards.
    FreqEdit->setValue(min);
    FreqLabel->setText(QStringLiteral("Set freq (%1 - %2)").arg(min).arg(max));
}

void TSetFreqBandMapButtonForm::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape go through the buttons' click, so keyboard and mouse end the dialog the
    // same way. Other keys are offered to the main form before QDialog sees them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return OKButton->click();
    if (event->key() == Qt::Key_Escape)
        return CancelButton->click();
    if (SpotWindowKeyToMainForm(this, event->key(), event->modifiers()))
        return;
    QDialog::keyPressEvent(event);
}

TSetVisibleButtonForm::TSetVisibleButtonForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SetVisibleButtonForm"));
    setWindowTitle(QStringLiteral("Set visible buttons"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* form = new QFormLayout(this);
    LinesEdit = new QSpinBox(this);
    LinesEdit->setObjectName(QStringLiteral("LinesEdit"));
    // Values set from outside are clamped to the range: 5 lines would show as 3.
    LinesEdit->setRange(1, 3);
    ColumnEdit = new QSpinBox(this);
    ColumnEdit->setObjectName(QStringLiteral("ColumnEdit"));
    ColumnEdit->setRange(1, 6);
    form->addRow(QStringLiteral("Visible lines"), LinesEdit);
    form->addRow(QStringLiteral("Visible colunms"), ColumnEdit);
    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(OKButton);
    buttons->addWidget(CloseButton);
    form->addRow(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

bool ShowSetVisibleButtonForm(QWidget* owner, int& lines, int& columns)
{
    TSetVisibleButtonForm form(owner);
    form.LinesEdit->setValue(lines);
    form.ColumnEdit->setValue(columns);
    TranslateComponent(&form, LanguageFilePath(), false);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The references are written after OK alone; on cancel the caller's values stay as they were.
    lines = form.LinesEdit->value();
    columns = form.ColumnEdit->value();
    return true;
}

void TBandMapWindow::SetFreqForButton(int number)
{
    // Buttons count from 1, the arrays behind them from 0.
    if (number < 1 || number > FreqButtonCount)
        return;
    try {
        TSetFreqBandMapButtonForm form(this);
        TFreqButtonData& b = FreqButton[size_t(number - 1)];
        // MatchFixedString ignores case. An unknown band gives -1, which the next line turns into
        // the first entry.
        const int index = form.BandComboBox->findText(b.ButtonBand, Qt::MatchFixedString);
        form.BandComboBox->setCurrentIndex(std::max(index, 0));
        // Called directly because setCurrentIndex emits nothing when the index stays the same. It
        // must come before the frequency is set, as it resets both range and value.
        form.BandComboBoxChange();
        form.FixedFreqCheckBox->setChecked(b.ButtonFreq != 0);
        form.FreqEdit->setEnabled(b.ButtonFreq != 0);
        // ButtonFreq 0 means no fixed frequency, and the last used one is shown instead: 14025000
        // Hz appears as 14025.
        form.FreqEdit->setValue(int(std::lround((b.ButtonFreq ? b.ButtonFreq : b.LastButtonFreq) / 1000.0)));
        if (form.exec() != QDialog::Accepted)
            return;
        const QString band = form.BandComboBox->currentText();
        b.ButtonBand = band;
        Buttons[size_t(number - 1)]->setText(band);
        if (form.FixedFreqCheckBox->isChecked()) {
            // Widened before multiplying, since 10000000 kHz times 1000 no longer fits an int.
            b.ButtonFreq = uint64_t(form.FreqEdit->value()) * 1000;
            b.LastButtonFreq = b.ButtonFreq;
        } else {
            b.ButtonFreq = 0;
            // The last frequency survives if it lies in the chosen band: 7050000 stays for 40M,
            // but for 20M it is replaced by that band's default.
            if (GetADIFBandFromFreq(b.LastButtonFreq / 1e6).compare(band, Qt::CaseInsensitive) != 0)
                b.LastButtonFreq = uint64_t(std::llround(GetBandFromADIFBand(band) * 1000000));
        }
        // Tunes after every OK, fixed frequency or not; without a radio the button's data is still
        // kept.
        if (TTrxData* radio = Radio())
            radio->SetTrxFreqRx(b.LastButtonFreq);
    } catch (const std::exception&) {
        MSG(QStringLiteral("Error set Freq button!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}
