/*
 * Edits an IPv4 address as four small number boxes in one frame, with dots between them. The boxes
 * hold the only copy of the address: Text and Value read it from them, SetText and SetValue write
 * into them, and a change in a box reaches OnChange through MyChange. Key handling moves the focus
 * from part to part through FocusPart. FHasFocus makes the four boxes act as one control, so
 * OnEnter and OnExit report focus crossing the outer border, not moves between parts.
 */
#include "IPEdit.h"
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

// Brings a part into 0 to 255 in plain form: "" and "-5" give "0", "300" gives "255" and "007"
// gives "7".
QString ValidIPByteText(const QString& part)
{
    bool ok = false;
    const qlonglong n = part.trimmed().toLongLong(&ok);
    if (!ok || n < 0)
        return QStringLiteral("0");
    if (n > 255)
        return QStringLiteral("255");
    return QString::number(n);
}

namespace {
// A part may be empty while it is edited; that counts as 0.
int PartNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

bool IsDigitText(const QString& t)
{
    return t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9');
}
}  // namespace

TIPByteEdit::TIPByteEdit(TIPEdit* parentPanel, int index)
    : QLineEdit(parentPanel), FParentPanel(parentPanel), FIndex(index)
{
    setObjectName(QStringLiteral("IPByteEdit%1").arg(index));
    setFrame(false);
    setMaxLength(3);
    setAlignment(Qt::AlignCenter);
    setText(QStringLiteral("0"));
    setFocusPolicy(Qt::StrongFocus);
    // Connected after the first setText, so filling in the "0" does not call back into a parent
    // still under construction.
    connect(this, &QLineEdit::textChanged, this, [this] { FParentPanel->MyChange(); });
}

void TIPByteEdit::StepValue(int delta)
{
    // The value stops at the ends and does not wrap: 255 + 1 stays 255.
    setText(QString::number(std::clamp(PartNumber(text()) + delta, 0, 255)));
    selectAll();
}

void TIPByteEdit::keyPressEvent(QKeyEvent* event)
{
    const int len = int(text().size());
    const int pos = cursorPosition();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setCursorPosition(len);
        QLineEdit::keyPressEvent(event);
        return;
    // Page Up lowers the number and Page Down raises it.
    case Qt::Key_PageUp:
        StepValue(-1);
        return;
    case Qt::Key_PageDown:
        StepValue(+1);
        return;
    case Qt::Key_Up:
        setCursorPosition(len);
        return;
    case Qt::Key_Down:
        setCursorPosition(0);
        return;
    case Qt::Key_Left:
        // Left at the start of a part continues at the end of the previous one, so the cursor
        // travels through the address as through a single text.
        if (pos == 0 && !hasSelectedText() && FIndex > 0 && event->modifiers() == Qt::NoModifier) {
            FParentPanel->FocusPart(FIndex - 1, false);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Right:
        // A wholly selected part also counts as passed. FocusPart selects the part it enters, so
        // repeated Right presses go from part to part.
        if (FIndex < 3 && event->modifiers() == Qt::NoModifier &&
            ((pos == len && !hasSelectedText()) || (len > 0 && selectedText() == text()))) {
            FParentPanel->FocusPart(FIndex + 1, true);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    // Backspace carries a control character, which the digit test below would drop.
    case Qt::Key_Backspace:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString t = event->text();
    if (t.isEmpty() || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        // Keys without a character (Delete, Home, End, shortcuts) work as usual.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (t == QLatin1String(".")) {
        if (FIndex < 3)
            FParentPanel->FocusPart(FIndex + 1, true);
        return;
    }
    if (!IsDigitText(t))
        return;
    // The length limit of 3 would block another digit, so a full part is overwritten at the
    // cursor: "127" with the cursor after the 1 and a typed 9 becomes "197". At the end of the
    // part the focus moves on instead.
    if (len >= 3 && !hasSelectedText()) {
        if (pos >= len) {
            if (FIndex < 3)
                FParentPanel->FocusPart(FIndex + 1, true);
            return;
        }
        QString s = text();
        s[pos] = t[0];
        setText(s);
        setCursorPosition(pos + 1);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TIPByteEdit::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    // Moves on after the third digit, at key release, when the digit is already in the text. If
    // the press itself moved the focus, the release arrives in a part whose text is selected, and
    // the selection test stops a second jump.
    if (FIndex < 3 && IsDigitText(event->text()) && text().size() == 3 && !hasSelectedText() &&
        cursorPosition() == 3)
        FParentPanel->FocusPart(FIndex + 1, true);
}

void TIPByteEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Focus coming from outside the control is the control's enter.
    if (!FParentPanel->FHasFocus) {
        // Set before the callback, so an OnEnter handler that focuses another part does not
        // trigger a second enter.
        FParentPanel->FHasFocus = true;
        FParentPanel->MyEnter();
    }
}

void TIPByteEdit::focusOutEvent(QFocusEvent* event)
{
    // Typing can leave a part empty or above 255, so it is corrected here. The correction may
    // raise OnChange, and does so before OnExit.
    const QString valid = ValidIPByteText(text());
    if (valid != text())
        setText(valid);
    QLineEdit::focusOutEvent(event);
    // Qt has already switched the focus widget at this point, so a move to a sibling part is
    // recognised and not reported. With no focus widget at all Owns returns false, which counts as
    // leaving.
    if (FParentPanel->FHasFocus && !FParentPanel->Owns(QApplication::focusWidget())) {
        FParentPanel->FHasFocus = false;
        if (FParentPanel->OnExit)
            FParentPanel->OnExit();
    }
}

void TIPByteEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !FParentPanel->FInternalMove && FParentPanel->OnClick)
        FParentPanel->OnClick();
}

void TIPByteEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (FParentPanel->OnDblClick)
        FParentPanel->OnDblClick();
}

TIPEdit::TIPEdit(QWidget* parent, const QString& name) : QFrame(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    for (int i = 0; i < 4; ++i) {
        FIPByteEdit[i] = new TIPByteEdit(this, i);
        // The fourth label is empty and hidden; it exists so that the loops can treat both arrays
        // alike.
        FDots[i] = new QLabel(i < 3 ? QStringLiteral(".") : QString(), this);
        FDots[i]->setObjectName(QStringLiteral("Dot%1").arg(i));
        FDots[i]->installEventFilter(this);
        FDots[i]->setVisible(i < 3);
    }
    for (int i = 0; i < 3; ++i)
        setTabOrder(FIPByteEdit[i], FIPByteEdit[i + 1]);
    // Entering the control puts the focus in the first part.
    setFocusProxy(FIPByteEdit[0]);
    SetText(QStringLiteral("127.0.0.1"));
    LayoutParts();
}

TIPEdit::~TIPEdit()
{
    // Hidden while whole: closed later by Qt, a part's focus-out would read
    // this half-destroyed control.
    hide();
}

bool TIPEdit::Owns(const QWidget* w) const
{
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    return w && (w == this || isAncestorOf(w));
}

QString TIPEdit::Text() const
{
    QStringList parts;
    for (const TIPByteEdit* e : FIPByteEdit)
        parts << e->text();
    return parts.join(QLatin1Char('.'));
}

void TIPEdit::SetText(const QString& value)
{
    // The added dot ends the last part like the others. With fewer than four parts the rest keep
    // their numbers: "10.0" sets the first two boxes only, and text after a fourth part is
    // ignored.
    const QString s = value.trimmed() + QLatin1Char('.');
    int start = 0;
    for (int i = 0; i < 4; ++i) {
        const int dot = int(s.indexOf(QLatin1Char('.'), start));
        if (dot < 0)
            break;
        FIPByteEdit[i]->setText(ValidIPByteText(s.mid(start, dot - start)));
        start = dot + 1;
    }
}

uint32_t TIPEdit::Value() const
{
    uint32_t v = 0;
    for (const TIPByteEdit* e : FIPByteEdit)
        v = (v << 8) | uint32_t(std::clamp(PartNumber(e->text()), 0, 255));
    return v;
}

void TIPEdit::SetValue(uint32_t value)
{
    // The shifts are 24, 16, 8 and 0. Each part that changes raises OnChange at once, so a handler
    // may see an address that is half old and half new.
    for (int i = 0; i < 4; ++i)
        FIPByteEdit[i]->setText(QString::number((value >> (24 - 8 * i)) & 0xFF));
}

void TIPEdit::FocusPart(int i, bool selectAll)
{
    if (i < 0 || i > 3)
        return;
    // While this is set, mousePressEvent does not report OnClick.
    FInternalMove = true;
    TIPByteEdit* e = FIPByteEdit[i];
    e->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        e->selectAll();
    else
        e->setCursorPosition(int(e->text().size()));
    FInternalMove = false;
}

void TIPEdit::MyChange()
{
    if (OnChange)
        OnChange();
}

void TIPEdit::MyEnter()
{
    if (OnEnter)
        OnEnter();
}

bool TIPEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The dots are separate labels, so clicks on them are caught here to count as clicks on the
    // control.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<QLabel*>(watched)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && OnClick)
            OnClick();
    }
    else if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched)) {
        if (OnDblClick)
            OnDblClick();
    }
    return QFrame::eventFilter(watched, event);
}

QSize TIPEdit::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    const int partW = fm.horizontalAdvance(QStringLiteral("000")) + 4;
    const int dotW = fm.horizontalAdvance(QLatin1Char('.')) + 2;
    // With digits 7 and a dot 3 pixels wide, a part takes 25 and a dot 5, so the width without
    // margins is 4 * 25 + 3 * 5 = 115.
    return {m.left() + m.right() + 4 * partW + 3 * dotW, m.top() + m.bottom() + fm.height() + 4};
}

QSize TIPEdit::sizeHint() const
{
    return minimumSizeHint();
}

void TIPEdit::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    LayoutParts();
}

void TIPEdit::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Tells a surrounding layout that the size hint, which depends on the font, has changed.
        updateGeometry();
        LayoutParts();
    }
}

void TIPEdit::LayoutParts()
{
    // Too small for four parts and three dots: the control grows.
    const QSize least = minimumSizeHint();
    if (width() < least.width() || height() < least.height()) {
        resize(std::max(width(), least.width()), std::max(height(), least.height()));
        return;  // the resize lays the parts out again
    }
    const QFontMetrics fm(font());
    const QRect r = contentsRect();
    const int dotW = fm.horizontalAdvance(QLatin1Char('.')) + 2;
    // Each part is as wide as "000" or a quarter of what the dots leave.
    const int partW = std::max(fm.horizontalAdvance(QStringLiteral("000")) + 4, (r.width() - 3 * dotW) / 4);
    const int h = fm.height() + 2;
    const int top = r.top() + std::max(0, (r.height() - h) / 2);
    int x = r.left();
    for (int i = 0; i < 4; ++i) {
        FIPByteEdit[i]->setGeometry(x, top, partW, h);
        x += partW;
        FDots[i]->setGeometry(x, top, i < 3 ? dotW : 0, h);
        x += i < 3 ? dotW : 0;
    }
}
