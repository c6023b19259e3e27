#include "RadioFailure.h"
#include "radio/drivers/BackEnd.h"

void ShowBackEndFailure(const TBackEndFailure& failure)
{
    MSG(failure.Text, failure.Caption, failure.Flags, failure.Wait);
}
