#pragma once
// A station for the benchmarks: a temporary data folder holding the main
// and view settings files, given to StationHooks(), and the program in its
// working state.
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QTemporaryDir>
#include <memory>

struct TBenchStation {
    QTemporaryDir Dir;
    TZrIniFile Main{Dir.filePath(QStringLiteral("kavro.ini"))};
    TZrIniFile View{Dir.filePath(QStringLiteral("kavro_view.ini"))};
};

inline std::unique_ptr<TBenchStation>& BenchStation()
{
    static std::unique_ptr<TBenchStation> station;
    return station;
}

inline TBenchStation* InstallBenchStation()
{
    BenchStation() = std::make_unique<TBenchStation>();
    StationHooks().DataFolder = [] { return BenchStation()->Dir.path() + u'/'; };
    StationHooks().MainIni = [] { return &BenchStation()->Main; };
    StationHooks().ViewIni = [] { return &BenchStation()->View; };
    SetProgramState(psLoaded);
    SetProgramState(psWorking);
    return BenchStation().get();
}

// The hooks emptied, the folder removed.
inline void FreeBenchStation()
{
    StationHooks().DataFolder = nullptr;
    StationHooks().MainIni = nullptr;
    StationHooks().ViewIni = nullptr;
    BenchStation().reset();
}
