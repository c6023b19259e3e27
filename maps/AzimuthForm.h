#pragma once
// The azimuthal-equidistant map about the home (or a clicked) point: beam
// headings are straight rays from the centre; the antipode is the rim.
#include "VirtualMapForm.h"

class TAzimuthForm : public TVirtualMapForm {
    Q_OBJECT
public:
    TAzimuthForm(QWidget* owner, TZrIniFile* viewIni);
    ~TAzimuthForm() override;

    double Center_Lat = 0, Center_Lon = 0;
    TMapCheckAction* DrawAzimuthMenu = nullptr;
    TAzimuthalProjection Projection;  // of the last render

    bool Internal_LatLonToXY(double lat, double lon, int& x, int& y) const override;
    QString ReadoutAt(const QPoint& panelPos) const override;
    // Panel pixel to the place; false outside the disc.
    bool PixelToLatLon(const QPoint& panelPos, double& bearing, double& distance, double& lon, double& lat) const;
    // The bearing-scale step for a bitmap of that size.
    static int BearingLabelStep(int width, int height);

protected:
    bool BuildWorldBitmap() override;
    TCallPath BuildCallPath(const TCoordinate& from, const TCoordinate& to) const override;
    std::vector<double> PathProjection() const override;
    void PanelMouseDown(QMouseEvent* e) override;
    void AfterShow() override;
    QStringList KeptProperties() const override;

private:
    void DrawBearingScale(QPainter& p);
    void DrawGraticule(QPainter& p);
    TPixelList NightOutline(double distanceKm) const;
};

TAzimuthForm* AzimuthForm();
