#pragma once
// The answer pages of the QSL-service uploads in TWebForm (modal), put into
// exchange's QSLServiceHooks().ShowAnswerPage. app/ calls it at start-up.
void InstallQSLAnswerPage();
