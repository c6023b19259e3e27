#pragma once
// TSetupForCountryStatusFrame: the settings of one country status (its
// highlight, colour, font and, for statuses 6 to 19, its alarms), each
// written to the main settings file at once.
#include "Utils/station/MyData.h"

#include <QFrame>
#include <QListWidget>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TSetupContext;

class TSetupForCountryStatusFrame : public QFrame {
    Q_OBJECT

public:
    TSetupForCountryStatusFrame(TAlarmStatusIdent ident, TSetupContext& context, QWidget* parent);

    const TAlarmStatusIdent Ident;
    // The status records are to be read again; true: the frames re-stack.
    std::function<void(bool restack)> OnRebuild;

    // Shows the frame from the program's status record.
    void ShowSetup();
    // Connects the controls (after the first ShowSetup).
    void AttachHandlers();
    // What "Color" and "Font" do after their dialogs.
    void SetStatusColor(const QColor& color);
    void SetStatusFont(const QFont& font, const QColor& fontColor);
    bool HasAlarmControls() const;

    QLabel* NamePanel = nullptr;
    QCheckBox* UseHighlightCheckBox = nullptr;
    QCheckBox* UseTransparentFontCheckBox = nullptr;
    QPushButton* SetColorButton = nullptr;
    QPushButton* SetFontButton = nullptr;
    QCheckBox* AlarmedSpotCheckBox = nullptr;
    QCheckBox* AlarmSpotCheckBox = nullptr;
    QLineEdit* AlarmSoundFilenameEdit = nullptr;
    QCheckBox* AlarmActiveCallsCheckBox = nullptr;
    QPushButton* AlarmedTestSoundButton = nullptr;

private:
    void writeBool(const QString& section, const QString& key, bool value, bool restack, bool rebuild);
    void AlarmedTestSoundButtonClick();
    TSetupContext& FContext;
    QWidget* FAlarms = nullptr;
    QObject* FPlayer = nullptr;
};

// The priority list: entries move by drag and drop within the list only.
class TPriorityListWidget : public QListWidget {
    Q_OBJECT

public:
    explicit TPriorityListWidget(QWidget* parent = nullptr);
    // Moves the selected entry to `targetRow` (the last row when out of
    // range), selects it there and reports the new order; false without a
    // selection.
    bool DropAt(int targetRow);
    std::function<void(const QStringList&)> OnReordered;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
