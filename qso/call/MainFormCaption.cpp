#include "MainFormCaption.h"

QString MainFormCaptionText(int, const QString&, const QString&, const QString&, const QString&) { return {}; }
int CaptionBuildNumber() { return 0; }
QString CaptionBuildDate() { return {}; }
void TMainFormCaption::SetProfile(const QString& name) { FProfile = name; }
void TMainFormCaption::SetCaption() {}
QString TMainFormCaption::CaptionText() const { return {}; }
QString TMainFormCaption::GetViewFile() { return {}; }
