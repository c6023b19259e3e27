#pragma once
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>

class QTimer;

// --- value text (no window) -------------------------------------------------

// The value limited to [minValue, maxValue] when the bounds differ.
double FloatSpinLimit(double value, double minValue, double maxValue);
// The text of a value: limited; with 0 decimals its integer part; otherwise
// rounded to `decimal` fraction digits (ties to even), trailing zeros of the
// fraction removed, no separator when no fraction digit is left.
QString FloatSpinText(double value, double minValue, double maxValue, int decimal, QChar separator);
// Reads a text back: empty is 0; without the separator a number in the
// locale's format; with it the integer part and at most `decimal` fraction
// digits, negative when the text begins with "-". False when unreadable.
bool FloatSpinParse(const QString& text, int decimal, QChar separator, double& value);

// Message the spin edit posts to itself to show its value again after a
// change of the system settings.
constexpr uint32_t WM_FLOATSPIN_RESHOW = 0x0400 + 101;

// The two buttons of the spin edit, 15 x 17 pixels; the upper half steps up.
class TSpinButtonZr : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButtonZr(QWidget* parent = nullptr);
    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Fire();
    QTimer* FRepeat = nullptr;
    int FPressed = 0; // 1 up, -1 down
};

// An edit box with up/down buttons for a floating-point value with a fixed
// number of fraction digits.
class TFloatSpinEditZr : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double Increment MEMBER Increment)
    Q_PROPERTY(int Decimal READ Decimal WRITE SetDecimalValue)
    Q_PROPERTY(QString DisplayFormat MEMBER DisplayFormat)
    Q_PROPERTY(bool EditorEnabled MEMBER EditorEnabled)
    Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
public:
    explicit TFloatSpinEditZr(QWidget* parent = nullptr, const QString& name = QString());

    double Value() const { return FValue; }
    void SetValue(double v);
    double MinValue() const { return FMinValue; }
    void SetMinValue(double v);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double v);
    double Increment = 1;
    int Decimal() const { return FDecimal; }
    void SetDecimal(uint8_t d);
    void SetDecimalValue(int d) { SetDecimal(uint8_t(std::clamp(d, 0, 255))); }
    QString DisplayFormat; // stored only
    bool EditorEnabled = true;
    bool AutoSelect = true;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    std::function<void()> OnChange;

    void UpClick();
    void DownClick();
    TSpinButtonZr* Button() const { return FButton; }
    // Reads the text back into Value (as leaving the control does).
    void ReadText();
    static QChar DecimalSeparator();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void ShowValue();
    void PlaceButton();
    void ApplyAutoSize();
    bool IsValidChar(QChar c) const;

    double FValue = 0;
    double FMinValue = 0;
    double FMaxValue = 0;
    int FDecimal = 2;
    bool FAutoSize = true;
    TSpinButtonZr* FButton = nullptr;
};
