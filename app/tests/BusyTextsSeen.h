#pragma once
// The texts the wait window paints while one of these lives, in the order
// they came, each once per change (read from the window as it paints its
// text, so a text set while no window is up is not among them).
#include "controls/PanelZr.h"
#include "controls/WaitForm.h"
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

class TBusyTextsSeen : public QObject {
public:
    TBusyTextsSeen() { qApp->installEventFilter(this); }
    ~TBusyTextsSeen() override { qApp->removeEventFilter(this); }
    QStringList Texts;
    // Texts from `first` on up to (not including) `last`; all after `first`
    // without `last`, none without `first`.
    QStringList Between(const QString& first, const QString& last = QString()) const
    {
        const qsizetype from = Texts.indexOf(first);
        if (from < 0)
            return {};
        const qsizetype to = last.isEmpty() ? -1 : Texts.indexOf(last, from);
        return Texts.mid(from, to < 0 ? -1 : to - from);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (const TWaitForm* w = WaitForm(); w && watched == w->TextPanel && (Texts.isEmpty() || Texts.last() != w->Text()))
                Texts << w->Text();
        return false;
    }
};
