#pragma once
#include <QFrame>
#include <functional>

class QPainter;

// A panel whose whole painting can be taken over by OnPaint. With the event
// set it erases no background, so the handler must cover the whole panel;
// without it the panel paints as a plain panel.
class TPanelZr : public QFrame {
    Q_OBJECT
public:
    explicit TPanelZr(QWidget* parent = nullptr, const QString& name = QString());

    // Set and cleared while the program runs; the painter draws on the panel.
    std::function<void(QPainter& Canvas)> OnPaint;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};
