#pragma once
// The propagation window: a borderless panel with one label that shows the
// solar indices, dragged with the mouse, with its Font/Color/Transparent
// menu kept in the view file.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class TSolarIndex;
class TZrIniFile;

// The label's font as a property the view file keeps ("Font").
class TSunIndexLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QFont Font READ font WRITE setFont)
public:
    using QLabel::QLabel;
};

// A menu tick the view file keeps ("Checked").
class TPropagationCheckItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    using QAction::QAction;
};

// The label's texts for a record; an empty hint with the "not loaded" text.
struct TSolarIndexText {
    QString Text, Hint;
};
TSolarIndexText SolarIndexText(const TSolarIndex& record);

class TPropagationForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    // viewIni keeps place, colour, font and the Transparent tick (may be null).
    TPropagationForm(QWidget* owner, TZrIniFile* viewIni);
    ~TPropagationForm() override;

    void ShowSolarIndex(const TSolarIndex& record);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    // Applies the Transparent tick: see-through where a compositor runs,
    // else the window stays opaque.
    void ApplyTransparent();
    bool IsTranslucent() const;
    // Writes place and kept properties, the window staying open.
    void SaveToView();

    TSunIndexLabel* SunIndexLabel;
    QMenu* PopupMenu;
    QAction *FontMenu, *ColorMenu, *CloseMenu;
    TPropagationCheckItem* TransparentMenu;
    // "Lock windows" of the main window: no moving. Empty: not locked.
    std::function<bool()> WindowsLocked;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyLook();

    TZrIniFile* FViewIni;
    QColor FColor = Qt::white;
    bool FRestored = false;
    bool FDragging = false;
    QPoint FDragOffset;
};

TPropagationForm* PropagationForm();
// The view-file entries of the window.
const QStringList& PropagationFormProperties();
// A compositor draws see-through windows on this desktop.
bool CompositorRuns();
