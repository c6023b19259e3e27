/*
 * Lets the user pick the receive and send sound devices of one modem and keeps the choice as two
 * list positions in the main settings file. The caller sets INISection before showing the dialog;
 * a show then refills both lists and selects what ParseSoundCards makes of the stored text, and OK
 * writes the current positions back. Without a main settings file the lists still fill, but OK
 * closes without storing anything.
 */
#include "SelectSoundCardForm.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kSoundCards = QStringLiteral("SoundCards");

TZrIniFile* soundCardViewIni()
{
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

int digitsNumber(const QString& item)
{
    // Collects the digits wherever they stand, so "card 12" gives 12 and "-1" gives 1; an item
    // with no digits gives 0.
    QString digits;
    for (const QChar c : item)
        if (c.isDigit())
            digits += c;
    // Nine digits at most keep the value below the int limit; a longer run would make toInt fail
    // and return 0.
    return digits.left(9).toInt();
}
}  // namespace

QDialogButtonBox* SpectrumDialogButtons(QDialog* dialog, const std::function<void()>& ok)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, ok);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

TSoundCardPair ParseSoundCards(const QString& text)
{
    const QStringList items = text.split(u',');
    // One item or three leave Stored false and both numbers 0, while "2,1" gives Receive 2 and
    // Send 1.
    if (items.size() != 2)
        return {};
    return {digitsNumber(items[0]), digitsNumber(items[1]), true};
}

TSelectSoundCardForm::TSelectSoundCardForm(QWidget* parent, TZrIniFile* mainIni)
    : QDialog(parent), FMainIni(mainIni ? mainIni : (StationHooks().MainIni ? StationHooks().MainIni() : nullptr))
{
    setObjectName(QStringLiteral("SelectSoundCardForm"));
    setWindowTitle(QStringLiteral("Select sound card"));
    SendComboBox = new QComboBox(this);
    SendComboBox->setObjectName(QStringLiteral("SendComboBox"));
    ReceiveComboBox = new QComboBox(this);
    ReceiveComboBox->setObjectName(QStringLiteral("ReceiveComboBox"));
    for (QComboBox* box : {SendComboBox, ReceiveComboBox})
        box->setMinimumContentsLength(28);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Send"), SendComboBox);
    form->addRow(QStringLiteral("Receive"), ReceiveComboBox);
    QDialogButtonBox* buttons = SpectrumDialogButtons(this, [this] { OKButtonClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    SaveRestoreForm(this, soundCardViewIni(), srfCreate);
}

TSelectSoundCardForm::~TSelectSoundCardForm()
{
    SaveRestoreForm(this, soundCardViewIni(), srfDestroy);
}

void TSelectSoundCardForm::showEvent(QShowEvent* event)
{
    // The lists are rebuilt on show, so a choice not confirmed with OK is replaced by the stored
    // one.
    QDialog::showEvent(event);
    LoadDevices();
}

void TSelectSoundCardForm::LoadDevices()
{
    QStringList send, receive;
    GetWaveOutDeviceNames(send);
    GetWaveInDeviceNames(receive);
    SendComboBox->clear();
    SendComboBox->addItems(send);
    ReceiveComboBox->clear();
    ReceiveComboBox->addItems(receive);
    const TSoundCardPair pair =
        ParseSoundCards(FMainIni ? FMainIni->ReadString(INISection, kSoundCards, QStringLiteral("0,0")) : QString());
    // A number no longer listed (a device gone) selects the first device.
    auto select = [](QComboBox* box, int index) {
        // An empty list gets -1, meaning no selection, which OKButtonClick turns into 0 when it
        // writes.
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : (box->count() ? 0 : -1));
    };
    select(ReceiveComboBox, pair.Receive);
    select(SendComboBox, pair.Send);
}

void TSelectSoundCardForm::OKButtonClick()
{
    // Receive goes first, the order ParseSoundCards expects; positions 2 and 1 are stored as
    // "2,1".
    if (FMainIni)
        FMainIni->WriteString(INISection, kSoundCards,
                              QString::number(std::max(0, ReceiveComboBox->currentIndex())) + u',' +
                                  QString::number(std::max(0, SendComboBox->currentIndex())));
    accept();
}
