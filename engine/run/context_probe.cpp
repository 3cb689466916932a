#include "engine/run/context_probe.h"

#include <string.h>

enum : LONG { kStageAsking = 0, kStageAnswered = 1, kStageAbandoned = 2 };

// Extended-state areas want 64-byte alignment; the helper's copy keeps the caller's offset within
// 64 bytes, so the offsets of the extended-state header stay right in the copy.
constexpr u64 kContextAlignment = 64;

// One question at a time; the record belongs to the helper thread once it was left behind.
struct ContextProbeJob {
    HANDLE request;
    HANDLE done;
    HANDLE thread; // a duplicate, owned by the job; kept between questions about the same thread
    u32 thread_id; // the thread `thread` names, 0 when it is not to be kept
    HANDLE source; // the asker's handle that `thread` duplicates
    GetThreadContextFn get;
    volatile LONG stage; // kStageAsking, then kStageAnswered by the helper or kStageAbandoned by the asker
    volatile LONG quit;
    BOOL answered;
    u32 capacity;     // bytes of the area, less the alignment slack
    CONTEXT* context; // inside the area, at the caller's offset within 64 bytes
    u8* area;         // 64-byte aligned, follows the record
};

static void context_probe_free_job(ContextProbeJob* job) {
    if (job->thread) CloseHandle(job->thread);
    CloseHandle(job->request);
    CloseHandle(job->done);
    VirtualFree(job, 0, MEM_RELEASE);
}

static DWORD WINAPI context_probe_worker(void* param) {
    ContextProbeJob* job = static_cast<ContextProbeJob*>(param);
    WaitForSingleObject(job->request, INFINITE);
    for (;;) {
        if (job->quit) break;
        job->answered = job->get(job->thread, job->context);
        // Left behind while it waited: nobody reads the answer, the record is this thread's to free.
        if (InterlockedCompareExchange(&job->stage, kStageAnswered, kStageAsking) == kStageAbandoned) break;
        // The answer and the wait for the next question in one request to the system.
        SignalObjectAndWait(job->done, job->request, INFINITE, FALSE);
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

static bool context_probe_start(ContextProbe* probe, u32 span) {
    // Room for the usual contexts with extended state, so that one helper serves every question.
    u32 capacity = span > 16384 ? span : 16384;
    u64 header = (sizeof(ContextProbeJob) + kContextAlignment - 1) & ~(kContextAlignment - 1);
    ContextProbeJob* job = static_cast<ContextProbeJob*>(
        VirtualAlloc(nullptr, header + capacity + kContextAlignment, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!job) return false;
    job->area = reinterpret_cast<u8*>(job) + header; // VirtualAlloc's memory starts on a page
    job->capacity = capacity;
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

// The answer of a question that came back: the registers go to the caller's context.
static ContextProbeAnswer context_probe_take(ContextProbeJob* job, CONTEXT* context, u32 span) {
    if (!job->answered) return kProbeRefused;
    memcpy(context, job->context, span);
    return kProbeFetched;
}

ContextProbeAnswer context_probe_fetch(ContextProbe* probe, HANDLE thread, u32 thread_id, CONTEXT* context,
                                       u32 span) {
    if (probe->worker && span > probe->job->capacity) context_probe_release(probe);
    // Without a helper the question is asked directly: better an answer than none.
    if (!probe->worker && !context_probe_start(probe, span))
        return probe->get(thread, context) ? kProbeFetched : kProbeRefused;
    ContextProbeJob* job = probe->job;
    // Kept only for the same handle of the same thread: a handle the asker replaced is asked as given.
    if (!job->thread || !thread_id || job->thread_id != thread_id || job->source != thread) {
        if (job->thread) CloseHandle(job->thread);
        job->thread = nullptr;
        job->thread_id = 0;
        job->source = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &job->thread, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return probe->get(thread, context) ? kProbeFetched : kProbeRefused;
        job->thread_id = thread_id;
        job->source = thread;
    }
    job->context = reinterpret_cast<CONTEXT*>(job->area + (reinterpret_cast<u64>(context) & (kContextAlignment - 1)));
    memcpy(job->context, context, span);
    job->stage = kStageAsking;
    // The question and the wait for its answer in one request to the system.
    if (SignalObjectAndWait(job->request, job->done, probe->timeout_ms, FALSE) == WAIT_OBJECT_0)
        return context_probe_take(job, context, span);
    if (InterlockedCompareExchange(&job->stage, kStageAbandoned, kStageAsking) == kStageAnswered) {
        // It answered just now, after all, and goes on as the helper.
        WaitForSingleObject(job->done, INFINITE);
        return context_probe_take(job, context, span);
    }
    // No answer in time: the helper stays blocked in its question and is left behind.
    CloseHandle(probe->worker);
    probe->worker = nullptr;
    probe->job = nullptr;
    return kProbeSilent;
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
