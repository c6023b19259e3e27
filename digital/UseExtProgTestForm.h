#pragma once
// The log window of the decodes window's automatic actions.
#include <QColor>
#include <QString>
#include <QWidget>

class QTextEdit;

class TUseExtProgTestForm : public QWidget {
public:
    explicit TUseExtProgTestForm(QWidget* parent = nullptr);
    ~TUseExtProgTestForm() override;
    // A line break and the text in those colours (and style).
    void AddTestLine(const QString& text, const QColor& fontColor, const QColor& backColor, bool bold = false,
                     bool italic = false, bool underline = false);
    QTextEdit* Memo = nullptr;
};

// The open test window; null when closed.
TUseExtProgTestForm* UseExtProgTestForm();
TUseExtProgTestForm* CreateUseExtProgTestForm(QWidget* parent = nullptr);
// AddTestLine on the open window; nothing when it is closed.
void AddTestLine(const QString& text, const QColor& fontColor, const QColor& backColor);
