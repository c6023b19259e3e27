#pragma once
// Topics: the dialogs the log exports show before they write: the Cabrillo
// header (TExportCabrilloSetupForm), the EDI header kept in INI/EDI.ini
// (TExportEDISetupForm), and the column layouts of the Excel and text
// exports (Forms/ConvertToExcel.frm, Forms/ConvertToText.frm).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class QLineEdit;
class QPlainTextEdit;
class TZrIniFile;

// DATA/ContestCabrillo.dat's names: every line trimmed, the first dropped.
QStringList ReadCabrilloContestNames(const QByteArray& bytes);
// The fixed category lists of the dialog's combo boxes, by control name.
QStringList CabrilloCategoryItems(const QString& comboName);

class TExportCabrilloSetupForm : public QDialog {
    Q_OBJECT
public:
    // Null when the program folder's DATA/ContestCabrillo.dat cannot be
    // read: the error is shown and the export does not start.
    static std::unique_ptr<TExportCabrilloSetupForm> Create(const QString& programFolder, QWidget* parent = nullptr);

    QComboBox* ContestEdit = nullptr;
    QLineEdit* CallEdit = nullptr;
    QLineEdit* NameEdit = nullptr;
    QComboBox* LocationComboBox = nullptr;
    QComboBox* OperatorsComboBox = nullptr;
    QComboBox* BandComboBox = nullptr;
    QComboBox* PowerComboBox = nullptr;
    QComboBox* ModeComboBox = nullptr;
    QComboBox* StationComboBox = nullptr;
    QComboBox* TimeComboBox = nullptr;
    QComboBox* TransmitterComboBox = nullptr;
    QComboBox* OverlayComboBox = nullptr;
    QComboBox* AssistedComboBox = nullptr;
    QLineEdit* ClubEdit = nullptr;
    QLineEdit* OpEdit = nullptr;
    QPlainTextEdit* AddressMemo = nullptr;
    QPlainTextEdit* SoapboxMemo = nullptr;

    void CreateButtonClick() { done(1); }
    void CancelButtonClick() { done(2); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TExportCabrilloSetupForm(const QStringList& contests, QWidget* parent);
};

// The 36 EDI header keys, the captions of Label1..Label36.
const QStringList& EDIHeaderKeys();

class TExportEDISetupForm : public QDialog {
    Q_OBJECT
public:
    // INI/EDI.ini under `dataFolder` (ends in "/"), section Header.
    explicit TExportEDISetupForm(const QString& dataFolder, QWidget* parent = nullptr);
    ~TExportEDISetupForm() override;

    QLineEdit* Edit(int i) const { return FEdits.at(size_t(i - 1)); }  // 1..36
    // The [Remarks] lines, kept in section "Remarks" as Line1, Line2, ...
    QPlainTextEdit* RemarksMemo = nullptr;
    // The settings object the EDI writer reads while the dialog exists.
    TZrIniFile& EDIIni() { return *FIni; }

    void OKButtonClick() { done(1); }
    void CancelButtonClick() { done(2); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    std::unique_ptr<TZrIniFile> FIni;
    std::vector<QLineEdit*> FEdits;
};

// One output column of the Excel or text export.
struct TExportLayoutRow {
    QString FieldName;
    QString Header;
    int FieldPosition = 0;
};

// A layout value the .frm file can hold: it has no quoting and its reader
// splits at ";", so ";" and line breaks are refused.
bool IsValidLayoutValue(const QString& value);
// The .frm text: "FieldName;Header;FieldPosition", then one line a row, CR LF.
QByteArray WriteExportLayout(const std::vector<TExportLayoutRow>& rows);
// Back from a .frm text: the first line dropped, each further line split at
// ";" into exactly three values (other lines skipped).
std::vector<TExportLayoutRow> ReadExportLayout(const QByteArray& bytes);

// The column layout editor of the Excel and text exports.
class TExportFormatSetupForm : public QDialog {
    Q_OBJECT
public:
    // `dataFolder` ends in "/"; `mainIni` holds the text export's DateFormat.
    TExportFormatSetupForm(const QString& dataFolder, TZrIniFile* mainIni, QWidget* parent = nullptr);

    // "ConvertToExcel": the Excel layout; else the text layout and the
    // kavro.ini section of its date format. Set before showing.
    QString ExportSection;

    bool IsExcel() const { return ExportSection == QLatin1String("ConvertToExcel"); }
    QString LayoutFileName() const;
    std::vector<TExportLayoutRow> Rows() const;
    void SetRows(const std::vector<TExportLayoutRow>& rows);

    QComboBox* FieldComboBox = nullptr;
    QTableWidget* FieldsGrid = nullptr;
    QLabel* BeginPosLabel = nullptr;
    QSpinBox* BeginPosEdit = nullptr;
    QWidget* DateFormatPanel = nullptr;
    QLineEdit* DateFormatEdit = nullptr;

    void FormShow();
    void OKButtonClick();
    void CancelButtonClick() { done(2); }
    void AddButtonClick();
    void DeleteButtonClick();
    // A log field chosen for the current row: its name, and the header.
    void ExportSetupTableFieldNameChange(const QString& fieldName);
    // The layout file chosen in a file dialog (empty: none).
    void LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first value the file cannot hold, reported; true when none.
    bool CheckValues();
    QString FDataFolder;
    TZrIniFile* FMainIni;
};
