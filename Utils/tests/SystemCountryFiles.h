#pragma once
#include "Utils/station/FndCall.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The system's country files, loaded once per test program.
inline void LoadSystemCountryFilesOnce()
{
    static QTemporaryDir folder;
    static const bool loaded = InstallDefaultCountryFiles(folder.path()) && LoadCountryFiles(folder.path());
    ASSERT_TRUE(loaded);
}
