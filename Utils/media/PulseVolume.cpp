/*
 * Keeps one libpulse connection with its own loop thread and turns its asynchronous requests into
 * calls that block until the server has answered. A volume read or write puts a query on the stack
 * and starts the operation through Run; the callbacks fill the query on the loop thread and wake
 * the caller. Change events go the other way: they are queued from the loop thread to the main
 * thread, merged by device, and handed to the watchers there. Connect has to succeed first, since
 * Volume and SetVolume fail at once without a ready connection.
 */
#include "PulseVolume.h"
#include "SoundDevices.h"
#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <atomic>
#include <map>
#include <pulse/pulseaudio.h>

// Watchers is left to the main thread, while WatcherCount is atomic and Pending has a mutex
// because the loop thread uses them too.
struct TPulseVolume::TImpl {
    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Context = nullptr;
    std::map<int, TWatcher> Watchers;  // main thread only
    std::atomic<int> WatcherCount{0};
    int NextWatcher = 1;

    // Also clears up a half-made connection, as each part is tested for null and reset, so a
    // second call does nothing.
    void Disconnect()
    {
        // The loop thread must end first: after that no callback can run, and the context can be
        // taken apart without the lock. The caller must not hold the lock here, because stopping
        // waits for that thread.
        if (Loop)
            pa_threaded_mainloop_stop(Loop);
        if (Context) {
            pa_context_set_state_callback(Context, nullptr, nullptr);
            pa_context_set_subscribe_callback(Context, nullptr, nullptr);
            pa_context_disconnect(Context);
            pa_context_unref(Context);
            Context = nullptr;
        }
        if (Loop) {
            pa_threaded_mainloop_free(Loop);
            Loop = nullptr;
        }
    }

    bool ContextGood() const { return Context && PA_CONTEXT_IS_GOOD(pa_context_get_state(Context)); }

    // Runs one operation under the loop's lock and waits until it is done
    // (every callback signals the loop). False when it could not start.
    template <class TStart>
    bool Run(TStart start)
    {
        // The lock keeps the loop thread from delivering the answer before the wait below begins.
        pa_threaded_mainloop_lock(Loop);
        pa_operation* op = ContextGood() ? start() : nullptr;
        if (!op) {
            pa_threaded_mainloop_unlock(Loop);
            return false;
        }
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            // A lost connection wakes the loop through stateCallback; without this test the wait
            // could go on for an answer that never comes. The result is still true then, so
            // callers look at what the callbacks stored.
            if (!ContextGood()) {
                pa_operation_cancel(op);
                break;
            }
            // Waiting releases the lock so that the callbacks can run. A wake-up may have another
            // cause, hence the loop around it.
            pa_threaded_mainloop_wait(Loop);
        }
        pa_operation_unref(op);
        pa_threaded_mainloop_unlock(Loop);
        return true;
    }

    // Notices waiting for the main thread, by kind and index.
    QMutex PendingLock;
    QSet<uint64_t> Pending;

    // From the loop thread: the watchers run on the main thread.
    void Post(int kind, uint32_t index)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || WatcherCount.load() == 0)
            return;
        // Kind in the upper 32 bits, index in the lower: kind 2 with index 5 gives 0x200000005, so
        // a sink and a source of the same index stay apart.
        const uint64_t key = (uint64_t(kind) << 32) | index;
        {
            QMutexLocker lock(&PendingLock);
            if (Pending.contains(key))
                return;
            Pending.insert(key);
        }
        QMetaObject::invokeMethod(
            app,
            [kind, index, key] {
                TImpl* impl = TPulseVolume::Instance().FImpl;
                {
                    QMutexLocker lock(&impl->PendingLock);
                    // Removed before the watchers run, so a change that arrives while they read
                    // the volume queues a new notice instead of being lost.
                    impl->Pending.remove(key);
                }
                // A copy, so that a watcher may add or remove watchers without upsetting this
                // iteration.
                std::vector<TWatcher> watchers;
                for (const auto& w : impl->Watchers)
                    watchers.push_back(w.second);
                for (const TWatcher& w : watchers)
                    w(kind, index);
            },
            Qt::QueuedConnection);
    }
};

namespace {

// One request's answer. It lives on the caller's stack, which holds because Run returns only once
// the operation has finished or been cancelled.
struct TVolumeQuery {
    pa_threaded_mainloop* Loop;
    bool Found = false;
    pa_cvolume Volume{};
    uint32_t Index = 0;
    bool Success = false;
};

void signalLoop(void* userdata) { pa_threaded_mainloop_signal(static_cast<TVolumeQuery*>(userdata)->Loop, 0); }

// A sink's or a source's answer (pa_sink_info, pa_source_info).
template <class TInfo>
void infoCallback(pa_context*, const TInfo* info, int, void* userdata)
{
    auto* q = static_cast<TVolumeQuery*>(userdata);
    // The answer ends with a call that has a null info, which must leave the stored values alone.
    // They are copied because info is valid only during the callback.
    if (info) {
        q->Found = true;
        q->Volume = info->volume;
        q->Index = info->index;
    }
    signalLoop(userdata);
}

void successCallback(pa_context*, int success, void* userdata)
{
    static_cast<TVolumeQuery*>(userdata)->Success = success != 0;
    signalLoop(userdata);
}

void stateCallback(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<TPulseVolume::TImpl*>(userdata)->Loop, 0);
}

// On the loop thread, the loop locked.
void subscribeCallback(pa_context*, pa_subscription_event_type_t t, uint32_t index, void* userdata)
{
    // Only changes pass; devices that appear or vanish give no notice.
    if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    auto* impl = static_cast<TPulseVolume::TImpl*>(userdata);
    switch (t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        impl->Post(sdOutput, index);
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        impl->Post(sdInput, index);
        break;
    default:
        break;
    }
}

}  // namespace

TPulseVolume& TPulseVolume::Instance()
{
    static TPulseVolume instance;
    return instance;
}

TPulseVolume::TPulseVolume() : FImpl(new TImpl) {}

TPulseVolume::~TPulseVolume()
{
    FImpl->Disconnect();
    delete FImpl;
}

bool TPulseVolume::Connected() const
{
    // Stricter than ContextGood, which also accepts a context that is still connecting.
    return FImpl->Context && pa_context_get_state(FImpl->Context) == PA_CONTEXT_READY;
}

bool TPulseVolume::Connect()
{
    if (Connected())
        return true;
    // Drops what is left of an earlier connection that failed or was closed by the server.
    FImpl->Disconnect();
    FImpl->Loop = pa_threaded_mainloop_new();
    if (!FImpl->Loop)
        return false;
    if (pa_threaded_mainloop_start(FImpl->Loop) < 0) {
        FImpl->Disconnect();
        return false;
    }
    pa_threaded_mainloop_lock(FImpl->Loop);
    FImpl->Context = pa_context_new(pa_threaded_mainloop_get_api(FImpl->Loop), "Kavro");
    bool ready = false;
    if (FImpl->Context) {
        pa_context_set_state_callback(FImpl->Context, stateCallback, FImpl);
        if (pa_context_connect(FImpl->Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            for (;;) {
                // The state is read before each wait, so a change that has already happened is not
                // waited for.
                const pa_context_state_t state = pa_context_get_state(FImpl->Context);
                if (state == PA_CONTEXT_READY) {
                    ready = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state))
                    break;
                pa_threaded_mainloop_wait(FImpl->Loop);
            }
        }
    }
    if (ready) {
        pa_context_set_subscribe_callback(FImpl->Context, subscribeCallback, FImpl);
        // Nobody waits for this operation, so only the reference to it is given back.
        if (pa_operation* op = pa_context_subscribe(
                FImpl->Context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE), nullptr,
                nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(FImpl->Loop);
    // Done after unlocking, since Disconnect stops the loop thread.
    if (!ready)
        FImpl->Disconnect();
    return ready;
}

namespace {

// The device's volume as the server has it; false when it is not there.
bool queryVolume(TPulseVolume::TImpl& impl, int kind, const QByteArray& name, TVolumeQuery& q)
{
    const bool started = impl.Run([&]() -> pa_operation* {
        if (kind == sdOutput)
            return pa_context_get_sink_info_by_name(impl.Context, name.constData(), infoCallback<pa_sink_info>, &q);
        if (kind == sdInput)
            return pa_context_get_source_info_by_name(impl.Context, name.constData(), infoCallback<pa_source_info>, &q);
        return nullptr;
    });
    // Found stays false when the connection broke during the wait, although Run reports a start.
    return started && q.Found && pa_cvolume_valid(&q.Volume);
}

}  // namespace

int64_t TPulseVolume::Volume(int kind, const QByteArray& name, uint32_t* index)
{
    TVolumeQuery q{FImpl->Loop};
    if (!Connected() || name.isEmpty() || !queryVolume(*FImpl, kind, name, q))
        return -1;
    if (index)
        *index = q.Index;
    return pa_cvolume_max(&q.Volume);
}

bool TPulseVolume::SetVolume(int kind, const QByteArray& name, uint32_t volume)
{
    // The channels as they are, so that the balance stays.
    TVolumeQuery q{FImpl->Loop};
    if (!Connected() || name.isEmpty() || volume > PA_VOLUME_MAX || !queryVolume(*FImpl, kind, name, q))
        return false;
    // Scales by the loudest channel: 40000 and 20000 set to 30000 become 30000 and 15000.
    pa_cvolume_scale(&q.Volume, pa_volume_t(volume));
    FImpl->Run([&]() -> pa_operation* {
        if (kind == sdOutput)
            return pa_context_set_sink_volume_by_name(FImpl->Context, name.constData(), &q.Volume, successCallback, &q);
        return pa_context_set_source_volume_by_name(FImpl->Context, name.constData(), &q.Volume, successCallback, &q);
    });
    // Set only by the server's reply, so it stays false when the operation did not start or the
    // connection was lost.
    return q.Success;
}

int TPulseVolume::AddWatcher(TWatcher watcher)
{
    // Ids count up from 1 and are not reused after a removal.
    const int id = FImpl->NextWatcher++;
    FImpl->Watchers[id] = std::move(watcher);
    ++FImpl->WatcherCount;
    return id;
}

void TPulseVolume::RemoveWatcher(int id)
{
    // An unknown or already removed id must not lower the count, or Post would drop notices while
    // watchers remain.
    if (FImpl->Watchers.erase(id))
        --FImpl->WatcherCount;
}
