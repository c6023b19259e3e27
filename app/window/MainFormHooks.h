#pragma once
// The steps of the main window's start-up and shut-down whose owners are
// higher libraries or later work (spot server, CW server, radios, menus,
// statistics, uploads, ADIF, the zip backup...). The program fills them at
// start; every member may stay empty, and the comment says what empty
// means. Trace sees the name of every step as it runs (tests record the
// order with it).
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>

class TMainForm;

struct TMainFormHooks {
    // Every step's name, in the order the steps run. Empty: nothing.
    std::function<void(const QString& step)> Trace;

    // --- Start-up ---
    // The end of a fatal start. Empty: the application ends with 1 once its
    // event loop runs.
    std::function<void()> Terminate;
    // Starts Brantor, then Norwick, with their channels. Empty: not started.
    std::function<void()> LoadCWServer;
    std::function<void()> LoadSpotServer;
    // Downloads the user list of "LoTW", "eQSL" or "Hamlog". Empty: none.
    std::function<void(const QString& service)> LoadServiceUsers;
    // The country-file update run before the files load. Empty: none.
    std::function<void()> UpdateCountryFile;
    // The QSL-status display settings and the status alarm and colour
    // settings. Empty: their defaults stay.
    std::function<void()> ReadStatusSettings;
    // Makes the two transceivers. Empty: none.
    std::function<void()> CreateTransceivers;
    // Makes the spot server control window. Empty: none.
    std::function<void()> CreateNorwickForm;
    // The log chooser; mustChoose (the start-up call, a new database) hides
    // Cancel, Rename, Delete and the copy. Its OK makes the chosen log the
    // active one. Empty: the view is loaded without an active log.
    std::function<void(bool mustChoose)> NewLogMenuClick;
    // Log network, solar indices, new-version check. Empty: not started.
    std::function<void()> StartLogNetwork;
    std::function<void()> RequestSolarIndices;
    std::function<void()> StartNewVersionCheck;
    // The button panel shown or hidden. Empty: nothing.
    std::function<void()> ShowButtonPanel;
    // CD-ROM callbooks, the hot-key command table, the windows of both
    // radios. Empty: nothing.
    std::function<void()> LoadCDCallbooks;
    std::function<void()> FillHotKeyCommands;
    // Also at the end of every view load (the frequency format read again).
    std::function<void()> RefreshRadios;
    // The general setup dialog on the very first run. Empty: not opened.
    std::function<void()> SetupMenuClick;

    // Moves the active radio's transmit frequency (Alt tuning). Empty: nothing.
    std::function<void(int64_t deltaHz)> TuneActiveTx;

    // --- View ---
    // The view chooser "Select view template:" at start-up
    // (MainSetup/ViewSetupAtStartup); OK writes MainSetup/ViewSetupFile.
    // Empty: the stored view.
    std::function<void()> SelectViewTemplate;
    // Radio data and CAT link of a view (1 or 2). Empty: nothing.
    std::function<void(int radio)> RestoreRadio;
    // Saves the data of a radio (1 or 2) for a view save. Empty: nothing.
    std::function<void(int radio)> SaveTrxData;
    // The band-review windows write their view sections. Empty: nothing.
    std::function<void()> SaveBandReviewWindows;
    // A view loads: the band-review windows of its sections open. A view
    // closes: they write their sections and go. Empty: nothing.
    std::function<void()> RestoreBandReviewWindows;
    std::function<void()> CloseBandReviewWindows;
    // Opens the secret store of the data folder (the keyring, probed once)
    // and installs the protected values' coders. Empty: none (stored text).
    std::function<void(const QString& dataFolder)> OpenSecretStore;
    // The HamCAP link's window position; false while the link does not run.
    // Empty: not running.
    std::function<bool(QPoint& topLeft)> HamCAPWindowPos;
    // Saves the outside-program menu. Empty: nothing.
    std::function<void()> SaveExtProgMenu;
    // Restores it at a view load, before the programs' AutoStart. Empty: nothing.
    std::function<void()> RestoreExtProgMenu;
    // An outside-program link is in use (it starts its own program). Empty: none.
    std::function<bool()> ExtProgLinkInUse;
    // Ends the outside-program link in use (a view closes for another log
    // or profile). Empty: nothing.
    std::function<void()> StopExtProgLink;
    // Puts the spot server control window's English texts back and
    // translates it from the language file (empty: none). Empty: nothing.
    std::function<void(const QString& languageFile)> TranslateNorwickForm;
    // Connects the spot machinery for the view. Empty: nothing.
    std::function<void()> ConnectSpots;
    // The view closes: the spot machinery lets go of it. Empty: nothing.
    std::function<void()> CloseViewSpots;
    // Loads the rotors of the view's Rotors.ini anew; false when they could
    // not be loaded. Empty: nothing is loaded.
    std::function<bool()> LoadRotors;

    // --- Shut-down ---
    // The uploads asked for before closing ("LoTW", "eQSL", "Clublog").
    // Empty: none is run.
    std::function<void(const QString& service)> UploadBeforeClose;
    // Spot connection, stopped threads, log network, rotors. Empty: nothing.
    std::function<void()> CloseSpotConnection;
    std::function<void()> StopThreads;
    std::function<void()> CloseLogNetwork;
    std::function<void()> FreeRotors;
    // Stops the radios of the view and saves their data. Empty: nothing.
    std::function<void()> StopTrx;
    // Norwick's link, the transceivers, the spot server control window,
    // Brantor's link. Empty: nothing.
    std::function<void()> DeinitSpotServer;
    std::function<void()> FreeTransceivers;
    std::function<void()> FreeNorwickForm;
    std::function<void()> DeinitCwServer;
    // Writes every QSO of the active log to an ADIF file; false when it
    // could not. Empty: false (reported as a failed ADIF backup).
    std::function<bool(const QString& fileName)> WriteADIFBackup;
    // The zip backup of the data folder (workFolder) with the log database
    // file; failures are reported by it. Empty: no zip is written.
    std::function<void(const QString& archiveFile, const QString& workFolder, const QString& databaseFile)>
        CreateZipBackup;
};

TMainFormHooks& MainFormHooks();
