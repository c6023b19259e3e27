#pragma once
// The flat world map (equirectangular): dragged with the left button, it
// wraps horizontally so any longitude can come to the middle.
#include "VirtualMapForm.h"
#include <memory>

class TMapForm : public TVirtualMapForm {
    Q_OBJECT
public:
    TMapForm(QWidget* owner, TZrIniFile* viewIni);
    ~TMapForm() override;

    int LeftSdvig = 0, TopSdvig = 0;
    TFlatProjection Projection;  // of the last render

    bool Internal_LatLonToXY(double lat, double lon, int& x, int& y) const override;
    QString ReadoutAt(const QPoint& panelPos) const override;
    void PixelToLatLon(const QPoint& panelPos, double& lon, double& lat) const;
    void NormalizeShift();
    // The night outline at distanceKm from the sub-solar point, closed
    // along the top or bottom edge where it runs off a side.
    TPixelList NightOutline(double distanceKm) const;

protected:
    bool BuildWorldBitmap() override;
    TCallPath BuildCallPath(const TCoordinate& from, const TCoordinate& to) const override;
    bool PlanSelectedPaths(const std::vector<std::pair<TCoordinate, TCoordinate>>& paths, int threads,
                           TPathPlan& plan) const override;
    std::vector<double> PathProjection() const override;
    std::vector<QPoint> PasteOffsets() const override;
    void PasteToCanvas(QImage& target) const override;
    void ReadOwnSettings(const TZrIniFile& ini) override;
    void WriteOwnSettings(TZrIniFile& ini) const override;
    void PanelMouseDown(QMouseEvent* e) override;
    bool PanelMouseMove(QMouseEvent* e) override;

private:
    void DrawCoastlines(QPainter& p);
    // Projection and the pixel edges of its walks together.
    void SetProjection(const TFlatProjection& projection);
    // The step across the map at which a path's line breaks.
    int SplitWidth() const;
    std::unique_ptr<TFlatPixelEdges> FEdges;
    QPoint FDragStart;
    int FDragLeft = 0, FDragTop = 0;
};

TMapForm* MapForm();
