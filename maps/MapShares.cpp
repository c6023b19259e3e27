/*
 * Splits one job over short-lived threads, made afresh for each call and waited for before it
 * returns.
 */
#include "MapShares.h"
#include "Utils/core/Utils_Thread.h"
#include <memory>
#include <vector>

namespace {
// One share of a map's work on a worker thread.
class TMapShareThread : public TZrThread {
public:
    explicit TMapShareThread(std::function<void()> body) : FBody(std::move(body)) {}

protected:
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};
}  // namespace

void RunMapShares(int shares, const std::function<void(int)>& body)
{
    std::vector<std::unique_ptr<TMapShareThread>> workers;
    for (int s = 1; s < shares; ++s) {
        // s is copied, as the loop changes it while earlier workers run.
        workers.push_back(std::make_unique<TMapShareThread>([&body, s] { body(s); }));
        workers.back()->start();
    }
    // With shares at 1 or below, this is the only call of body.
    body(0);
    for (auto& w : workers)
        w->wait();
}
