#pragma once
// Topics: the CAT test log (Debug/TotalTestCATFile.dat under the mutex
// "WriteToTestCATFile.Mutex") and the "Test CAT window" that owns it.
#include "radio/drivers/RigParam.h"
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class TZrNamedMutex;

// The log file of the test window. Made when the window is made (an old
// file is deleted, the mutex created); gone with its last user (the mutex
// closed, the file deleted), so a piece written while the window closes
// never outlives it.
class TCATTestLog {
public:
    explicit TCATTestLog(const QString& fileName);
    ~TCATTestLog();
    TCATTestLog(const TCATTestLog&) = delete;
    TCATTestLog& operator=(const TCATTestLog&) = delete;
    // Appends the piece when the mutex is taken within 1000 ms; else the
    // piece is lost (false).
    bool Write(const QByteArray& piece);
    // Copies the log (overwriting) under the mutex; false when it could not.
    bool CopyTo(const QString& target);
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
    std::unique_ptr<TZrNamedMutex> FMutex;
};

// True while the test window exists: the engine then logs (its CAT test
// pieces reach here through the radio's subscription, radio/RadioBackEnds.h).
bool CATTestLogOpen();
// Appends `s` to the log of the open window; nothing without one. Any thread.
void WritetoTestTile(const QByteArray& s);

// The "Test CAT window": the values of both radios, and the log saved on
// close. At most one exists (TestCATForm()).
class TTestCATForm : public QWidget {
public:
    explicit TTestCATForm(QWidget* parent = nullptr);
    ~TTestCATForm() override;
    // Sets the labels of radio `numberRadio`'s panel.
    void GlobalCATProc(int numberRadio, uint64_t inFreq, uint64_t inFreqA, uint64_t inFreqB, uint32_t inModeTrx,
                       uint32_t inTxOn, uint32_t inRitOn, uint32_t inXitOn, uint32_t inSplitOn, uint32_t inVfo,
                       int32_t inRitOffset, int32_t inXitOffset);
    QString LogFileName() const;
    // The save dialog: the chosen file, empty when cancelled. Tests replace it.
    std::function<QString(const QString& suggestedName)> AskSaveFileName;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* Label(const QString& name, int numberRadio) const;
    std::shared_ptr<TCATTestLog> FLog;
};

// The window, null when none is open.
TTestCATForm* TestCATForm();
// The menu item "Test CAT window": makes the window (or raises it) and shows it.
TTestCATForm* ShowTestCATForm();
// Frees the window (a radio that closes calls it).
void FreeTestCATForm();
