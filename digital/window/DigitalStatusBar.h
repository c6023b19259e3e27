#pragma once
// The digital-mode window's status bar: twelve panels at fixed shares of
// the bar's width, some drawn bold on a colour, and a click on a panel
// reported with its index and button.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>

class TDigitalStatusBar : public QWidget {
public:
    static constexpr int PanelCount = 12;
    explicit TDigitalStatusBar(QWidget* parent = nullptr);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    // Bold on `background` (an invalid colour: the bar's own, regular type).
    void SetPanelLook(int panel, bool bold, const QColor& background);
    // A notice over panels 1 to 9 (the failed start's reason); empty: none.
    void SetNotice(const QString& text);
    QString Notice() const { return FNotice; }
    // The panel under x (a position in the bar), -1 for none.
    int PanelAt(int x) const;
    // Left edge and width of each panel for the bar's width.
    QRect PanelRect(int panel) const;

    std::function<void(int panel, Qt::MouseButton button)> OnPanelClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;

private:
    struct TPanel {
        QString Text;
        bool Bold = false;
        QColor Background;
    };
    std::array<TPanel, PanelCount> FPanels;
    QString FNotice;
};
