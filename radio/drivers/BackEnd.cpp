#include "BackEnd.h"
#include "radio/RadioFailure.h"

void TBackEnd::ReportFailure(const QString& text, const QString& caption, uint32_t flags, bool wait) const
{
    const TBackEndFailure failure{text, caption, flags, wait};
    if (OnFailure)
        OnFailure(failure);
    else
        ShowBackEndFailure(failure);
}

void ReportBackEndFailure(const QString& text, const QString& caption, uint32_t flags, bool wait)
{
    ShowBackEndFailure(TBackEndFailure{text, caption, flags, wait});
}
