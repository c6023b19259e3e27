#pragma once
// The heading dial: a horizontal compass scale moving under a fixed centre,
// with the heading box and an optional course pointer.
#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

enum TPointerShape { psArrow, psDelta, psPlane, psPtrLine };

class ThhAvComp : public QWidget {
public:
    explicit ThhAvComp(QWidget* parent = nullptr);

    double Bearing() const { return FBearing; }
    double Course() const { return FCourse; }
    double MagVar() const { return FMagVar; }
    // Each setter stores the value and redraws only when it changed; the
    // angles are brought into 0..360 first.
    void SetBearing(double value);
    void SetCourse(double value);
    void SetMagVar(double value);
    void AddBearing(double value) { SetBearing(FBearing + value); }
    void AddCourse(double value) { SetCourse(FCourse + value); }
    bool IsMagnetic = true, ShowMagnetic = true, ShowBearing = true, ShowCourse = false, FullBearing = true;
    bool ToFrom() const { return FToFrom; }  // set by drawing: the course lies ahead
    TPointerShape CoursePointer = psArrow;
    int BorderStyle = 0;
    QColor ScaleColor{0x00, 0xFF, 0x00}, BackColor{0, 0, 0}, PointerColor{0xFF, 0xFF, 0xFF},
        CardinalColor{0x00, 0xFF, 0x00}, CourseColor{0xFF, 0x00, 0x00};
    void SetOption(bool& option, bool value);
    void SetColor(QColor& color, const QColor& value);
    // The heading shown: magnetic or true as ShowMagnetic says, 0..360.
    double DisplayedHeading() const;
    // The scale labels drawn for heading h in a control width wide: the
    // label text and the x of its first tick.
    struct TLabel {
        QString Text;
        int X;
    };
    QList<TLabel> ScaleLabels(double h, int width) const;
    // Times drawn (the test of "no redraw for the same value").
    int DrawCount() const { return FDrawCount; }
    QSize sizeHint() const override { return {260, 73}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void changed();
    void draw(QPainter& p);
    double FBearing = 0, FCourse = 0, FMagVar = 0;
    bool FToFrom = true;
    int FDrawCount = 0;
};

// Brings an angle into 0..360 by adding or taking 360.
double NormalizeAngle360(double value);
