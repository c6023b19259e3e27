#pragma once
// Signing an ADIF file for LoTW with TrustedQSL's tqsl, run as a process
// with an argument list (never a shell) while the window keeps working.
// The passphrase is never passed on the command line (every local user can
// read a process's arguments): tqsl asks for it in its own dialog, and a
// certificate without one needs none. LoTW/TQSLPassword is not used.
#include <QString>
#include <QStringList>

// The program: main settings file, QSLService/TrustedQSLPath (default "tqsl",
// looked up on PATH). Empty when it cannot be found or run.
QString TrustedQSLProgram();

// -d -l <location> <file> -t <trace> -q
QStringList TrustedQSLArguments(const QString& location, const QString& fileName, const QString& traceFile);

// The signed file tqsl writes beside the input: the input's name with the
// extension ".tq8".
QString SignedFileName(const QString& fileName);

struct TTrustedQSLResult {
    bool Signed = false;   // exit 0 and the .tq8 is there
    int ExitCode = -1;     // -1: not started or crashed
    QString FinalStatus;   // tqsl's "Final Status: ..." line, when it gave one
    QString Error;         // the message to show when not signed
};

// Deletes a stale .tq8 and the trace file, runs the program and waits for it
// with the event loop running. Errors: "TrustedQSL is not installed!",
// "LoTW location not selected!!", the Final Status of a non-zero exit,
// "Tq8-file not found!".
TTrustedQSLResult SignWithTrustedQSL(const QString& program, const QString& location, const QString& fileName,
                                     const QString& traceFile);
