#pragma once
// The station a link test works on: the main and view settings in a
// folder, radio 1 without CAT in USB on 14 MHz, the current call and the
// QSO entry window. Close() frees the active link first and undoes the
// rest in reverse order.
#include "digital/ExtProgData.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <memory>

struct TLinkTestStation {
    std::unique_ptr<TZrIniFile> Main, View;
    std::unique_ptr<TTrx> Pair;
    std::unique_ptr<TQSOEntryForm> Form;

    void OpenSettings(const QDir& folder)
    {
        Main = std::make_unique<TZrIniFile>(folder.filePath("kavro.ini"));
        View = std::make_unique<TZrIniFile>(folder.filePath("kavro_view.ini"));
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().ViewIni = [this] { return View.get(); };
    }
    void OpenStation()
    {
        Pair = std::make_unique<TTrx>();
        Pair->TrxData(1).OpenRadio(catNoRadio);
        Pair->TrxData(1).SetModeFrom(TModeFrom::mfManual);
        Pair->TrxData(1).SetModeName("USB", 14000000);
        SetTrx(Pair.get());
        CreateActiveCall();
        Form = std::make_unique<TQSOEntryForm>();
    }
    void CloseStation()
    {
        FreeActiveExtProg();
        Form.reset();
        FreeActiveCall();
        SetTrx(nullptr);
        Pair.reset();
        if (Main) {
            StationHooks().MainIni = nullptr;
            StationHooks().ViewIni = nullptr;
        }
    }
};
