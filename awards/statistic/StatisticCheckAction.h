#pragma once
// A pop-up item of the statistics windows whose tick the view file keeps
// through the form hook ("<name>.Checked").
#include <QAction>

class TStatisticCheckAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TStatisticCheckAction(const QString& name, const QString& caption, QObject* parent, bool checked = false)
        : QAction(caption, parent)
    {
        setObjectName(name);
        setCheckable(true);
        setChecked(checked);
    }
};
