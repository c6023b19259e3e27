#pragma once
// Topics: the locators base (table Locators: Call, Locator) of the
//         reference database: the published list file, its load, and the
//         window "Locators base".
#include "qso/callbook/ReferenceTableForm.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QStatusBar;
class TZrConnection;

struct TLocatorLine {
    QString Call, Locator;
};
// Pure: the records of a list file's bytes (a byte-order mark selects UTF-8
// or UTF-16, else ANSI): the call in characters 1-6 and the locator in 8-13,
// both trimmed. Lines beginning with "//" are comments; the first line that
// holds "ZZZZZZ" ends the data; a line without a call is skipped.
std::vector<TLocatorLine> ParseLocatorsList(const QByteArray& bytes);

// Each record: the call's row takes the locator, else a row is added; one
// transaction, committed also when `step`(done, total) gives false or a
// database error ends it (rethrown). The records written.
int LoadLocators(TZrConnection& dataBase, const std::vector<TLocatorLine>& lines,
                 const std::function<bool(int done, int total)>& step = {});

class TLocatorsBaseForm : public TReferenceTableForm {
    Q_OBJECT
public:
    explicit TLocatorsBaseForm(QWidget* parent = nullptr);
    ~TLocatorsBaseForm() override;
    void ShowLocTable();
    // "Load from file": the open dialog, then LoadFromFile.
    void LoadMenuClick();
    void LoadFromFile(const QString& fileName);

    QStatusBar* StatusBar = nullptr;

protected:
    void OpenTable() override { ShowLocTable(); }
};

TLocatorsBaseForm* LocatorsBaseForm();
