#pragma once
// The horizontal band map of radio 1 (THorizontalBandMapForm) and radio 2
// (THorizontalBandMap2Form): the scale along the bottom, the spot labels on
// rows above it, one row of band buttons.
#include "BandMapWindow.h"

class THorizontalBandMapForm : public TBandMapWindow {
    Q_OBJECT
public:
    explicit THorizontalBandMapForm(TNorwickForm* norwick, QWidget* owner = nullptr, TBandMapOptions options = {});

    std::vector<TCall> CallsVisibleLeft, CallsVisibleRight;
    int CallDrawLinesCount = 0;
    int ButtonCount() const { return FButtonCount; }
    // False (after "Wrong buttom count!") outside 1..18.
    bool SetButtonCount(int value);
    void SetVisibleButtons() override;
    void LayoutButtons() override;
    // The top of the scale strip.
    int ScaleTop() const;

protected:
    THorizontalBandMapForm(TNorwickForm* norwick, int trxIndex, const QString& name, QWidget* owner,
                           TBandMapOptions options);
    void DrawFreq(QPainter& p) override;
    void DrawCall(QPainter& p) override;
    void ClickOnMap(const QPoint& pos, Qt::KeyboardModifiers modifiers) override;
    std::array<const std::vector<TCall>*, 2> LabelLists() const override
    {
        return {&CallsVisibleLeft, &CallsVisibleRight};
    }
    bool OverScaleStrip(const QPoint& pos) const override;

private:
    void DrawCallLabels(QPainter& p, std::vector<TCall>& list);
    void ApplyButtonVisibility();
    int FButtonCount = 9;
};

class THorizontalBandMap2Form : public THorizontalBandMapForm {
    Q_OBJECT
public:
    explicit THorizontalBandMap2Form(TNorwickForm* norwick, QWidget* owner = nullptr, TBandMapOptions options = {});
};

QStringList HorizontalBandMapStoredProperties();
