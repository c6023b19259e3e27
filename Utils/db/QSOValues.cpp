/*
 * Sets a QSO's Mode and SubMode from a program's mode name; an unrecognised name leaves any
 * SubMode as it was.
 */
#include "QSOValues.h"
#include "BandModeFunction.h"

void SetQSOModeOfProgram(TQSOValues& values, const QString& programMode)
{
    if (programMode.isEmpty())
        return;
    QString mode, subMode;
    if (ProgramModeToLogMode(programMode, mode, subMode)) {
        values.Set(lfMode, mode);
        values.Set(lfSubMode, subMode);
    } else {
        values.Set(lfMode, programMode);
    }
}
