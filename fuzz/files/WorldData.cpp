// World.dat, the maps' coastlines: the file loaded into the polygon store
// as the map windows load it, then the base map of each of the three map
// windows rendered from it (small windows, the night shading on).
// Oracle: the store holds every whole record of the file, once, in order,
// split where the polygon number changes; written back as records it reads
// to the same polygons.
#include "fuzz/support/FuzzSupport.h"
#include "maps/AzimuthForm.h"
#include "maps/GlobeForm.h"
#include "maps/MapForm.h"
#include "maps/WorldData.h"
#include "Utils/settings/ZrIniFile.h"
#include <QCoreApplication>
#include <QtEndian>
#include <memory>

namespace {

struct TMaps {
    TZrIniFile View;
    std::unique_ptr<TAzimuthForm> Azimuth;
    std::unique_ptr<TMapForm> Flat;
    std::unique_ptr<TGlobeForm> Globe;
};

TMaps& Maps()
{
    static TMaps* maps = [] {
        FuzzInit();
        auto* m = new TMaps;
        // The windows load the store when they are made: a store of one point.
        SetWorldDataFile(FuzzWriteFile(QStringLiteral("World.dat"), QByteArray("\x01\x00\x00\x00\x00\x00", 6)));
        FreeWorldData();
        m->Azimuth = std::make_unique<TAzimuthForm>(nullptr, &m->View);
        m->Flat = std::make_unique<TMapForm>(nullptr, &m->View);
        m->Globe = std::make_unique<TGlobeForm>(nullptr, &m->View);
        for (TVirtualMapForm* form : {static_cast<TVirtualMapForm*>(m->Azimuth.get()), static_cast<TVirtualMapForm*>(m->Flat.get()),
                                      static_cast<TVirtualMapForm*>(m->Globe.get())}) {
            form->resize(140, 120);
            form->DrawShadowMenu->setChecked(true);
            form->show();
        }
        // Laid out: the panels have their size.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        return m;
    }();
    return *maps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMaps& maps = Maps();
    const QByteArray input = FuzzBytes(data, size);
    SetWorldDataFile(FuzzWriteFile(QStringLiteral("World.dat"), input));
    FreeWorldData();
    const bool loaded = LoadWorldData();
    const TPolygonsArray& store = WorldPolygons();

    // Every whole record once, in order; a new polygon where the number changes.
    const qsizetype records = input.size() / 6;
    FUZZ_CHECK(loaded == (records > 0));
    size_t polygon = 0, point = 0;
    for (qsizetype i = 0; i < records; ++i) {
        const uchar* r = reinterpret_cast<const uchar*>(input.constData()) + i * 6;
        const uint16_t number = qFromLittleEndian<uint16_t>(r);
        const uint16_t before = i == 0 ? 1 : qFromLittleEndian<uint16_t>(r - 6);
        if (number != before) {
            ++polygon;
            point = 0;
        }
        FUZZ_CHECK_MSG(polygon < store.size() && point < store[polygon].size(), QStringLiteral("record %1").arg(i));
        const QPoint p = store[polygon][point++];
        FUZZ_CHECK(p.y() == qFromLittleEndian<int16_t>(r + 2) && p.x() == qFromLittleEndian<int16_t>(r + 4));
    }
    if (records > 0) {
        FUZZ_CHECK(store.size() == polygon + 1 && store.back().size() == point);
        // Written back (numbered 1, 2, ...), the same polygons (an empty
        // first one comes back from the number 2 of the next).
        FUZZ_CHECK(ParseWorldData(WorldDataBytes(store)) == store);
    }

    if (loaded)
        for (TVirtualMapForm* form : {static_cast<TVirtualMapForm*>(maps.Azimuth.get()), static_cast<TVirtualMapForm*>(maps.Flat.get()),
                                      static_cast<TVirtualMapForm*>(maps.Globe.get())})
            FUZZ_CHECK(form->RenderBase() && form->DrawMap(true).width() > 49);
    return 0;
}
