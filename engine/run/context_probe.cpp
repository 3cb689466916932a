#include "engine/run/context_probe.h"

enum : LONG { kStageAsking = 0, kStageAnswered = 1, kStageAbandoned = 2 };

// One question at a time; the record belongs to the helper thread once it was left behind.
struct ContextProbeJob {
    HANDLE request;
    HANDLE done;
    HANDLE thread; // a duplicate, owned by the job while a question is open
    GetThreadContextFn get;
    volatile LONG stage; // kStageAsking, then kStageAnswered by the helper or kStageAbandoned by the asker
    volatile LONG quit;
    BOOL answered;
    alignas(16) CONTEXT context;
};

static void context_probe_free_job(ContextProbeJob* job) {
    if (job->thread) CloseHandle(job->thread);
    CloseHandle(job->request);
    CloseHandle(job->done);
    VirtualFree(job, 0, MEM_RELEASE);
}

static DWORD WINAPI context_probe_worker(void* param) {
    ContextProbeJob* job = static_cast<ContextProbeJob*>(param);
    for (;;) {
        WaitForSingleObject(job->request, INFINITE);
        if (job->quit) break;
        job->context.ContextFlags = CONTEXT_CONTROL;
        job->answered = job->get(job->thread, &job->context);
        // Left behind while it waited: nobody reads the answer, the record is this thread's to free.
        if (InterlockedCompareExchange(&job->stage, kStageAnswered, kStageAsking) == kStageAbandoned) break;
        SetEvent(job->done);
    }
    context_probe_free_job(job);
    return 0;
}

static BOOL WINAPI context_probe_get_thread_context(HANDLE thread, CONTEXT* context) {
    return GetThreadContext(thread, context);
}

void context_probe_init(ContextProbe* probe) {
    *probe = ContextProbe{};
    probe->get = context_probe_get_thread_context;
    probe->timeout_ms = kContextProbeTimeoutMs;
}

static bool context_probe_start(ContextProbe* probe) {
    ContextProbeJob* job = static_cast<ContextProbeJob*>(
        VirtualAlloc(nullptr, sizeof(ContextProbeJob), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!job) return false;
    job->request = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    job->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    job->get = probe->get;
    HANDLE worker = job->request && job->done ? CreateThread(nullptr, 64 * 1024, context_probe_worker, job, 0, nullptr)
                                              : nullptr;
    if (!worker) {
        context_probe_free_job(job);
        return false;
    }
    probe->worker = worker;
    probe->job = job;
    return true;
}

bool context_probe_thread_answers(ContextProbe* probe, HANDLE thread) {
    // Without a helper the question is asked directly: better an answer than none.
    if (!probe->worker && !context_probe_start(probe)) return true;
    ContextProbeJob* job = probe->job;
    if (job->thread) CloseHandle(job->thread);
    job->thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &job->thread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return true;
    job->stage = kStageAsking;
    SetEvent(job->request);
    if (WaitForSingleObject(job->done, probe->timeout_ms) == WAIT_OBJECT_0) return job->answered != 0;
    if (InterlockedCompareExchange(&job->stage, kStageAbandoned, kStageAsking) == kStageAnswered) {
        // It answered just now, after all, and goes on as the helper.
        WaitForSingleObject(job->done, INFINITE);
        return job->answered != 0;
    }
    // No answer in time: the helper stays blocked in its question and is left behind.
    CloseHandle(probe->worker);
    probe->worker = nullptr;
    probe->job = nullptr;
    return false;
}

void context_probe_release(ContextProbe* probe) {
    if (!probe->worker) return;
    ContextProbeJob* job = probe->job;
    job->quit = 1;
    SetEvent(job->request);
    // Only a helper waiting for a question is kept (a stuck one was left behind), so it ends at once.
    WaitForSingleObject(probe->worker, probe->timeout_ms);
    CloseHandle(probe->worker);
    probe->worker = nullptr;
    probe->job = nullptr;
}
