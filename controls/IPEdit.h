#pragma once
#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class TIPEdit;

// One part of an address as it is kept after leaving it or setting the
// text: a number over 255 becomes "255", a negative one or text that is not a
// number "0".
QString ValidIPByteText(const QString& part);

// One of the four byte fields of TIPEdit.
class TIPByteEdit : public QLineEdit {
    Q_OBJECT
public:
    TIPByteEdit(TIPEdit* parentPanel, int index);

    TIPEdit* ParentPanel() const { return FParentPanel; }
    int Index() const { return FIndex; }
    Qt::Alignment MyAlignment() const { return alignment(); }
    void SetMyAlignment(Qt::Alignment a) { setAlignment(a); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Page Up / Page Down: the part's number moved by `delta` within 0..255.
    void StepValue(int delta);
    TIPEdit* FParentPanel;
    int FIndex;
};

// An IPv4 address edit: four byte fields with dots between them.
class TIPEdit : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(uint Value READ Value WRITE SetValue)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    explicit TIPEdit(QWidget* parent = nullptr, const QString& name = QString());
    ~TIPEdit() override;

    // The four parts joined with ".".
    QString Text() const;
    // Splits at "." and sets at most four parts, each made valid; parts the
    // text does not reach keep their value ("10.0.0" leaves the fourth).
    void SetText(const QString& value);
    // byte0·2^24 + byte1·2^16 + byte2·2^8 + byte3.
    uint32_t Value() const;
    void SetValue(uint32_t value);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }

    TIPByteEdit* IPByteEdit(int i) const { return FIPByteEdit[i]; }
    QLabel* Dot(int i) const { return FDots[i]; }
    // Moves the focus to part `i` (ignored outside 0..3); `selectAll` selects
    // its text, else the caret goes to its end.
    void FocusPart(int i, bool selectAll);
    bool InternalMove() const { return FInternalMove; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::function<void()> OnChange;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TIPByteEdit;
    void LayoutParts();
    void MyChange();
    void MyEnter();
    bool Owns(const QWidget* w) const;

    TIPByteEdit* FIPByteEdit[4];
    QLabel* FDots[4];
    bool FInternalMove = false;
    bool FHasFocus = false;
};
