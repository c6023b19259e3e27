#include "CallSignKey.h"
#include <QWidget>

TCallSignKeyState& CallSignKeyState(const QString&)
{
    static TCallSignKeyState state;
    return state;
}
void TranslateCallSignKey(TCallSignKeyState&, QChar&) {}
uint16_t ScanCodeToVirtualKey(uint32_t) { return 0; }
uint16_t CallSignKeyOf(const QKeyEvent&) { return 0; }
TCallSignKeyFilter::TCallSignKeyFilter(QWidget* edit, TCallSignKeyState& state, uint8_t mode)
    : QObject(edit), FState(state), FMode(mode)
{
}
bool TCallSignKeyFilter::eventFilter(QObject*, QEvent*) { return false; }
TCallSignKeyFilter* InstallCallSignKeyFilter(QWidget* edit, const QString& windowClass, uint8_t mode)
{
    auto* f = new TCallSignKeyFilter(edit, CallSignKeyState(windowClass), mode);
    edit->installEventFilter(f);
    return f;
}
