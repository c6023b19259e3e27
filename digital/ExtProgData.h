#pragma once
// Topics: the base of every link to an outside program (TExtProgData), the
//         one active link, the hand-over of QSO fields both ways, the
//         link's settings section and the seams to the main window.
#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;
class TZrIniFile;
class TZrMessageWindow;
class QWidget;
class QPoint;

// Program kinds; the kind indexes the settings sections.
enum TExtProgKind : uint8_t {
    epWSJT = 0, epJTDX = 1, epMSHV = 2, epTrueTTY = 3, epCWType = 4, epCWGet = 5, epFldigi = 6, epDM780 = 7, epMixW = 8
};
QString ExtProgSectionName(uint8_t kind);  // "WSJT" ... "MixW"; empty for an unknown kind
bool IsWSJTFamily(uint8_t kind);

// The stop message a link posts to its own hidden window.
constexpr uint32_t WM_EXTPROG_STOP = 0x0400 + 301;
// "Not known" for the edit-box handles of another program's windows.
constexpr uint64_t ExtProgHandleUnknown = ~uint64_t(0);

// Radio-mode codes of the setting RadioMode (1 for any other text).
uint32_t ExtProgRadioModeCode(const QString& name);

// What the links need of the main window and of windows above digital/.
// Filled by Kavro3 at start-up; every member may stay empty (nothing is
// shown or switched, no spots are paused). The log is LogModule().
struct TExtProgHooks {
    // "Starting external program " and "Run <path>" in the start-up or wait window.
    std::function<void(const QString& text)> ShowProgress;
    // A view of that name exists under INI/Views/GeneralViews.
    std::function<bool(const QString& viewName)> ViewExists;
    // The main window's ChangeView for a starting (linkStopped false) or a
    // stopped link.
    std::function<void(bool linkStopped)> ChangeView;
    // The menus and the tool button: a link of `section` has started (the
    // program items unchecked, ExtProgSetButtonAndMenu(section),
    // StartStopUseExtProgMenu checked); the in-use marks again (every
    // watch tick); the link has ended.
    std::function<void(const QString& section)> LinkStarted;
    std::function<void()> SetMainFormData;
    std::function<void()> LinkEnded;
    // The decodes window: a call put into QSO entry as a spot at the active
    // radio's receive frequency; the worked/confirmed hint of a call beside
    // a cell (its rectangle in screen coordinates) and its closing.
    std::function<void(const QString& call)> InsertSpotAtRxFreq;
    std::function<void(QWidget* owner, const QRect& screenCellRect, const QString& call)> ShowWkdCfmHint;
    std::function<void()> CloseWkdCfmHint;
};
TExtProgHooks& ExtProgHooks();

// The keys of a link's section, read with their defaults.
struct TExtProgSettings {
    QString ExePath, ExeParam;
    bool CheckAlreadyRun = true, StayOnTop = false, AutoClose = false, UseMode = true, UseFreq = false;
    QString RadioMode = QStringLiteral("Not change");
    QString CustomCATCommand, BeforeOpenCATCommand, AfterCloseCATCommand, ViewName;
    // WSJT-X family: UDP.
    int Port = 2237;
    int Interface = 1;  // loopback unless the operator chooses otherwise
    bool MulticastUDP = false;
    QString MulticastUDPIP = QStringLiteral("224.0.0.1");
    bool RebroadcastUDP = false;
    QString RebroadcastUDPIP = QStringLiteral("127.0.0.1");
    int RebroadcastUDPPort = 2238;
};
// From `ini` (null: the defaults).
TExtProgSettings ReadExtProgSettings(const TZrIniFile* ini, const QString& section);
// The main settings file of the moment (StationHooks().MainIni); null: none.
const TZrIniFile* ExtProgMainIni();

// The program's command line: ExeParam split like a command line first,
// then "[MYCALL]", "[MYQTH]", "[MYLOC]" and "[LOGNAME]" replaced inside
// each argument, so a value with blanks or quotes stays one argument.
QStringList ExtProgArguments(const QString& exeParam, const QString& myCall, const QString& myQTH,
                             const QString& myLocator, const QString& logName);
// True while the process runs (and is no zombie).
bool ProcessAlive(int64_t pid);

class TExtProgData {
public:
    explicit TExtProgData(uint8_t kind);
    virtual ~TExtProgData();
    TExtProgData(const TExtProgData&) = delete;
    TExtProgData& operator=(const TExtProgData&) = delete;

    virtual void BeforeRunExtProg() {}
    // A QSO entry field is about to be written into the link: a link whose
    // program reads the whole QSO entry data from a file rewrites it here.
    virtual void QSOEntryFieldChanging() {}
    // Starts or adopts the program of the kind; false when it did not start.
    bool RunExtProg();
    void Start(bool useModeFromExtProg, const QString& radioModeForExtProg, const QString& modeCustomCommand,
               const QString& beforeOpenCommand, const QString& afterCloseCommand, bool useFreqFromExtProg,
               const QString& openViewName);
    // True while the program may go on; when it has gone, posts the stop message.
    bool CheckPID();
    void ClearHandle();
    void SetMainFormData();
    // Posts the stop message: the link is freed after the current handler returns.
    void PostStop();
    // Runs WorkTimer every `intervalMs`: off while `tick` runs, on again
    // when it returns true (false: the link is ending).
    void RunWorkTimer(int intervalMs, std::function<bool()> tick);

    // Program to QSO entry.
    void SetCall_QSOEntry(const QString& value, bool setAnyway);
    void SetName_QSOEntry(const QString& value);
    void SetQTH_QSOEntry(const QString& value);
    void SetLocator_QSOEntry(const QString& value);
    void SetRSTS_QSOEntry(const QString& value);
    void SetRSTR_QSOEntry(const QString& value);
    void SetInfo_QSOEntry(const QString& value);
    void SetState_QSOEntry(const QString& value);
    void SetCounty_QSOEntry(const QString& value);
    void SetIOTA_QSOEntry(const QString& value);
    void SetVia_QSOEntry(const QString& value);

    // QSO entry to program (the property writers).
    void SetCall(const QString& value);
    void SetName(const QString& value);
    void SetQTH(const QString& value);
    void SetLocator(const QString& value);
    void SetRSTS(const QString& value);
    void SetRSTR(const QString& value);
    void SetInfo(const QString& value);
    void SetState(const QString& value);
    void SetCounty(const QString& value);
    void SetIOTA(const QString& value);
    void SetVia(const QString& value);
    // Program to radio and log.
    void SetMode(const QString& value);
    void SetFreq(uint64_t value);
    void SetCarrierFreq(uint32_t value);

    uint8_t ExtProgram() const { return FExtProgram; }
    QString Section() const { return ExtProgSectionName(FExtProgram); }
    int64_t PID() const { return FPID; }
    bool CheckExtProgram() const { return FCheckExtProgram; }
    QString Call() const { return FCall; }
    QString Name() const { return FName; }
    QString QTH() const { return FQTH; }
    QString Locator() const { return FLocator; }
    QString RSTS() const { return FRSTS; }
    QString RSTR() const { return FRSTR; }
    QString Info() const { return FInfo; }
    QString Mode() const { return FMode; }
    QString SubMode() const { return FSubMode; }
    QString LastMode() const { return FLastMode; }
    uint32_t ModeTrx() const { return FModeTrx; }
    uint64_t Freq() const { return FFreq; }
    uint32_t CarrierFreq() const { return FCarrierFreq; }
    bool UseModeFromExtProg() const { return FUseModeFromExtProg; }
    bool UseFreqFromExtProg() const { return FUseFreqFromExtProg; }
    bool IsCallSet = false;
    QString ViewName;
    QTimer* WorkTimer = nullptr;
    // The window-based hand-over's handles; never known here (another
    // program's windows are out of reach).
    uint64_t CallWinHandle = ExtProgHandleUnknown;

    // How a field is read from and written into the program itself (the
    // fldigi link's logging fields); empty: no such field (the window
    // hand-over applies, which does nothing here).
    std::function<QString(const QString& field)> ReadProgramField;
    std::function<void(const QString& field, const QString& value)> WriteProgramField;
    // The process watch; default ProcessAlive(FPID). Tests replace it.
    std::function<bool()> ProgramRunning;

protected:
    // The hand-over of one field into the QSO entry window.
    void SetField_QSOEntry(const QString& value, QString& field, QString& last, int logField);
    // The program's call as it may be taken (ReceivedCallFault); a refused
    // one gives an empty call and, once for each refused call, a messages
    // window line.
    QString TakenCall(const QString& call);
    void WriteField(const QString& fieldName, QString& field, const QString& value);
    bool RunProgramFile(const QString& exePath, const QString& exeParam, bool checkAlreadyRun, bool stayOnTop);

    uint8_t FExtProgram;
    int64_t FPID = 0;
    bool FCheckExtProgram = false;
    QString FCall, FName, FQTH, FLocator, FRSTS, FRSTR, FInfo, FState, FCounty, FIOTA, FVia;
    QString FMode, FSubMode, FModeCustomCommand;
    uint32_t FModeTrx = 1;
    QString FLastCall, FLastName, FLastQTH, FLastLocator, FLastRSTS, FLastRSTR, FLastInfo, FLastState, FLastCounty,
        FLastIOTA, FLastVia, FLastMode;
    QString FLastRefusedCall;
    bool FKeepProgramFields = false;  // while a refused call is handed over as none
    uint64_t FFreq = 0;
    uint32_t FCarrierFreq = 0;
    bool FUseModeFromExtProg = false, FUseFreqFromExtProg = false;
    QString FBeforeOpenCommand, FAfterCloseCommand;
    bool FStarted = false;

private:
    std::unique_ptr<TZrMessageWindow> FHandle;
};

// The active link; null when none is in use.
TExtProgData* ActiveExtProg();
// Stores the link made by the main window (the previous one, if any, is freed).
// Seam. Empty: no link.
void SetActiveExtProg(std::unique_ptr<TExtProgData> link);
// Frees the active link (ActiveExtProg() is null from the start of its end).
void FreeActiveExtProg();

// Called on the QSO entry window's field changes and the current call's
// writes: writes the named property of the active link ("Call", "Name",
// "QTH", "Locator", "RSTS", "RSTR", "Info", "State", "County", "IOTA",
// "Via", "Mode"; any other name is ignored). Nothing without a link.
void SetExtProgQSOField(const QString& fieldName, const QString& value);
// Fills the radio layer's GetExtProgMode-independent hook (the link's mode
// and radio mode) and the QSO entry and current-call hand-over.
void InstallExtProgRadioAndEntryHooks();
