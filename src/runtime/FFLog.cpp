/*
 * Routes the media libraries' log callback and the program's own messages to one OnLog handler. A
 * process-wide state under one mutex holds the current logger (the application's, or an automatic
 * one that GetLogger makes on first use), the numeric level last given to the libraries, each
 * thread's unfinished text, and the last whole line with its repeat count. LogCallback drops lines
 * above that level, puts a context prefix on each new line, folds identical whole lines into a
 * repeat notice, and splits the buffered text at line breaks. It then hands the finished lines to
 * Deliver after releasing the lock. Each logger keeps its settings behind its own settingsLock_,
 * and the code never holds this lock and the state lock together.
 */
#include "runtime/FFLog.h"

#include "runtime/FFLoad.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <stdexcept>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace {

// Indexed by the TLogLevel ordinal, so the order must match llQuiet..llDebug; LogLevelName and
// SetLogLevelText both rely on it.
const char* const LevelNames[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};

// Process-wide logging state, guarded by the log lock.
struct TLogState {
    std::mutex Lock;
    // The numeric level last handed to av_log_set_level. LogCallback drops anything numerically
    // above it before formatting, and a new application logger takes its LogLevel from it.
    int LibraryLevel = AV_LOG_INFO;
    // The logger that GetLogger returns and that LogCallback delivers through; only that logger's
    // destructor clears it.
    TFFLogger* Instance = nullptr;
    // Owns the automatic logger; Instance points at it until an application logger takes its
    // place.
    std::unique_ptr<TFFLogger> AutoLogger;
    std::unordered_map<uint32_t, std::string> Pending; // per thread: text not yet ended by a line break
    // The last whole line, with its prefix and line break, or empty after a continuation; the next
    // whole line is compared with it to fold repeats.
    std::string LastMsg;
    // Identical lines swallowed since LastMsg was delivered; they are reported as one notice when
    // a different line arrives.
    int RepeatCount = 0;
};

// A function-local static is built on first use, so a log callback that arrives early still finds
// the state constructed.
TLogState& State() {
    static TLogState state;
    return state;
}

// "[name @ 00007F...]" for a logging context whose first member is its AVClass.
std::string ContextPrefix(void* context) {
    if (!context) return {};
    // Uses item_name when the class has one, else class_name; the address is zero-padded to twice
    // the pointer size, which is 16 hex digits on a 64-bit build.
    auto describe = [](void* object) {
        const AVClass* cls = *static_cast<AVClass**>(object);
        const char* name = cls->item_name ? cls->item_name(object) : cls->class_name;
        return runtime::StrFormat("[%s @ %0*" PRIXPTR "]", name ? name : "",
                                  static_cast<int>(sizeof(void*) * 2), reinterpret_cast<uintptr_t>(object));
    };
    const AVClass* cls = *static_cast<AVClass**>(context);
    if (!cls) return {};
    std::string prefix;
    // When the class's version field is at least that value and it declares a parent offset, the
    // pointer stored that many bytes into the context is the parent. A parent that is non-null and
    // has a class is described first, giving "[parent @ …] [child @ …]".
    if (cls->version >= 0x320F03 && cls->parent_log_context_offset) {
        void* parent =
            *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + cls->parent_log_context_offset);
        if (parent && *static_cast<AVClass**>(parent)) prefix = describe(parent) + " ";
    }
    return prefix + describe(context);
}

} // namespace

const char* LogLevelName(TLogLevel level) {
    // Levels past llDebug get the "debug" name rather than reading past the table.
    return LevelNames[level <= llDebug ? level : llDebug];
}

int LogLevelToLibrary(TLogLevel level) {
    // For example, llInfo (5) gives 32, llQuiet (0) gives -8 and llDebug (7) gives 48.
    return (static_cast<int>(level) - 1) * 8;
}

TLogLevel LibraryToLogLevel(int libraryLevel) {
    // Division truncates, so 32 gives 5 (llInfo), 24 gives 4 (llWarning) and 56 gives 8, clamped
    // to llDebug. A value of -8 gives 0 (llQuiet), while -1 to -7 give 1 (llPanic).
    const int ordinal = libraryLevel / 8 + 1;
    if (ordinal <= llQuiet) return llQuiet;
    if (ordinal >= llDebug) return llDebug;
    return static_cast<TLogLevel>(ordinal);
}

// Throws if an application logger is already registered. An automatic logger is moved out of the
// state under the lock, and previousAuto destroys it after the lock is released. This order
// matters because its destructor takes the same non-recursive lock.
TFFLogger::TFFLogger() : autoCreated_(false) {
    TLogState& s = State();
    std::unique_ptr<TFFLogger> previousAuto;
    {
        std::lock_guard guard(s.Lock);
        if (s.Instance && !s.Instance->autoCreated_)
            throw std::logic_error("Allow creating only one instance of TFFLogger.");
        previousAuto = std::move(s.AutoLogger); // destroyed below, outside the lock
        s.Instance = this;
        logLevel_ = LibraryToLogLevel(s.LibraryLevel);
    }
    if (previousAuto) previousAuto->SetOnLog(nullptr);
}

// Leaves the state alone: GetLogger calls this while it already holds the log lock.
TFFLogger::TFFLogger(TAutoTag) : autoCreated_(true) {}

TFFLogger::~TFFLogger() {
    TLogState& s = State();
    std::lock_guard guard(s.Lock);
    // Only the registered logger clears the slot, so a displaced automatic logger leaves its
    // successor in place.
    if (s.Instance == this) s.Instance = nullptr;
}

TFFLogger* GetLogger() {
    TLogState& s = State();
    std::lock_guard guard(s.Lock);
    if (!s.Instance) {
        // The automatic logger is created and registered under the same lock, so two threads
        // racing here get the same instance.
        s.AutoLogger.reset(new TFFLogger(TFFLogger::TAutoTag{}));
        s.Instance = s.AutoLogger.get();
    }
    return s.Instance;
}

TLogLevel TFFLogger::LogLevel() const {
    std::lock_guard guard(settingsLock_);
    return logLevel_;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
    {
        std::lock_guard guard(settingsLock_);
        // An unchanged level returns without touching the libraries. ApplyLogLevel runs after the
        // lock is released because LibraryLevel takes settingsLock_ again.
        if (level == logLevel_) return;
        logLevel_ = level;
    }
    ApplyLogLevel();
}

TLogLevel TFFLogger::LibraryLogLevel() const {
    std::lock_guard guard(settingsLock_);
    return libraryLogLevel_;
}

void TFFLogger::SetLibraryLogLevel(TLogLevel level) {
    {
        std::lock_guard guard(settingsLock_);
        if (level == libraryLogLevel_) return;
        libraryLogLevel_ = level;
    }
    ApplyLogLevel();
}

int TFFLogger::LibraryLevel() const {
    std::lock_guard guard(settingsLock_);
    // The stricter of the two levels wins. For example, LogLevel llDebug with LibraryLogLevel
    // llError gives llError, which is 16.
    return LogLevelToLibrary(std::min(logLevel_, libraryLogLevel_));
}

bool TFFLogger::TriggerEventInMainThread() const {
    std::lock_guard guard(settingsLock_);
    return triggerEventInMainThread_;
}

void TFFLogger::SetTriggerEventInMainThread(bool value) {
    std::lock_guard guard(settingsLock_);
    triggerEventInMainThread_ = value;
}

void TFFLogger::SetOnLog(TLogEvent handler) {
    std::lock_guard guard(settingsLock_);
    onLog_ = std::move(handler);
}

void TFFLogger::ApplyLogLevel() {
    // Does nothing until avutil's entry points are bound.
    if (!FF.av_log_set_level) return;
    const int level = LibraryLevel();
    {
        std::lock_guard guard(State().Lock);
        // The state's level is updated before the libraries are told, so LogCallback filters with
        // the same number the libraries use.
        State().LibraryLevel = level;
    }
    FF.av_log_set_level(level);
}

void TFFLogger::InstallLogCallback(const TFFEntryPoints& entries) {
    if (!entries.av_log_set_callback || !entries.av_log_set_level)
        throw std::logic_error("InstallLogCallback needs av_log_set_callback and av_log_set_level.");
    // The callback is installed before the level is set, so no line logged between the two calls
    // reaches the libraries' default logger.
    entries.av_log_set_callback(&TFFLogger::LogCallback);
    const int level = LibraryLevel();
    {
        std::lock_guard guard(State().Lock);
        State().LibraryLevel = level;
    }
    entries.av_log_set_level(level);
}

void TFFLogger::SetLogLevelText(const std::string& text) {
    // Level names are tried first, in any case. For example, "Warning" gives llWarning.
    for (int i = llQuiet; i <= llDebug; ++i)
        if (::strcasecmp(text.c_str(), LevelNames[i]) == 0) {
            SetLogLevel(static_cast<TLogLevel>(i));
            return;
        }
    size_t used = 0;
    int value = 0;
    try {
        // Otherwise the whole text must be one decimal number: "24" gives llWarning and "48" gives
        // llDebug. "24x" (2 of 3 characters used), "" and out-of-range numbers are all rejected.
        value = std::stoi(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    SetLogLevel(LibraryToLogLevel(value));
}

// True means drop. Without a handler everything is dropped before formatting. llVerbose passes at
// every LogLevel except llQuiet. Any other level passes when it is at or below LogLevel: under
// llInfo, llWarning passes but llDebug does not.
bool TFFLogger::Filtered(TLogLevel level) const {
    std::lock_guard guard(settingsLock_);
    if (!onLog_) return true;
    if (level == llVerbose && logLevel_ != llQuiet) return false;
    return level > logLevel_;
}

void TFFLogger::LogMessage(const void* sender, TLogLevel level, const std::string& message) {
    if (Filtered(level)) return;
    Deliver({sender, CurrentThreadId(), level, message});
}

void TFFLogger::LogMessageFmt(const void* sender, TLogLevel level, const char* format, ...) {
    // The filter runs before formatting, so a dropped message costs no formatting.
    if (Filtered(level)) return;
    va_list args;
    va_start(args, format);
    std::string message = runtime::StrFormatV(format, args);
    va_end(args);
    Deliver({sender, CurrentThreadId(), level, message});
}

void TFFLogger::Deliver(const TLogInfo& info) {
    TLogEvent handler;
    bool mainThread;
    {
        // The handler and flag are copied under the lock and called after it is released. A
        // handler may therefore call the setters, and a handler slow on the main thread blocks no
        // settings.
        std::lock_guard guard(settingsLock_);
        handler = onLog_;
        mainThread = triggerEventInMainThread_;
    }
    if (!handler) return;
    auto call = [&] { handler(info.Sender, info.ThreadID, info.LogLevel, info.LogMsg); };
    // RunInMainThread waits until the call returns, so capturing info and handler by reference
    // stays valid.
    if (mainThread)
        RunInMainThread(call);
    else
        call();
}

void TFFLogger::LogCallback(void* context, int level, const char* format, va_list args) {
    // Only the low byte of a non-negative level counts as the level; negative levels such as -8
    // are kept whole.
    if (level >= 0) level &= 0xff;
    TLogState& s = State();
    const uint32_t threadId = CurrentThreadId();
    const TLogLevel lineLevel = LibraryToLogLevel(level);
    std::vector<std::string> lines;
    TFFLogger* logger = nullptr;
    {
        // The folding happens under the log lock; the lines are delivered after it is released, so
        // that a worker waiting for the main thread never holds the lock the main thread may need.
        std::lock_guard guard(s.Lock);
        // Lines above the applied level return before any formatting or buffering.
        if (level > s.LibraryLevel) return;
        const std::string prefix = ContextPrefix(context);
        // The va_list is consumed once, here.
        const std::string formatted = runtime::StrFormatV(format, args);

        // The first call on a thread creates its empty entry, so that call starts a whole line.
        std::string& pending = s.Pending[threadId];
        // Only a text that is a whole line by itself folds into a repeat: the end of a split line
        // that happens to equal the line before is a different line and must not be lost.
        const bool wholeLine = pending.empty();
        std::string text;
        // A continuation joins the pending text without a prefix; only a new line gets the context
        // prefix.
        if (!wholeLine) {
            text = formatted;
            pending += text;
        } else {
            text = prefix + formatted;
            pending = text;
        }
        // For example, three identical "[h264 @ …] error\n" lines deliver the first and raise
        // RepeatCount to 2. The next different line first emits "    Last message repeated 2
        // times" and then itself.
        if (wholeLine && !text.empty() && text.back() == '\n' && text == s.LastMsg) {
            ++s.RepeatCount;
            pending.clear();
            return;
        }
        if (s.RepeatCount > 0) {
            lines.push_back(runtime::StrFormat("    Last message repeated %d times", s.RepeatCount));
            s.RepeatCount = 0;
        }
        // A continuation clears LastMsg so that the line after it can never fold into a line
        // before it.
        s.LastMsg = wholeLine ? text : std::string();
        // Emits every complete line without its break; text after the last break stays pending for
        // the thread's next call. For example, pending "a\nb" emits "a" and keeps "b".
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        // Read under the lock; the lines go out after the lock is released.
        logger = s.Instance;
    }
    if (!logger) return;
    // Library lines skip Filtered; they carry the logger as sender and the level of the call that
    // completed them, and the repeat notice gets that level too.
    for (const std::string& line : lines)
        logger->Deliver({logger, threadId, lineLevel, line});
}

void LogMessage(const void* sender, TLogLevel level, const std::string& message) {
    // Creates the automatic logger if no application logger exists yet.
    GetLogger()->LogMessage(sender, level, message);
}

void LogMessageFmt(const void* sender, TLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formats before the logger's filter runs, unlike the member version.
    std::string message = runtime::StrFormatV(format, args);
    va_end(args);
    GetLogger()->LogMessage(sender, level, message);
}
