#pragma once
// The picture pop-up the callbook windows show over their photo panel, and
// the QSL information editor ("Edit QSL info") of the log grid's record.
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TZrDataSet;

// Pure: where a picture of `picture` size is drawn in a client area: with
// `resize` the largest size that fits with the picture's width-to-height
// ratio, else its own size; centred either way.
QRect PictureDrawRect(const QSize& picture, const QSize& client, bool resize);

// Pure: the pop-up's bounds over a look-up window's `bounds`: a picture
// wider (higher) than the window widens (heightens) it to the picture,
// centred on the window; one wider (higher) than `screen` takes the
// screen's width (height) and sets `resize`. The result lies on `screen`.
QRect PictureViewerBounds(const QSize& picture, const QRect& bounds, const QRect& screen, bool& resize);

// True after the operator closed the pop-up (a key or "Close photo"),
// false after the mouse left it; the callbook windows test it before they
// show the pop-up again.
bool& PictureClosedByOperator();

class TViewPictureForm : public QWidget {
public:
    explicit TViewPictureForm(QWidget* parent = nullptr);
    ~TViewPictureForm() override;

    QPixmap PhotoBitmap;        // set by the caller
    bool ResizePicture = false; // fit into the window
    QString SaveFolder, SaveFileName;  // the save dialog's start

    void SavePicture(const QString& fileName) const;  // as a bitmap file
    void ClosePhoto(bool byOperator);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
extern QPointer<TViewPictureForm> ViewPictureForm;

class TEditQSLInfoForm : public QWidget {
public:
    explicit TEditQSLInfoForm(TZrDataSet& dataSet, QWidget* parent = nullptr);
    ~TEditQSLInfoForm() override;

    // The controls show the current record again.
    void LoadFromRecord();
    // "Save": posts when the record is edited or inserted; "Cancel":
    // cancels a pending edit. Neither closes the window.
    void SaveButtonClick();
    void CancelButtonClick();
    void SetDateTimeFormat(const QString& editDateFormat);

    // QSLR, QSLS, LoTWR, LoTWS, eQSLR, eQSLS, ClublogR, ClublogS, QSLRequest
    std::array<QCheckBox*, 9> CheckBoxes{};
    QLineEdit* QSLR_LegendEdit = nullptr;
    QLineEdit* QSLS_LegendEdit = nullptr;
    QDateEdit* QSLR_DateEdit = nullptr;
    QDateEdit* QSLS_DateEdit = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Write(const QString& field, const QVariant& value);
    TZrDataSet& FDataSet;
    bool FLoading = false;
};
extern QPointer<TEditQSLInfoForm> EditQSLInfoForm;
