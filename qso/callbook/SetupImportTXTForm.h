#pragma once
// "Import from txt file": a mask of field names in angle brackets
// ("<DXCall>;<Manager>;") describes the lines of a text file. The mask is
// compiled into FormatTXT (each field "%s", every other character a literal
// the line must hold, escaped for the mask scanner) and matched with
// ScanStringZr; the dates are read with StrToDateByMask by their patterns.
// The mask and the two patterns are kept in the view file.
#include "Utils/core/Utils_DateTime.h"
#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

struct TTxtField {
    QString Value;
    QString FieldName;
};

// Pure: the mask compiled; `fields` gets one entry per field, in order.
QString CompileTxtMask(const QString& mask, std::vector<TTxtField>& fields);
// Pure: the line matched (a match may end before the line does); each
// field's Value is the text its "%s" took. False without a match (the
// values are then empty).
bool MatchTxtMask(const QString& line, const QString& formatTXT, std::vector<TTxtField>& fields);

class TSetupImportTXTForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupImportTXTForm(QWidget* parent = nullptr);
    ~TSetupImportTXTForm() override;

    QString FileName;
    QString FormatTXT;
    std::vector<TTxtField> TxtFields;
    // The Value of each TTxtField, in the same order, as the matcher's
    // capture targets.
    std::vector<QString*> ScanFields;

    // Reads the file's first line into the sample and previews it (the
    // show handler's work).
    void LoadSample();
    // Compiles the mask edit's text and previews the sample line; a sample
    // that does not match shows "Not valid mask: " + FormatTXT.
    void CompileAndPreview();
    // One line of the file: DX call, manager, info, from-day and to-day
    // (today for a missing date; a to-day before the from-day moves the
    // from-day to it). False when the line does not match or a date cannot
    // be read (the values then hold what could be taken).
    bool GetDataFromStr(const QString& line, QString& dxCall, QString& manager, QString& info, TDateTime& fromDay,
                        TDateTime& toDay);
    // The value of the first field of exactly that name; empty when none.
    QString GetValueFromFieldTxt(const QString& fieldName) const;

    QLineEdit *SampleEdit = nullptr, *FormatTXTFileEdit = nullptr, *FromDateFormatEdit = nullptr, *ToDateFormatEdit = nullptr;
    QLabel *DXCallValueLabel = nullptr, *ManagerValueLabel = nullptr, *FromDateValueLabel = nullptr, *ToDateValueLabel = nullptr,
           *InfoValueLabel = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A date field's value by its pattern: false for a value that is no
    // date; 0 for an empty one.
    bool ReadDate(const QString& fieldName, const QString& pattern, bool periodStart, TDateTime& day) const;
    bool Match(const QString& line);
    bool FShown = false;
};
