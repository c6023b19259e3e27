#pragma once
// What the sender asks of the CW window: no widget.
class TSenderWindow {
public:
    virtual ~TSenderWindow() = default;
};
