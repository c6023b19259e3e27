/*
 * Keeps a temporary log of CAT pieces while a test window is open, and shows the latest values of
 * two radios in that window. The window's constructor makes the log and publishes it in a global
 * shared pointer; a writer on any thread copies that pointer under a lock, then appends under the
 * log's own named mutex. Closing the window offers to save a copy, and the delayed delete then
 * withdraws the log, whose file is removed when its last holder lets go.
 */
#include "CATTestWindow.h"
#include "radio/drivers/CatEngine.h"
#include "radio/RadioHooks.h"
#include "radio/drivers/RigDescription.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/station/MyData.h"
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <mutex>

namespace {

constexpr uint32_t CATTestLogWait = 1000;  // ms

// Guards only the pointer gCATTestLog, not the file: the file has its own named mutex inside
// TCATTestLog.
std::mutex gCATTestLogLock;
std::shared_ptr<TCATTestLog> gCATTestLog;
TTestCATForm* gTestCATForm = nullptr;

// Returns a copy, so the caller's share keeps the log and its file alive through a whole write
// even if the window closes meanwhile.
std::shared_ptr<TCATTestLog> CurrentCATTestLog()
{
    std::lock_guard<std::mutex> lock(gCATTestLogLock);
    return gCATTestLog;
}

void SetCurrentCATTestLog(std::shared_ptr<TCATTestLog> log)
{
    std::lock_guard<std::mutex> lock(gCATTestLogLock);
    gCATTestLog = std::move(log);
}

// The folder hook wins over GetDataFolderPath() when it is set. The slash is added only when
// missing, so "D:/Log" and "D:/Log/" both give "D:/Log/Debug/TotalTestCATFile.dat".
QString CATTestLogFileName()
{
    const auto& folderHook = StationHooks().DataFolder;
    QString folder = folderHook ? folderHook() : GetDataFolderPath();
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + QStringLiteral("Debug/TotalTestCATFile.dat");
}

// The radio number is appended to each name, as in "FreqLabel_1". GlobalCATProc() repeats these
// strings, so a name changed only here would leave its label empty without any error.
const char* const CATTestLabelNames[] = {"FreqLabel_", "FreqALabel_", "FreqBLabel_", "ModeLabel_", "VFOLabel_",
                                         "SplitLabel_", "RitLabel_", "RitOffsetLabel_", "XitLabel_",
                                         "XitOffsetLabel_"};

// Drops the first two characters of the parameter name, so a name "pmVfoA" would show as "VfoA".
QString ParamNameAfterPm(uint32_t bit)
{
    return RigFileParamName(bit).mid(2);
}

// The rig model of the active radio's own CAT engine; "None" without one.
QString ActiveRigModel()
{
    if (Trx())
        if (auto* rig = dynamic_cast<TRig*>(Trx()->Active().Driver()))
            return rig->TranceiverName();
    return QStringLiteral("None");
}

}  // namespace

// --- The log --------------------------------------------------------------------

TCATTestLog::TCATTestLog(const QString& fileName) : FFileName(fileName)
{
    // An old log must go first because Write() only appends. The folder is made here since QFile
    // does not create missing folders.
    QFile::remove(FFileName);
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    FMutex = CreateGlobalMutex(QStringLiteral("WriteToTestCATFile.Mutex"), false);
}

TCATTestLog::~TCATTestLog()
{
    FMutex.reset();
    QFile::remove(FFileName);
}

bool TCATTestLog::Write(const QByteArray& piece)
{
    if (!FMutex->Acquire(CATTestLogWait))
        return false;
    QFile file(FFileName);
    // A short write counts as a failure. A failed open falls through to Release() as well, so the
    // mutex is not left held.
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(piece) == piece.size();
    file.close();
    FMutex->Release();
    return ok;
}

bool TCATTestLog::CopyTo(const QString& target)
{
    if (!FMutex->Acquire(CATTestLogWait))
        return false;
    // QFile::copy refuses to overwrite, so an existing target is removed first.
    QFile::remove(target);
    const bool ok = QFile::copy(FFileName, target);
    FMutex->Release();
    return ok;
}

bool CATTestLogOpen()
{
    return CurrentCATTestLog() != nullptr;
}

void WritetoTestTile(const QByteArray& s)
{
    if (const std::shared_ptr<TCATTestLog> log = CurrentCATTestLog())
        log->Write(s);
}

// --- The window -----------------------------------------------------------------

TTestCATForm::TTestCATForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TestCATForm"));
    setWindowTitle(QStringLiteral("Test CAT window"));
    resize(463, 245);
    auto* panels = new QHBoxLayout(this);
    for (int radio = 1; radio <= 2; ++radio) {
        auto* panel = new QGroupBox(QStringLiteral("Rig%1:").arg(radio), this);
        panel->setObjectName(QStringLiteral("Rig%1Panel").arg(radio));
        auto* column = new QVBoxLayout(panel);
        for (const char* name : CATTestLabelNames) {
            auto* label = new QLabel(panel);
            label->setObjectName(QLatin1String(name) + QString::number(radio));
            column->addWidget(label);
        }
        column->addStretch();
        panels->addWidget(panel);
    }
    AskSaveFileName = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QString(), suggested);
    };
    FLog = std::make_shared<TCATTestLog>(CATTestLogFileName());
    SetCurrentCATTestLog(FLog);
    gTestCATForm = this;
}

TTestCATForm::~TTestCATForm()
{
    if (gTestCATForm == this)
        gTestCATForm = nullptr;
    SetCurrentCATTestLog(nullptr);  // logging stops; the file goes with its last writer
    // The global share is already gone, so the log's destructor and its file work run outside
    // gCATTestLogLock.
    FLog.reset();
}

QString TTestCATForm::LogFileName() const
{
    return FLog ? FLog->FileName() : QString();
}

QLabel* TTestCATForm::Label(const QString& name, int numberRadio) const
{
    return findChild<QLabel*>(name + QString::number(numberRadio));
}

void TTestCATForm::GlobalCATProc(int numberRadio, uint64_t inFreq, uint64_t inFreqA, uint64_t inFreqB,
                                 uint32_t inModeTrx, uint32_t /*inTxOn: not shown*/, uint32_t inRitOn,
                                 uint32_t inXitOn, uint32_t inSplitOn, uint32_t inVfo, int32_t inRitOffset,
                                 int32_t inXitOffset)
{
    // A radio number other than 1 or 2 finds no label, and the value is then skipped.
    auto set = [&](const char* name, const QString& text) {
        if (QLabel* label = Label(QLatin1String(name), numberRadio))
            label->setText(text);
    };
    auto boolText = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    set("FreqLabel_", "Freq = " + QString::number(inFreq));
    set("FreqALabel_", "FreqA = " + QString::number(inFreqA));
    set("FreqBLabel_", "FreqB = " + QString::number(inFreqB));
    set("ModeLabel_", "Mode = " + QStringLiteral(" / ") + ParamNameAfterPm(inModeTrx));
    set("VFOLabel_", "VFO = " + ParamNameAfterPm(inVfo));
    set("SplitLabel_", "Split = " + boolText(inSplitOn == pmSplitOn));
    set("RitLabel_", "Rit = " + boolText(inRitOn == pmRitOn));
    set("RitOffsetLabel_", "RitOffset = " + QString::number(inRitOffset));
    set("XitLabel_", "Xit = " + boolText(inXitOn == pmXitOn));
    set("XitOffsetLabel_", "XitOffset = " + QString::number(inXitOffset));
}

void TTestCATForm::closeEvent(QCloseEvent* event)
{
    if (FLog && QFileInfo::exists(FLog->FileName()) && AskSaveFileName) {
        // A cancelled dialog gives an empty name: nothing is copied, and the window closes all the
        // same.
        const QString target = AskSaveFileName(ActiveRigModel() + ".dat");
        if (!target.isEmpty())
            FLog->CopyTo(target);
    }
    event->accept();
    // Deletion waits for the event loop because Qt is still inside this widget's close event.
    deleteLater();
}

TTestCATForm* TestCATForm()
{
    return gTestCATForm;
}

TTestCATForm* ShowTestCATForm()
{
    // The constructor stores the new window in gTestCATForm, so the result of new is not kept
    // here.
    if (!gTestCATForm)
        new TTestCATForm;
    gTestCATForm->show();
    gTestCATForm->raise();
    return gTestCATForm;
}

void FreeTestCATForm()
{
    // Deleting null does nothing, and the destructor clears the pointer, so a second call is
    // harmless.
    delete gTestCATForm;
}
