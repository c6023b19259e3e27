/*
 * Converts a floating-point number to edit-box text and back, and runs the edit box and its step
 * buttons on top of that pair of functions. FValue holds the number and the text is a limited,
 * rounded picture of it: setters and step clicks store FValue, then rewrite the text through
 * ShowValue. Typing changes just the text, until ReadText parses it when the focus leaves. In
 * between, text and FValue may disagree.
 */
#include "FloatSpinEditZr.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

// --- value text -----------------------------------------------------------------

double FloatSpinLimit(double value, double minValue, double maxValue)
{
    // Equal bounds mean no limit, which is the state of a new control with both at 0.
    if (minValue == maxValue)
        return value;
    // The bounds may come in either order: 15 with limits 10 and 0 gives min(max(15, 0), 10) = 10.
    return std::min(std::max(value, std::min(minValue, maxValue)), std::max(minValue, maxValue));
}

QString FloatSpinText(double value, double minValue, double maxValue, int decimal, QChar separator)
{
    value = FloatSpinLimit(value, minValue, maxValue);
    if (!std::isfinite(value))
        return QString::number(value);
    // The digits come from the rounded number itself, so no magnitude and no
    // count of fraction digits overflows an integer type.
    if (decimal <= 0) {
        // The fraction is cut, not rounded: 2.9 shows as "2". The test for 0 also catches -0, so
        // -0.4 shows as "0".
        const double whole = std::trunc(value);
        return whole == 0 ? QStringLiteral("0") : QString::number(whole, 'f', 0);
    }
    // Scaling turns the wanted digits into a whole number: 1.125 with 2 decimals gives 112.5,
    // rounded to 112, and becomes "1.12" below.
    const double scaled = std::nearbyint(value * std::pow(10.0, decimal)); // to nearest, ties to even
    // If the scaling overflows to infinity, the value is printed with its decimals and the point
    // removed; either way the last `decimal` digits are the fraction.
    QString digits = std::isfinite(scaled)
                         ? QString::number(std::fabs(scaled), 'f', 0)
                         : QString::number(std::fabs(value), 'f', decimal).remove(QLatin1Char('.'));
    // Padding keeps a digit in front of the fraction: -0.05 with 2 decimals scales to -5, "5"
    // becomes "005" and the text "-0.05".
    digits = digits.rightJustified(decimal + 1, QLatin1Char('0'));
    // The sign is taken after rounding, so -0.004 with 2 decimals shows as "0", without a minus.
    QString text = scaled < 0 ? QStringLiteral("-") : QString();
    text += digits.left(digits.size() - decimal);
    QString fraction = digits.right(decimal);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += separator + fraction;
    return text;
}

bool FloatSpinParse(const QString& text, int decimal, QChar separator, double& value)
{
    const QString s = text.trimmed();
    // Set before any check, so a refused text leaves 0 in value.
    value = 0;
    if (s.isEmpty())
        return true;
    const qsizetype sep = s.indexOf(separator);
    if (sep < 0) {
        bool ok = false;
        const double v = QLocale().toDouble(s, &ok);
        if (!ok)
            return false;
        value = v;
        return true;
    }
    QString intText = s.left(sep);
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (intText.startsWith(QLatin1Char('-')) || intText.startsWith(QLatin1Char('+')))
        intText.remove(0, 1);
    QString fraction = s.mid(sep + 1);
    // Stricter than the locale route above: group separators, exponents and a second separator all
    // fail here.
    for (QChar c : intText + fraction)
        if (!c.isDigit())
            return false;
    // A lone separator is no number, but "5." reads as 5 and ".5" as 0.5.
    if (intText.isEmpty() && fraction.isEmpty())
        return false;
    // Surplus digits are cut, not rounded: "1.239" with 2 decimals reads as 1 + 23/100 = 1.23.
    fraction = fraction.left(std::max(0, decimal));
    double v = intText.isEmpty() ? 0 : intText.toDouble();
    if (!fraction.isEmpty())
        v += fraction.toDouble() / std::pow(10.0, double(fraction.size()));
    // The sign belongs to the whole value: "-7.5" is -7 - 0.5, "-0.5" is -0.5.
    value = negative ? -v : v;
    return true;
}

// --- spin button ------------------------------------------------------------------

TSpinButtonZr::TSpinButtonZr(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SpinButton"));
    setFixedWidth(15);
    resize(15, 17);
    setCursor(Qt::ArrowCursor);
    FRepeat = new QTimer(this);
    connect(FRepeat, &QTimer::timeout, this, [this] {
        // The first tick comes 400 ms after the press; from then on the step repeats every 100 ms.
        FRepeat->setInterval(100);
        Fire();
    });
}

void TSpinButtonZr::Fire()
{
    if (FPressed > 0 && OnUpClick)
        OnUpClick();
    else if (FPressed < 0 && OnDownClick)
        OnDownClick();
}

void TSpinButtonZr::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette pal = palette();
    const int half = height() / 2;
    // A height of 17 splits into 8 and 9 pixels. mousePressEvent divides at the same height() / 2,
    // so the two must change together.
    const QRect up(0, 0, width(), half), down(0, half, width(), height() - half);
    for (const QRect& r : {up, down}) {
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    const QColor arrow = isEnabled() ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Dark);
    p.setPen(arrow);
    p.setBrush(arrow);
    const int cx = width() / 2;
    const int uy = half / 2;
    const int dy = half + (height() - half) / 2;
    p.drawPolygon(QPolygon({QPoint(cx, uy - 1), QPoint(cx - 3, uy + 2), QPoint(cx + 3, uy + 2)}));
    p.drawPolygon(QPolygon({QPoint(cx, dy + 1), QPoint(cx - 3, dy - 2), QPoint(cx + 3, dy - 2)}));
}

void TSpinButtonZr::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The direction is fixed at the press; moving to the other half with the button held does not
    // reverse it.
    FPressed = e->position().y() < height() / 2 ? 1 : -1;
    Fire();
    FRepeat->start(400);
}

void TSpinButtonZr::mouseReleaseEvent(QMouseEvent*)
{
    FPressed = 0;
    FRepeat->stop();
}

// --- spin edit ----------------------------------------------------------------------

TFloatSpinEditZr::TFloatSpinEditZr(QWidget* parent, const QString& name) : QLineEdit(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    // The button must exist before PlaceButton runs, here or from a resize event, since that uses
    // FButton unchecked.
    FButton = new TSpinButtonZr(this);
    FButton->OnUpClick = [this] { UpClick(); };
    FButton->OnDownClick = [this] { DownClick(); };
    // This fires while the user types too, when Value() still returns the number from before the
    // edit.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
    resize(121, 21);
    ApplyAutoSize();
    // A hidden widget gets its resize event only before it is shown, so the button is placed
    // directly.
    PlaceButton();
    ShowValue();
}

QChar TFloatSpinEditZr::DecimalSeparator()
{
    const QString s = QLocale().decimalPoint();
    return s.isEmpty() ? QLatin1Char('.') : s[0];
}

void TFloatSpinEditZr::ShowValue()
{
    setText(FloatSpinText(FValue, FMinValue, FMaxValue, FDecimal, DecimalSeparator()));
}

void TFloatSpinEditZr::SetValue(double v)
{
    // Stored as given, before the text changes, so OnChange already sees the new Value(). Limits
    // and rounding touch the text alone: 1.2345 shows as "1.23", and the next ReadText makes
    // FValue 1.23.
    FValue = v;
    ShowValue();
}

void TFloatSpinEditZr::SetMinValue(double v)
{
    FMinValue = v;
    ShowValue();
}

void TFloatSpinEditZr::SetMaxValue(double v)
{
    FMaxValue = v;
    ShowValue();
}

void TFloatSpinEditZr::SetDecimal(uint8_t d)
{
    FDecimal = d;
    ShowValue();
}

void TFloatSpinEditZr::UpClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    // The step starts from FValue, not from typed text that ReadText has not taken over yet. With
    // a maximum of 10, 9.5 + 1 stops at 10.
    SetValue(FloatSpinLimit(FValue + Increment, FMinValue, FMaxValue));
}

void TFloatSpinEditZr::DownClick()
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    SetValue(FloatSpinLimit(FValue - Increment, FMinValue, FMaxValue));
}

void TFloatSpinEditZr::ReadText()
{
    double v = 0;
    if (!FloatSpinParse(text(), FDecimal, DecimalSeparator(), v)) {
        MSG(QStringLiteral("Not valid value! Value: ") + text(), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        // An unreadable text counts as 0 and is then limited, so a range of 1 to 10 yields 1.
        v = 0;
    }
    v = FloatSpinLimit(v, FMinValue, FMaxValue);
    if (v != FValue)
        SetValue(v);
    else
        ShowValue(); // the text shows the value read, also when it is unchanged
}

bool TFloatSpinEditZr::IsValidChar(QChar c) const
{
    // Control characters carry editing commands and pass, except Enter with the editor on and
    // Backspace with it off.
    const bool control = c.unicode() < 32;
    if (!EditorEnabled)
        return control && c != QLatin1Char('\b');
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == DecimalSeparator() ||
           (control && c != QLatin1Char('\r'));
}

void TFloatSpinEditZr::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        if (e->key() == Qt::Key_Up)
            UpClick();
        else
            DownClick();
        e->accept();
        return;
    }
    // Handled before the character check, because these shortcuts can carry control characters,
    // which IsValidChar accepts even when EditorEnabled is off.
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) {
        if (EditorEnabled && !isReadOnly())
            QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && !IsValidChar(t[0])) {
        QApplication::beep();
        if (t[0] == QLatin1Char('\r'))
            e->ignore(); // Enter still reaches the dialog's default button
        return;
    }
    // Keys without text bypass the character check, so deleting has to be refused separately.
    if (t.isEmpty() && !EditorEnabled && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
        QApplication::beep();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TFloatSpinEditZr::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu();
    const bool editable = EditorEnabled && !isReadOnly();
    // Menu commands do not pass through keyPressEvent, so the same rule is applied here. The &&
    // keeps an action disabled that Qt disabled already, such as Cut without a selection.
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste") || a->objectName() == QLatin1String("edit-cut"))
            a->setEnabled(a->isEnabled() && editable);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void TFloatSpinEditZr::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // A mouse click places the cursor itself; selecting everything is for focus gained by Tab and
    // the like.
    if (AutoSelect && e->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TFloatSpinEditZr::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A pop-up menu opening (to paste, say) does not leave the control.
    if (e->reason() != Qt::PopupFocusReason)
        ReadText();
}

void TFloatSpinEditZr::SetAutoSize(bool v)
{
    FAutoSize = v;
    ApplyAutoSize();
}

void TFloatSpinEditZr::ApplyAutoSize()
{
    if (!FAutoSize) {
        setMinimumHeight(0);
        return;
    }
    // 4 x the border height + the font height + a quarter of the smaller of
    // the font height and the system font height + 2 (one-pixel borders).
    const int fh = QFontMetrics(font()).height();
    const int sh = QFontMetrics(QApplication::font()).height();
    // With font heights 16 and 13 this is 4 + 16 + 13 / 4 + 2 = 25. The box grows to the minimum
    // but is not shrunk when the minimum falls.
    setMinimumHeight(4 + fh + std::min(fh, sh) / 4 + 2);
    if (height() < minimumHeight())
        resize(width(), minimumHeight());
}

void TFloatSpinEditZr::PlaceButton()
{
    // Inside the edit frame at the right; the text stops 2 pixels before it.
    const int frame = hasFrame() ? 2 : 0;
    const int w = FButton->width();
    // At 121 x 21 with a frame the button gets x = 121 - 15 - 2 = 104, y = 2 and a height of 17.
    FButton->setGeometry(width() - w - frame, frame, w, std::max(1, height() - 2 * frame));
    setTextMargins(0, 0, w + 2, 0);
}

void TFloatSpinEditZr::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    PlaceButton();
}

bool TFloatSpinEditZr::event(QEvent* e)
{
    if (e->type() == QEvent::LocaleChange || e->type() == QEvent::ApplicationFontChange) {
        PostMessageZr(this, WM_FLOATSPIN_RESHOW);
    } else if (e->type() == QEvent::FontChange) {
        ApplyAutoSize();
    } else if (e->type() == TZrMessageEvent::EventType()) {
        if (static_cast<TZrMessageEvent*>(e)->Msg == WM_FLOATSPIN_RESHOW) {
            // Rewriting from FValue brings in the current separator; a leftover "1,5" would not
            // read as 1.5 once the separator is a point.
            ShowValue();
            return true;
        }
    }
    return QLineEdit::event(e);
}
