/*
 * Fills the shared ProgramServices table. The lambdas for the main window's keys and for the spot
 * window look up their target on each call, so a missing target means nothing happens and
 * MainKeyDown returns false.
 */
#include "ProgramServicesLink.h"
#include "app/links/radio/InsertSpot.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/links/spots/SpotsLink.h"
#include "Utils/station/ProgramServices.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "qso/dialogs/ValueInput.h"
#include "spots/norwick/NorwickForm.h"
#include <QDialog>
#include <cmath>

void InstallProgramServices()
{
    TProgramServices& s = ProgramServices();
    s.MainKeyDown = [](QObject* sender, uint16_t& key, TShiftState shift) {
        TMainCommands* commands = MainCommands();
        return commands && commands->FormKeyDown(sender, key, shift);
    };
    s.MainHotKey = [](QObject* sender, int id) {
        if (TMainCommands* commands = MainCommands())
            commands->MainHotKey(sender, id);
    };
    s.InsertSpot = InsertSpot;
    // No spot controller (not made yet, or freed): nothing to pause.
    s.SetShowSpotOnWindows = [](bool show) {
        if (TNorwickForm* spots = NorwickForm())
            spots->SetShowSpotOnWindows(show);
    };
    s.SetFocusToQSOEntryForm = SetFocusToQSOEntryForm;
    s.ContestKeyDown = [](uint16_t& key, TShiftState) {
        // Keys 0x70 to 0x7B become button numbers 1 to 12, for example 0x72 - 0x6F = 3. A handled
        // key is zeroed for the caller; without a contest hook it stays as it came.
        if (key >= 0x70 && key <= 0x7B && HotKeyWindows().ContestFButtonClick) {
            HotKeyWindows().ContestFButtonClick(key - 0x6F);
            key = 0;
        }
    };
    s.InputNumber = [](const QString& caption, const QString& prompt, int minValue, int maxValue, int& value) {
        double chosen = value;
        // The dialog works in doubles. The caller's value is written only after Accepted, rounded
        // to the nearest integer.
        if (InputFloatValue(caption, prompt, 0, minValue, maxValue, 1, value, value, chosen) != QDialog::Accepted)
            return false;
        value = int(std::lround(chosen));
        return true;
    };
}
