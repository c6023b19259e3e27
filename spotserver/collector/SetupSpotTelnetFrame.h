#pragma once
// The filter editor of one spot source, shown on a page of the Spot
// Collector window: bands and modes, continents, spotters, countries,
// calls and exceptions of one filter file.
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QTabWidget;
class TSetupSpotTelnetFrame;
class TZrIniFile;

// "HIDE spots from" and "Get spots ONLY from": each takes an entry dragged
// from the other one of the same frame.
class TSpotterListBox : public QListWidget {
public:
    TSpotterListBox(TSetupSpotTelnetFrame& frame, const QString& name);
    // What a drag of the selected entry carries.
    QMimeData* DragData() const;

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    TSetupSpotTelnetFrame& FFrame;
};

class TSetupSpotTelnetFrame : public QWidget {
public:
    explicit TSetupSpotTelnetFrame(QWidget* parent = nullptr);

    // Fills the controls from `setupFile` and remembers it.
    void ShowSetup(TZrIniFile* setupFile);
    // Writes the controls to the remembered file and saves it at once;
    // false when the file could not be written (reported by the save).
    bool SaveSetup();
    // The top panel's text before ShowSetup (FormCreate appends the source).
    QString TopPanelText() const;
    void SetTopPanelText(const QString& text);

    // The shared button handlers: the controls are found by the part of
    // the button's name up to its first "_".
    void CallButtonClick(QPushButton* button);
    void CheckButtonClick(QPushButton* button, bool check);
    // A double click in "Active spotter": the selected spotter goes to
    // "Get spots ONLY from" unless it is there already.
    void ActiveSpotterDblClick();
    // A drop of `data` on `target`: true when it came from the other
    // spotter list of this frame, which then loses the entry.
    bool AcceptsSpotterDrop(const QListWidget* target, const QMimeData* data) const;
    bool SpotterDrop(QListWidget* target, const QMimeData* data);
    // Refills "Active spotter".
    void SetActiveSpotters(const QStringList& spotters);

    QLabel* TopPanel;
    QTabWidget* PageControl;
    QListWidget* BandsCheckList;
    QListWidget* ModesCheckList;
    std::array<QCheckBox*, 6> SpotterContinentBoxes{};
    std::array<QCheckBox*, 6> DXContinentBoxes{};
    TSpotterListBox* HideSpotter_ListBox;
    TSpotterListBox* AllowedSpotter_ListBox;
    QListWidget* ActiveSpotter_ListBox;
    QListWidget* AllowedCountry_CheckList;
    QListWidget* HideCountry_CheckList;
    QListWidget* ExceptedCountry_CheckList;
    QListWidget* HideCalls_ListBox;
    QListWidget* AllowedCalls_ListBox;
    QListWidget* ExceptedCalls_ListBox;

private:
    void PageChange();
    QWidget* CallsGroup(const QString& caption, const QString& prefix, bool sorted, QListWidget*& list);
    QWidget* CheckGroup(const QString& caption, const QString& prefix, QListWidget*& list);

    TZrIniFile* FSetupFile = nullptr;
    QString FTopPanelCaption;
};
