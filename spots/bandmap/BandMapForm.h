#pragma once
// The vertical band map of radio 1 (TBandMapForm) and radio 2
// (TBandMap2Form): the scale down the left edge, the spot labels beside it
// or the list view, and three rows of band buttons.
#include "BandMapWindow.h"

class TBandMapForm : public TBandMapWindow {
    Q_OBJECT
public:
    explicit TBandMapForm(TNorwickForm* norwick, QWidget* owner = nullptr, TBandMapOptions options = {});

    std::vector<TCall> CallsVisibleUp, CallsVisibleDown;
    int TopListViewSpot = 0;
    int ButtonLines() const { return FButtonLines; }
    int ButtonColumns() const { return FButtonColumns; }
    // False (after "Wrong buttoms lines!" / "...columns!") outside 1..3 / 1..6.
    bool SetButtonLines(int value);
    bool SetButtonColumns(int value);
    void SetVisibleButtons() override;
    void LayoutButtons() override;

protected:
    TBandMapForm(TNorwickForm* norwick, int trxIndex, const QString& name, QWidget* owner, TBandMapOptions options);
    void DrawFreq(QPainter& p) override;
    void DrawCall(QPainter& p) override;
    void ClickOnMap(const QPoint& pos, Qt::KeyboardModifiers modifiers) override;
    std::array<const std::vector<TCall>*, 2> LabelLists() const override { return {&CallsVisibleDown, &CallsVisibleUp}; }
    bool OverScaleStrip(const QPoint& pos) const override;
    void ScaleStatus(const QPoint& pos) override;
    bool ListWheel(bool down) override;
    void ShowLabelStatus(const TCall& label) override;
    void ViewChanged() override { CallsVisibleDown.clear(); }

private:
    void DrawCallList(QPainter& p);
    void DrawCallLabels(QPainter& p, std::vector<TCall>& list);
    void DrawFreqInfo(QPainter& p, const TCall& label, int x);
    void ApplyButtonVisibility();
    int FButtonLines = 2;
    int FButtonColumns = 6;
};

class TBandMap2Form : public TBandMapForm {
    Q_OBJECT
public:
    explicit TBandMap2Form(TNorwickForm* norwick, QWidget* owner = nullptr, TBandMapOptions options = {});
};

// The stored menu ticks of the vertical maps, in their order.
QStringList BandMapStoredProperties();
