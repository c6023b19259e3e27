#pragma once
// The DX information windows: a base with its download thread, progress,
// status bar and "Lock windows", and its members: announced DX operations,
// the 425 DX News calendar and search, DX Summit, Velmor and the solar
// index picture. Addresses are settings of CallBook (scheme and host, or
// the whole search address); Velmor has no default.
#include "callbooks/SearchInInternet.h"
#include <QImage>
#include <QList>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableView;
class QTimer;
class TDXInfoGetThread;
class TStringGridZr;
class TWebView;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}

// Service addresses (CallBook keys): ADXOURL, DX425URL, Search425URL,
// DXSummitURL, VelmorURL (no default) and SolarPictureURL.
QString DXInfoAddress(const QString& key);

class TDXInfoForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    // `progressForm`: the window's THTTPProgressForm.
    TDXInfoForm(int progressForm, const QString& name, QWidget* parent);
    ~TDXInfoForm() override;
    int ProgressForm() const { return FProgressForm; }
    // "Download: <n> bytes" in the status bar.
    void HTTPSendDownload(int64_t downloadSize, int64_t downloaded);
    // Starts the window's download; `done` gets the body on the main thread
    // while the window lives. False while one still runs.
    bool Download(const QString& url, std::function<void(const QByteArray&)> done, int64_t maxBytes = 0);
    bool Downloading() const;
    // Waits for the running download (tests, the window's end).
    void StopDownload();

    QStatusBar* StatusBar = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int FProgressForm;
    std::unique_ptr<TDXInfoGetThread> FThread;
    TLockedGeometry FLock;
};
// The open window of a progress kind; null when none.
TDXInfoForm* DXInfoForm(int progressForm);
// The HTTP worker's progress report for a web window.
void DXInfoWebWindowDownload(int progressForm, int64_t total, int64_t downloaded);

// A search window: a call edit, a Search button, a 10 ms search timer; a
// search waits for the previous download. Enter searches, other keys go
// to the main window.
class TDXInfoSearchForm : public TDXInfoForm {
    Q_OBJECT
public:
    TDXInfoSearchForm(int progressForm, const QString& name, QWidget* parent);
    // The button, Enter and the show: the window's own rules, then the timer.
    virtual void Search() = 0;
    // Puts the call in and searches (the look-up timer's hand-over).
    void SearchCall(const QString& call);

    QLineEdit* CallEdit = nullptr;
    QPushButton* SearchButton = nullptr;
    QTimer* SearchTimer = nullptr;

protected:
    // Runs on a tick once no download of this window runs.
    virtual void StartSearchDownload() = 0;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

class TADXODXInfoForm : public TDXInfoForm {
    Q_OBJECT
public:
    explicit TADXODXInfoForm(QWidget* parent = nullptr);
    ~TADXODXInfoForm() override;
    void ShowRows(const QString& page);
    // Double click: the row's link in the browser (http and https only).
    void OpenRowLink(int row);
    std::unique_ptr<Volga::TVolgaTable> Table;
    QTableView* Grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Volga::TVolgaTableModel* FModel = nullptr;
    bool FFetched = false;
};

class TDXCalendarForm : public TDXInfoForm {
    Q_OBJECT
public:
    explicit TDXCalendarForm(QWidget* parent = nullptr);
    ~TDXCalendarForm() override;
    void ShowRows(const QString& page);
    void SortByColumn(int column);
    std::unique_ptr<Volga::TVolgaTable> Table;
    QTableView* Grid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Volga::TVolgaTableModel* FModel = nullptr;
    bool FFetched = false;
};

class TSearch425Form : public TDXInfoSearchForm {
    Q_OBJECT
public:
    explicit TSearch425Form(QWidget* parent = nullptr);
    void Search() override;
    void ShowResult(const QString& page, const QString& call);
    TWebView* HtmlView = nullptr;

protected:
    void StartSearchDownload() override;
};

class TDXSummitForm : public TDXInfoSearchForm {
    Q_OBJECT
public:
    explicit TDXSummitForm(QWidget* parent = nullptr);
    ~TDXSummitForm() override;
    void Search() override;
    void ShowSpots(const QByteArray& answer);
    QString RequestURL() const { return FRequestURL; }

    QListWidget* BandsList = nullptr;
    QListWidget* ModesList = nullptr;
    QComboBox* CountCombo = nullptr;
    QRadioButton* DXRadio = nullptr;
    QRadioButton* DERadio = nullptr;
    QDateEdit* FromDate = nullptr;
    QDateEdit* ToDate = nullptr;
    std::unique_ptr<Volga::TVolgaTable> Table;
    QTableView* Grid = nullptr;

protected:
    void StartSearchDownload() override;
    void showEvent(QShowEvent* event) override;

private:
    Volga::TVolgaTableModel* FModel = nullptr;
    QString FRequestURL;
};

class TVelmorForm : public TDXInfoSearchForm {
    Q_OBJECT
public:
    explicit TVelmorForm(QWidget* parent = nullptr);
    void Search() override;
    void ResetGrid();
    void ShowPage(const QString& page, const QString& call);
    // "Insert selected manager to log" and a double click.
    void InsertButtonClick();
    TStringGridZr* Grid = nullptr;
    QPushButton* InsertButton = nullptr;

protected:
    void StartSearchDownload() override;
    void showEvent(QShowEvent* event) override;
};

class TSolarIndexMapForm : public TDXInfoForm {
    Q_OBJECT
public:
    explicit TSolarIndexMapForm(QWidget* parent = nullptr);
    ~TSolarIndexMapForm() override;
    // The picture of an item (1 to 21); refused while one downloads.
    void ChoosePicture(QAction* item);
    void ShowPicture(const QByteArray& stream);
    static QStringList PicturePaths();

    QImage Picture;
    QLabel* PictureLabel = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* AutoSetWindowSizeMenu = nullptr;
    QList<QAction*> PictureItems;

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The class names Kavro3 registers, and their makers.
QStringList DXInfoFormClassNames();
QWidget* CreateDXInfoForm(const QString& className, QWidget* parent);
// The look-up timer's last step: the open 425, DX Summit and Velmor
// windows get the call and search.
void HandCallToDXInfoWindows(const QString& call);
// The Search button of an open window by name ("Search425", "DXSummit"; "QRZCOM" too).
void LookUpSearchInWindow(const QString& window);
