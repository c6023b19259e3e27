#include "BackEnd.h"
void Open()
{
    // MSG("a comment") is no box
    ReportBackEndFailure(QStringLiteral("MSG(\"in a text\") is none either"));
    MSG(QStringLiteral("Can not open"));
}
