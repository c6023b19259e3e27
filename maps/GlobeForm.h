#pragma once
// The globe (orthographic): the hemisphere facing the viewer, turned and
// tilted by dragging; with "Autorotate" it turns to each new DX target.
#include "VirtualMapForm.h"

class TGlobeForm : public TVirtualMapForm {
    Q_OBJECT
public:
    TGlobeForm(QWidget* owner, TZrIniFile* viewIni);
    ~TGlobeForm() override;

    int Gradient_Alfa = 0;  // tilt
    int Gradient_Beta = 0;  // turn
    bool Sun_Visible = false;
    TMapCheckAction* AutoRotateMenu = nullptr;
    TGlobeProjection Projection;  // of the last render

    bool Internal_LatLonToXY(double lat, double lon, int& x, int& y) const override;
    QString ReadoutAt(const QPoint& panelPos) const override;
    bool PixelToLatLon(const QPoint& panelPos, double& lon, double& lat) const;
    void DXTargetChanged(double lat, double lon) override;
    // One drag step of the mouse (the tilt and turn follow it); true when
    // the globe was rendered again.
    bool DragBy(int dx, int dy);

protected:
    bool BuildWorldBitmap() override;
    TCallPath BuildCallPath(const TCoordinate& from, const TCoordinate& to) const override;
    std::vector<double> PathProjection() const override;
    void ReadOwnSettings(const TZrIniFile& ini) override;
    void WriteOwnSettings(TZrIniFile& ini) const override;
    void PanelMouseDown(QMouseEvent* e) override;
    void PanelMouseUp(QMouseEvent* e) override;
    bool PanelMouseMove(QMouseEvent* e) override;
    QStringList KeptProperties() const override;

private:
    // Projected outline of a closed line of places: hidden stretches closed
    // along the rim.
    TPixelList VisibleOutline(const std::vector<TCoordinate>& places) const;
    bool FDragging = false;
    QPoint FLast;
};

TGlobeForm* GlobeForm();
