/*
 * Builds two modal-style dialogs that edit settings held elsewhere: the band, mode and related
 * options of two radios, and the CW templates in a settings file. Each constructor fills its
 * widgets from the current values, and nothing is written back until the dialog's Ok runs. In the
 * radio dialog the mode list depends on the chosen mode source, so it is rebuilt whenever that
 * source changes. The CW dialog reads and writes through one shared table, which keeps each edit
 * field tied to its section and key.
 */
#include "BandModeSelectForm.h"
#include "QSOEntryRadio.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/CWModeTemplates.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/DialogButtons.h"
#include "radio/TrxData.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>


// Radios are numbered from 1 in TTrx but from 0 in Boxes, hence the r + 1 throughout. Both boxes
// are filled here before anything can call ModeFromChanged, which touches both.
TBandModeSelectForm::TBandModeSelectForm(TTrx& trx, TZrIniFile* viewIni, QWidget* parent)
    : QDialog(parent), FTrx(trx), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("BandModeSelectForm"));
    setWindowTitle(QStringLiteral("Select band and mode"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* radios = new QHBoxLayout;
    for (int r = 0; r < 2; ++r) {
        TTrxData& radio = trx.TrxData(r + 1);
        auto* group = new QGroupBox(QStringLiteral("Radio%1").arg(r + 1), this);
        group->setObjectName(QStringLiteral("Radio%1GroupBox").arg(r + 1));
        auto* form = new QFormLayout(group);
        TRadioBox& b = Boxes[r];
        // The radio's value is in Hz and the field in MHz, so 14025000 shows as "14.0250".
        b.FreqEdit = new QLineEdit(QString::number(radio.TrxFreqRx() / 1e6, 'f', 4), group);
        b.BandList = new QListWidget(group);
        QStringList bands;
        FillBandNameList(bands, true);
        b.BandList->addItems(bands);
        // The row is found by number, not by text, so the list may use either decimal separator.
        // The small tolerance absorbs floating-point differences; when no entry matches, no row is
        // selected.
        const double band = GetBandFromFreq(radio.TrxFreqRx() / 1e6);
        for (int i = 0; i < bands.size(); ++i) {
            double v = 0;
            if (TryStrToFloatAnySeparator(bands[i], v) && std::abs(v - band) < 1e-9)
                b.BandList->setCurrentRow(i);
        }
        b.ModeFromBox = new QComboBox(group);
        b.ModeFromBox->addItems({"Manual", "Radio", "BandMap"});
        b.ModeBox = new QComboBox(group);
        b.TransverterBox = new QCheckBox(QStringLiteral("Transverter freq (khz) "), group);
        b.TransverterEdit = new QSpinBox(group);
        b.TransverterEdit->setRange(0, 100000000);
        b.TransverterEdit->setSingleStep(1000);
        b.TransverterEdit->setValue(radio.TransverterFreq);
        b.TransverterBox->setChecked(radio.TransverterFreq != 0);
        b.SpotClickBox = new QComboBox(group);
        // The item order must follow the values of TOnSpotClick, because the index is cast to and
        // from that enum here and in Ok.
        b.SpotClickBox->addItems({"Change only Freq", "Change Mode, then change Freq", "Change Freq, then change Mode",
                                  "Change Mode, pause 250 ms, then change Freq",
                                  "Change Freq, pause 250 ms, then change Mode"});
        b.SpotClickBox->setCurrentIndex(int(radio.OnSpotClick));
        const QString n = QString::number(r + 1);
        b.FreqEdit->setObjectName("FreqEdit" + n);
        b.BandList->setObjectName("BandListBox" + n);
        b.ModeFromBox->setObjectName("ModeFromComboBox" + n);
        b.ModeBox->setObjectName("ModeComboBox" + n);
        b.TransverterBox->setObjectName("TransverterCheckBox" + n);
        b.TransverterEdit->setObjectName("TransverterEdit" + n);
        b.SpotClickBox->setObjectName("AfterSpotClickComboBox" + n);
        form->addRow(QStringLiteral("Freq (MHz)"), b.FreqEdit);
        form->addRow(b.BandList);
        form->addRow(QStringLiteral("Mode from"), b.ModeFromBox);
        form->addRow(b.ModeBox);
        form->addRow(b.TransverterBox, b.TransverterEdit);
        form->addRow(QStringLiteral("After click on spot"), b.SpotClickBox);
        radios->addWidget(group);
        // The lambda may hold `b` by reference after the loop ends, since it refers to an element
        // of the member Boxes and not to a local.
        connect(b.BandList, &QListWidget::itemClicked, this,
                [this, r, &b](QListWidgetItem* item) { BandClicked(r, b.BandList->row(item)); });
    }
    // A separate loop, because the handler walks both radios and needs every widget to exist. The
    // index is set before connecting, so the initial selection triggers no rebuild; the one call
    // after the loop fills both mode lists.
    for (int r = 0; r < 2; ++r) {
        Boxes[r].ModeFromBox->setCurrentIndex(int(trx.TrxData(r + 1).ModeFrom()));
        connect(Boxes[r].ModeFromBox, &QComboBox::currentIndexChanged, this, [this] { ModeFromChanged(); });
    }
    ModeFromChanged();
    layout->addLayout(radios);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("Ok"), [this] { Ok(); }));
}

// Only puts the band's number into the frequency field, for example "7.0000" for an entry reading
// 7; the radio changes on Ok. A row without an item or a text that is no number leaves the field
// as it was.
void TBandModeSelectForm::BandClicked(int radio, int row)
{
    TRadioBox& b = Boxes[radio];
    if (QListWidgetItem* item = b.BandList->item(row)) {
        double v = 0;
        if (TryStrToFloatAnySeparator(item->text(), v))
            b.FreqEdit->setText(QString::number(v, 'f', 4));
    }
}

// Rebuilds the mode lists of both radios, whichever source changed, and selects each radio's
// current mode again. If that mode is not in the new list, findText gives -1 and the box stays
// unselected, which Ok takes as no mode to set.
void TBandModeSelectForm::ModeFromChanged()
{
    for (int r = 0; r < 2; ++r) {
        TRadioBox& b = Boxes[r];
        b.ModeBox->clear();
        const int from = b.ModeFromBox->currentIndex();
        // Index 2 is "BandMap": the mode box stays empty and disabled, and Ok sets no mode name
        // for it.
        b.ModeBox->setEnabled(from < 2);
        if (from >= 2)
            continue;
        QStringList modes;
        if (from == 1)
            modes = {"CW", "CWR", "USB", "LSB", "RTTY", "RTTYL", "AM", "FM"};
        else
            FillModeList(modes, true);
        b.ModeBox->addItems(modes);
        b.ModeBox->setCurrentIndex(b.ModeBox->findText(FTrx.TrxData(r + 1).TrxModeName()));
    }
}

void TBandModeSelectForm::Ok()
{
    for (int r = 0; r < 2; ++r) {
        TTrxData& radio = FTrx.TrxData(r + 1);
        TRadioBox& b = Boxes[r];
        // A box without a selection reports -1; it is raised to 0, the first choice, before the
        // cast to the enum.
        const int from = std::max(b.ModeFromBox->currentIndex(), 0);
        radio.SetModeFrom(TModeFrom(from));
        if (from < 2 && !b.ModeBox->currentText().isEmpty())
            radio.SetModeName(b.ModeBox->currentText(), radio.TrxFreqRx());
        if (FViewIni)
            SaveTransverterFreq(*FViewIni, radio, b.TransverterBox->isChecked(), b.TransverterEdit->value());
        double mhz = 0;
        // Text that is no number, zero or a negative value keeps the radio's frequency. Rounding
        // matters because the product can fall just below a whole number of Hz, and plain
        // truncation would then lose 1 Hz.
        if (TryStrToFloatAnySeparator(b.FreqEdit->text(), mhz) && mhz > 0)
            radio.SetTrxFreqRx(uint64_t(std::llround(mhz * 1e6)));
        radio.OnSpotClick = TOnSpotClick(std::max(b.SpotClickBox->currentIndex(), 0));
    }
    // Runs after the first loop, so both radios already hold their new settings when either is
    // refreshed.
    for (int r = 0; r < 2; ++r) {
        FTrx.TrxData(r + 1).ReGetDataFromCAT();
        FTrx.TrxData(r + 1).RefreshWindows();
    }
    accept();
}

// --- Edit CW modes --------------------------------------------------------------

namespace {
struct TCWModeKey {
    const char* Section;
    const char* Key;
    const char* Label;
    const char* Default;  // the dialog's own; null: the CW window's (CWModeTemplateDefault)
};
// The order is part of the layout: rows 0 to 4 go to the expedition group, 5 to 7 to the hunter
// group, and the constructor adds headings before rows 2 and 4. Section and Key are the names used
// in the settings file, so changing their spelling would leave stored texts unread.
const TCWModeKey kCWModeKeys[8] = {
    {"DXpedtionMode", "MYCALL", "First time:", nullptr},
    {"DXpedtionMode", "CQ_AND_MYCALL", "Second time:", nullptr},
    {"DXpedtionMode", "RSTS", "Send report:", "[TX][CALL] {[RSTS]}[RX]"},
    {"DXpedtionMode", "TU", "End QSO:", nullptr},
    {"DXpedtionMode", "CALL", "After SPACE down when ", nullptr},
    {"DXHunterMode", "QSL", "After ENTER down: ", nullptr},
    {"DXHunterMode", "MYCALL", "After SPACE down:", nullptr},
    {"DXHunterMode", "DE_MYCALL", "After Ctrl+SPACE down", nullptr},
};
}  // namespace

TEditCWModesForm::TEditCWModesForm(TZrIniFile& cwMacroFile, QWidget* parent) : QDialog(parent), FFile(cwMacroFile)
{
    setObjectName(QStringLiteral("EditCWModesForm"));
    setWindowTitle(QStringLiteral("Edit CW modes.."));
    auto* layout = new QVBoxLayout(this);
    auto* expedition = new QGroupBox(QStringLiteral("DXpedtion mode"), this);
    auto* ex = new QFormLayout(expedition);
    ex->addRow(new QLabel(QStringLiteral("After ENTER down when ") + QStringLiteral("Call edit is empty"), this));
    auto* hunter = new QGroupBox(QStringLiteral("DX hunter mode"), this);
    auto* hu = new QFormLayout(hunter);
    for (int i = 0; i < 8; ++i) {
        const TCWModeKey& k = kCWModeKeys[i];
        const QString byDefault =
            k.Default ? QLatin1String(k.Default) : CWModeTemplateDefault(QLatin1String(k.Section), QLatin1String(k.Key));
        Edits[i] = new QLineEdit(cwMacroFile.ReadString(k.Section, k.Key, byDefault), this);
        // The section is part of the object name because MYCALL occurs in both sections.
        Edits[i]->setObjectName(QStringLiteral("%1_%2Edit").arg(k.Section, k.Key));
        if (i == 2)
            ex->addRow(new QLabel(QStringLiteral("Call edit is NOT empty"), this));
        if (i == 4)
            ex->addRow(new QLabel(QStringLiteral("Call edit is NOT empty"), this));
        (i < 5 ? ex : hu)->addRow(QLatin1String(k.Label), Edits[i]);
        // Placed after row 5 has been added, so the check box appears directly below that
        // template.
        if (i == 5) {
            SaveBox = new QCheckBox(QStringLiteral("Save"), this);
            SaveBox->setObjectName(QStringLiteral("SaveAfterEnterCheckBox"));
            SaveBox->setChecked(cwMacroFile.ReadBool("DXHunterMode", "SAVEAFTERENTER", true));
            hu->addRow(SaveBox);
        }
    }
    layout->addWidget(expedition);
    layout->addWidget(hunter);
    layout->addLayout(DialogOkCancelRow(this, QStringLiteral("OkButton"), QStringLiteral("OK"), [this] { Ok(); }));
}

// Writes each field, edited or not, so a default that was merely displayed becomes a stored text.
void TEditCWModesForm::Ok()
{
    for (int i = 0; i < 8; ++i)
        FFile.WriteString(kCWModeKeys[i].Section, kCWModeKeys[i].Key, Edits[i]->text());
    FFile.WriteBool("DXHunterMode", "SAVEAFTERENTER", SaveBox->isChecked());
    FFile.SaveIfChanged();
    accept();
}
