#pragma once
// The system's country files in the fuzz data folder, loaded once: a
// received QSO or a spot gets its country.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/station/FndCall.h"

inline void FuzzLoadCountryFiles()
{
    static const bool loaded = [] {
        const QString folder = FuzzInit() + QStringLiteral("country");
        InstallDefaultCountryFiles(folder);
        TCountryLoadMessages messages;
        return LoadCountryFiles(folder, &messages);
    }();
    (void)loaded;
}
