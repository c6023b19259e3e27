/*
 * Exchanges QSO data with TrueTTY, CwType and CwGet through two ini files in ExchangeFolder.
 * Incoming data goes from loginput.ini through GetDataFromDXSoft, which picks keys by a bit mask
 * and passes them to the base class setters or to the entry window. Outgoing data is gathered from
 * the station data and the entry window and rewritten to aalog.ini by SetQSODataForDXSoft, which a
 * field change triggers for two of the three programs. Both directions use the section "QSO".
 */
#include "DXSoftExtProg.h"
#include "log/LogFields.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_System.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QToolButton>

namespace {
TQSOEntryForm* dxSoftEntryForm()
{
    // Null when there is no QSO entry owner or its window is of another type; the callers test for
    // it.
    TActiveCallOwner* owner = ActiveCallOwner(TActiveCallOwnerKind::QSOEntry);
    return owner ? dynamic_cast<TQSOEntryForm*>(owner->OwnerWindow()) : nullptr;
}

const QString kQSOSection = QStringLiteral("QSO");
}  // namespace

bool IsDXSoftKind(uint8_t kind) { return kind == epTrueTTY || kind == epCWType || kind == epCWGet; }

QString DefaultDXSoftFolder()
{
    const auto& folder = StationHooks().DataFolder;
    QString path = folder ? folder() : GetDataFolderPath();
    // The folder may come with or without its final slash; one is added only when missing, since
    // the file names are appended directly.
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QStringLiteral("DXSoft/");
}

QString DXSoftNotLinkedText(const QString& programName)
{
    return programName + QStringLiteral(" is a Windows program and cannot be linked on this system.");
}

TExchangeDXSoftData::TExchangeDXSoftData(uint8_t kind) : TExtProgData(kind), ExchangeFolder(DefaultDXSoftFolder()) {}

void TExchangeDXSoftData::Start(bool useModeFromExtProg, const QString& radioModeForExtProg,
                                const QString& modeCustomCommand, const QString& beforeOpenCommand,
                                const QString& afterCloseCommand, const QString& viewName)
{
    TExtProgData::Start(useModeFromExtProg, radioModeForExtProg, modeCustomCommand, beforeOpenCommand,
                        afterCloseCommand, false, viewName);
}

void TExchangeDXSoftData::GetDataFromDXSoft(uint32_t setMask)
{
    // Opened anew on each call, so the values are those the program has left there by now.
    const TZrIniFile ini(ExchangeFolder + QStringLiteral("loginput.ini"));
    auto value = [&](const char* key, const char* def) {
        return RemoveQuotes(ini.ReadString(kQSOSection, QString::fromLatin1(key), QString::fromLatin1(def)));
    };
    using TSetter = void (TExtProgData::*)(const QString&);
    // A row has either a Setter or a ContestField, the other being null; the loop below chooses
    // its way by Setter. A new key needs its mask bit and one of the two.
    struct TKey {
        uint32_t Bit;
        const char* Key;
        const char* Default;
        TSetter Setter;
        const char* ContestField;  // the contest numbers go straight into their edits
    };
    // In the order the values are handed over.
    static const TKey keys[] = {
        {dxName, "Name", "", &TExtProgData::SetName_QSOEntry, nullptr},
        {dxQTH, "QTH", "", &TExtProgData::SetQTH_QSOEntry, nullptr},
        {dxRprtRcvd, "RprtRcvd", "599", &TExtProgData::SetRSTR_QSOEntry, nullptr},
        {dxRprtSent, "RprtSent", "599", &TExtProgData::SetRSTS_QSOEntry, nullptr},
        {dxQSLvia, "QSLvia", "", &TExtProgData::SetVia_QSOEntry, nullptr},
        {dxGrid, "Grid", "", &TExtProgData::SetLocator_QSOEntry, nullptr},
        {dxState, "State", "", &TExtProgData::SetState_QSOEntry, nullptr},
        {dxIOTA, "IOTA", "", &TExtProgData::SetIOTA_QSOEntry, nullptr},
        {dxNote, "Note", "", &TExtProgData::SetInfo_QSOEntry, nullptr},
        {dxNumberRcvd, "NumberRcvd", "", nullptr, "ContestNrReceive"},
        {dxNumberSent, "NumberSent", "", nullptr, "ContestNrSend"},
        {dxMode, "Mode", "", &TExtProgData::SetMode, nullptr},
    };
    // Call stands outside the table because its setter takes a second argument and does not fit
    // TSetter. A mask of 0x000084, for example, is dxCall and dxName: Call is handed over here,
    // then Name by the loop, and the other keys are not read.
    if (setMask & dxCall)
        SetCall_QSOEntry(value("Call", "???").toUpper(), false);
    for (const TKey& k : keys) {
        if (!(setMask & k.Bit))
            continue;
        const QString v = value(k.Key, k.Default);
        if (k.Setter) {
            (this->*k.Setter)(v);
        } else if (TQSOEntryForm* form = dxSoftEntryForm()) {
            // The text passes through ReceivedFieldText for this field before it reaches the edit.
            // Without the entry window the number is dropped.
            const int field = IndexOfLogField(QString::fromLatin1(k.ContestField));
            form->SetTextForEditForLogField(field, ReceivedFieldText(field, v), false, false);
        }
    }
}

void TExchangeDXSoftData::SaveQSOFromDXSoft()
{
    if (TQSOEntryForm* form = dxSoftEntryForm(); form && form->SaveButton)
        form->SaveButton->click();
}

void TExchangeDXSoftData::QSOEntryFieldChanging()
{
    if (FExtProgram == epTrueTTY || FExtProgram == epCWType)
        SetQSODataForDXSoft();
}

void TExchangeDXSoftData::SetQSODataForDXSoft()
{
    TQSOEntryForm* form = dxSoftEntryForm();
    // Returns before the file is touched, so an earlier aalog.ini stays as it is.
    if (!form)
        return;
    QDir().mkpath(ExchangeFolder);
    TZrIniFile ini(ExchangeFolder + QStringLiteral("aalog.ini"));
    // Drops the keys of the last write; otherwise a field no longer visible would keep its old
    // value in the file.
    ini.Clear();
    const TMyData& my = MyData();
    ini.WriteString(kQSOSection, QStringLiteral("Call"), form->CallEdit->Text());
    ini.WriteString(kQSOSection, QStringLiteral("MYCALL"), my.GetCallsign());
    ini.WriteString(kQSOSection, QStringLiteral("MYNAME"), my.GetName());
    ini.WriteString(kQSOSection, QStringLiteral("MYQTH"), my.GetQTH());
    QStringList fields;
    form->GetVisibleLogFields(fields);
    // Only fields without a name are skipped. A visible field with no text is still written, so
    // the reader finds the key with an empty value.
    for (const QString& field : fields)
        if (!field.isEmpty())
            ini.WriteString(kQSOSection, field.toUpper(), form->GetTextFromEditForLogField(IndexOfLogField(field)));
    ini.SaveAnyWay();
}
