#pragma once
// Where a back end's failure becomes a box: the radio facade's one MSG for
// every back end's report (radio/drivers/BackEnd.h).
struct TBackEndFailure;

// Shows the report once, through MSG, on the main thread: at once when
// called there; from a worker thread MSG hands it to the main thread (with
// Wait the worker waits for the box, as MSG's rule).
void ShowBackEndFailure(const TBackEndFailure& failure);
