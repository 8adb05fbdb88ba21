// The encoder's task list and run: adding tasks, inputs and outputs, starting, pausing, stopping and
// clearing.

#include "encoder/FFEncode.h"

#include "runtime/FFLoad.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"

using runtime::StrFormat;

TCustomEncoder::TCustomEncoder() = default;

// TFFEncoder's destructor has already run this. The second call finds the handlers empty and the
// list empty.
TCustomEncoder::~TCustomEncoder() {
    StopForDestruction();
}

void TCustomEncoder::StopForDestruction() {
    {
        // The handlers are emptied first, so no user code runs for deliveries that begin while the
        // runs stop.
        std::lock_guard Guard(FHandlerLock);
        FOnAudioHook = nullptr;
        FOnBeforeFindStreamInfo = nullptr;
        FOnPreviewBitmap = nullptr;
        FOnProgress = nullptr;
        FOnTerminate = nullptr;
        FOnVideoInputHook = nullptr;
        FOnVideoOutputHook = nullptr;
    }
    // A delivery in progress completes.
    for (std::mutex* lock : {&FAudioHookLock, &FPreviewLock, &FProgressLock, &FVideoHookLock})
        LockServingMessages(*lock).unlock();
    { std::lock_guard Guard(FTerminateLock); }
    std::vector<std::shared_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard Guard(FRunLock);
        // With FRemaining at 0, a worker that ends now starts no further task through
        // StartNextTask.
        FRemaining = 0;
        tasks.swap(FTasks);
    }
    // The list is swapped out under FRunLock but freed after the lock is released, so a worker
    // still ending can take FRunLock.
    tasks.clear(); // each engine stops its run and waits for it
    // Joined after the tasks are gone, so end deliveries started by their workers are waited for
    // as well.
    JoinHelpers();
}

// --- media libraries ---

bool TCustomEncoder::LoadMediaLibraries(const std::string& Folder) {
    // The folder is set before loading so the loader searches there.
    SetLibraryFolder(Folder);
    if (::LoadMediaLibraries(EncoderLibraries)) return true;
    FLastErrorMessage = LoaderLastError();
    return false;
}

bool TCustomEncoder::MediaLibrariesLoaded() const {
    return ::MediaLibrariesLoaded(EncoderLibraries);
}

// --- task list ---

void TCustomEncoder::CheckNotWorking(const char* Operation) const {
    if (FWorking) throw EncoderException(StrFormat("Cannot %s while working.", Operation));
}

int32_t TCustomEncoder::TaskCount() const {
    std::lock_guard Guard(FRunLock);
    return static_cast<int32_t>(FTasks.size());
}

std::shared_ptr<TFFmpeg> TCustomEncoder::TaskAt(int32_t TaskIndex) const {
    std::lock_guard Guard(FRunLock);
    // An index outside the list raises here, inside the lock, rather than reading past FTasks.
    if (TaskIndex < 0 || static_cast<size_t>(TaskIndex) >= FTasks.size())
        throw std::out_of_range(StrFormat("List index out of bounds (%d)", TaskIndex));
    return FTasks[TaskIndex];
}

TFFmpeg* TCustomEncoder::Task(int32_t TaskIndex) const {
    // The temporary shared_ptr is released on return, so the raw pointer stays valid only while
    // something else, such as FTasks, keeps the task alive.
    return TaskAt(TaskIndex).get();
}

int32_t TCustomEncoder::IndexOfTask(const TCustomFFmpeg* Task) const {
    std::lock_guard Guard(FRunLock);
    for (size_t i = 0; i < FTasks.size(); ++i)
        if (FTasks[i].get() == Task) return static_cast<int32_t>(i);
    return -1;
}

namespace {

// Opens one more input of a task with its option record (the record's file name and the given one
// stand in for each other when one is empty); false with the engine's error text in Error.
bool OpenTaskInput(TFFmpeg& Task, const std::string& FileName, TInputOptions* Options, int32_t IOTimeout,
                   std::string& Error) {
    // For example, FileName "a.vob" with an empty record name fills the record with "a.vob"; an
    // empty FileName opens the record's name; when both are given, FileName is opened.
    std::string fileName = FileName;
    if (Options) {
        if (Options->FileName.empty()) Options->FileName = FileName;
        if (fileName.empty()) fileName = Options->FileName;
        // The record is applied before the open so that its options take part in opening the
        // input.
        ApplyInputRecord(Task, *Options);
    }
    Task.IOTimeout = IOTimeout;
    if (Task.OpenInputFile(fileName)) return true;
    Error = Task.LastError();
    return false;
}

} // namespace

int32_t TCustomEncoder::AddTask(const std::string& FileName, TInputOptions* Options) {
    CheckNotWorking("AddTask");
    // The task is built outside the list and is appended only after its input has opened. Any
    // failure drops it, so the list never holds a half-made task.
    auto task = std::make_shared<TFFmpeg>(MaxFiles, this);
    try {
        task->RaiseOnBadOption = RaiseOnBadOption;
        task->SetVerbosity(EngineVerbosity);
        // Bit 1 stands for Preview and bit 2 for PreviewBitmap; with both on the flags are 3, as
        // in ApplyPreviewFlags.
        task->SetPreviewFlags((FPreview ? 1 : 0) | (FPreviewBitmap ? 2 : 0));
        // The entries capture this, so tasks must not outlive the encoder. The destructor frees
        // them first.
        task->BeforeFindStreamInfoEntry = [this](TCustomFFmpeg* Sender, AVFormatContext* Context) {
            NotifyBeforeFindStreamInfo(Sender, Context);
        };
        task->PreviewBitmapEntry = [this](TCustomFFmpeg* Sender, TBitmap* Bitmap, int64_t PTS,
                                          int32_t Frame) { NotifyPreviewBitmap(Sender, Bitmap, PTS, Frame); };
        task->PreviewWindowFactory = FPreviewWindowFactory;
        if (!OpenTaskInput(*task, FileName, Options, IOTimeout, FLastErrorMessage)) return -1;
    } catch (const std::exception& e) {
        FLastErrorMessage = e.what();
        return -1;
    }
    task->ProgressEntry = [this](TCustomFFmpeg* Sender, int32_t FileIndex, int32_t Frame, int32_t FPS,
                                 float Quality, float BitRate, int64_t Size, int64_t Duration,
                                 int64_t Total) {
        NotifyProgress(Sender, FileIndex, Frame, FPS, Quality, BitRate, Size, Duration, Total);
    };
    task->TerminateEntry = [this](TCustomFFmpeg* Sender) { NotifyTerminate(Sender); };
    // Appended under FRunLock, so the returned index is size - 1 at that moment: 0 for the first
    // task.
    std::lock_guard Guard(FRunLock);
    FTasks.push_back(std::move(task));
    return static_cast<int32_t>(FTasks.size()) - 1;
}

bool TCustomEncoder::AddInputFile(int32_t TaskIndex, const std::string& FileName, TInputOptions* Options) {
    CheckNotWorking("AddInputFile");
    const std::shared_ptr<TFFmpeg> task = TaskAt(TaskIndex);
    // With MaxFiles at 20, a task that already has 20 inputs refuses the 21st.
    if (task->InputFileCount() >= MaxFiles) {
        FLastErrorMessage = StrFormat("max input files %d reached", MaxFiles);
        return false;
    }
    try {
        task->RaiseOnBadOption = RaiseOnBadOption;
        return OpenTaskInput(*task, FileName, Options, IOTimeout, FLastErrorMessage);
    } catch (const std::exception& e) {
        FLastErrorMessage = e.what();
    }
    return false;
}

bool TCustomEncoder::SetOutputFile(int32_t TaskIndex, const std::string& FileName, TOutputOptions* Options) {
    CheckNotWorking("SetOutputFile");
    const std::shared_ptr<TFFmpeg> task = TaskAt(TaskIndex);
    if (task->OutputFileCount() >= MaxFiles) {
        FLastErrorMessage = StrFormat("max output files %d reached", MaxFiles);
        return false;
    }
    task->RaiseOnBadOption = RaiseOnBadOption;
    try {
        // The list carries what ApplyOutputRecord collects through to ApplyStreamOptions, which
        // runs only after the output has opened.
        TDefaultList list;
        std::string fileName = FileName;
        bool join = false;
        if (Options) {
            if (Options->FileName.empty()) Options->FileName = FileName;
            if (fileName.empty()) fileName = Options->FileName;
            ApplyOutputRecord(*task, *Options, list);
            // Each hook entry is attached only when the record asks for it; otherwise the task
            // keeps its current entry.
            if (Options->AudioHook)
                task->AudioHookEntry = [this](TCustomFFmpeg* Sender, uint8_t* Samples, int64_t PTS, int Size,
                                              int SampleRate, int Channels, AVSampleFormat Format) {
                    NotifyAudioHook(Sender, Samples, PTS, Size, SampleRate, Channels, Format);
                };
            if (Options->VideoInputHook)
                task->VideoInputHookEntry = [this](TCustomFFmpeg* Sender, TBitmap* Bitmap, bool* StopHook,
                                                   bool* Update, int64_t PTS, int32_t Frame) {
                    NotifyVideoInputHook(Sender, Bitmap, StopHook, Update, PTS, Frame);
                };
            if (Options->VideoOutputHook)
                task->VideoOutputHookEntry = [this](TCustomFFmpeg* Sender, TBitmap* Bitmap, bool* StopHook,
                                                    bool* Update, int64_t PTS, int32_t Frame) {
                    NotifyVideoOutputHook(Sender, Bitmap, StopHook, Update, PTS, Frame);
                };
            task->SetHookBitsPerPixel(Options->HookBitsPerPixel);
            join = Options->Join;
        }
        task->IOTimeout = IOTimeout;
        // A negative result means the open failed, and the engine's error text is passed on.
        if (task->OpenOutputFile(fileName, join) < 0) {
            FLastErrorMessage = task->LastError();
            return false;
        }
        if (Options) ApplyStreamOptions(*task, Options->ExtOptions, list);
        // The join is prepared only after the output is open and its stream options are applied.
        if (join) task->PrepareJoin();
        return true;
    } catch (const std::exception& e) {
        FLastErrorMessage = e.what();
        return false;
    }
}

void TCustomEncoder::RemoveTask(int32_t TaskIndex) {
    CheckNotWorking("RemoveTask");
    std::shared_ptr<TFFmpeg> task;
    {
        std::lock_guard Guard(FRunLock);
        // FRunLock is recursive, so TaskAt can lock it again here. The local copy keeps the task
        // alive until the function returns, after the lock is released.
        task = TaskAt(TaskIndex);
        FTasks.erase(FTasks.begin() + TaskIndex);
    }
}

void TCustomEncoder::ClearTasks() {
    std::vector<std::shared_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard Guard(FRunLock);
        // A run that has delivered its final end (FAllDone) may be cleared; every run flag and
        // counter then returns to idle.
        if (FWorking && !FAllDone) throw EncoderException("Cannot ClearTasks while working.");
        tasks.swap(FTasks);
        FWorking = false;
        FThreaded = false;
        FPaused = false;
        FAllDone = false;
        FFinishing = false;
        FFinishedCount = 0;
        FNextIndex = 0;
        FRemaining = 0;
    }
    // Freed outside the lock: an engine waits for its worker, which may still be leaving its end.
}

// --- run ---

void TCustomEncoder::StartTask(int32_t ThreadCount) {
    {
        std::lock_guard Guard(FRunLock);
        // The check runs under FRunLock, so of two concurrent StartTask calls only one can pass.
        CheckNotWorking("StartTask");
        FFinishedCount = 0;
        FNextIndex = 0;
        // FRemaining counts the tasks not yet started, and StartNextTask counts it down.
        FRemaining = static_cast<int32_t>(FTasks.size());
        FAllDone = false;
        FFinishing = false;
        FThreaded = ThreadCount > 0;
        FWorking = true;
        FPaused = false;
    }
    // A worker that ends early starts the next task itself; the tasks running at once stay at most
    // ThreadCount all the same.
    while (FRemaining > 0) {
        StartNextTask();
        // For example, five tasks with ThreadCount 2 start two here, and the three others are
        // started by ending workers. With ThreadCount <= 0 the loop goes on until FRemaining
        // reaches 0.
        if (FThreaded && --ThreadCount == 0) break;
    }
}

void TCustomEncoder::StartNextTask() {
    std::shared_ptr<TFFmpeg> task;
    {
        std::lock_guard Guard(FRunLock);
        // Returns with nothing to do when no task is left to start or the index has passed the
        // list.
        if (FRemaining <= 0 || FNextIndex >= static_cast<int32_t>(FTasks.size())) return;
        --FRemaining;
        task = FTasks[FNextIndex++];
    }
    // The setting in milliseconds times 1000, so 500 becomes 500000.
    task->ProgressInterval = int64_t(FProgressInterval) * 1000;
    TConvertThread* worker = task->Start(FThreaded, FThreadPriority);
    // No worker means nothing to resume; FRemaining has already been counted down.
    if (!worker) return;
    // A task that starts while the list is paused waits at its first packet.
    if (FPaused) task->Pause();
    worker->Resume();
}

void TCustomEncoder::PauseTasks() {
    std::lock_guard Guard(FRunLock);
    // Pausing twice, or while idle, does nothing, so each Pause is matched by one Resume.
    if (!FWorking || FPaused) return;
    for (const auto& task : FTasks)
        task->Pause();
    FPaused = true;
}

void TCustomEncoder::ResumeTasks() {
    std::lock_guard Guard(FRunLock);
    if (!FWorking || !FPaused) return;
    for (const auto& task : FTasks)
        task->Resume();
    FPaused = false;
}

void TCustomEncoder::StopTasks(bool Wait) {
    std::vector<std::shared_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard Guard(FRunLock);
        // FRemaining is zeroed even when idle, so no ending task starts another.
        FRemaining = 0;
        if (!FWorking) return;
        // The shared_ptr copies keep the tasks alive after the lock is released.
        tasks = FTasks;
        FPaused = false; // a stop opens the pause gate of every task
    }
    // Without the lock: a stopping task's end needs it, and a main thread serves events meanwhile.
    for (const auto& task : tasks)
        task->RequestEnd(Wait);
}

// --- published settings ---

void TCustomEncoder::ApplyPreviewFlags() {
    // The flags are computed once with the same bits as in AddTask and pushed to a copy of the
    // list.
    const int32_t flags = (FPreview ? 1 : 0) | (FPreviewBitmap ? 2 : 0);
    std::vector<std::shared_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard Guard(FRunLock);
        tasks = FTasks;
    }
    // Without the lock: a task delivering a frame holds the preview lock and may need the list.
    for (const auto& task : tasks)
        task->SetPreviewFlags(flags);
}

void TFFEncoder::SetPreview(bool Value) {
    // The value is stored before it is applied, so tasks added afterwards take it as well.
    FPreview = Value;
    ApplyPreviewFlags();
}

void TFFEncoder::SetPreviewBitmap(bool Value) {
    FPreviewBitmap = Value;
    ApplyPreviewFlags();
}
