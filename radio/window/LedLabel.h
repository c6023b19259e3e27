#pragma once
// Seven-segment LED digits drawn by our own painter: the frequency text of
// the frequency window, its last three digits small.
#include <QColor>
#include <QWidget>
#include <functional>

class TLedLabel : public QWidget {
public:
    explicit TLedLabel(QWidget* parent = nullptr);
    void SetText(const QString& text);  // digits, " " and "."
    QString Text() const { return FText; }
    int DigitCount() const;
    QColor VisibleColor = QColor(255, 0, 0);
    QColor InvisibleColor = QColor(192, 192, 192);
    QColor BackColor = QColor(0, 0, 0);
    bool ShowInvisible = false;
    // Mouse press (button) and wheel (delta) at x over the label.
    std::function<void(int x, Qt::MouseButton button)> OnPress;
    std::function<void(int x, int delta)> OnWheel;
    std::function<void()> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QString FText;
};

// Paints `text` as LED digits into `rect` (used by the label and the benchmark).
class QPainter;
void PaintLedDigits(QPainter& painter, const QRect& rect, const QString& text, const QColor& lit,
                    const QColor& unlit, bool showUnlit);
