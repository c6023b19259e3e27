#pragma once
// The RIC callbook: the table RIC of the reference database, filled from
// RIC callbook DBF files (the fourteen fields CALL_ ... RDA_, ten of them
// Cyrillic text in the DOS code page, IBM 866), and its window "RIC
// callbook" with the grid, "Load RIC callbook" and "Clear RIC table".
#include "ReferenceTableForm.h"
#include <QString>
#include <cstdint>
#include <functional>

class TZrConnection;

// IBM 866 bytes as text; empty stays empty.
QString OemTextToUnicode(const QByteArray& bytes);

struct TRICImportResult {
    bool Opened = false;     // the DBF opened and has the fourteen fields
    bool Completed = false;  // every record was stored (no Break)
    int64_t Records = 0;     // records stored
};
// One record after another, deleted ones included: UPDATE by call, INSERT
// when that changed no row; both prepared once, committed in batches. The
// DBF is opened read-only and left as it was. `step`(records stored so far)
// gives false to stop. A missing field or an unreadable file is reported
// (nothing stored); a database error throws EZrException, the rows stored
// before it kept.
TRICImportResult ImportRICCallbook(TZrConnection& connection, const QString& dbfFile, const std::function<bool(int64_t done)>& step);

class TRICTableForm : public TReferenceTableForm {
    Q_OBJECT
public:
    explicit TRICTableForm(QWidget* parent = nullptr);
    ~TRICTableForm() override;

    void OpenRICTable();
    // "Load RIC callbook": the open dialog, then the import with the wait
    // window (Break stops).
    void LoadRICcallbookMenuClick();
    void LoadRICcallbook(const QString& fileName);
    // "Clear RIC table": asks first.
    void ClearRICTableMenuClick();

protected:
    void OpenTable() override { OpenRICTable(); }
};

TRICTableForm* RICTableForm();
