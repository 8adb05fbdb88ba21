#pragma once

// The logger: collects the media libraries' log output (through their log callback) and the
// messages of the program's own media components, and hands each as a whole line to one handler,
// OnLog, on the main thread.

#include "runtime/FFBaseComponent.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct TFFEntryPoints;

enum TLogLevel : uint8_t { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// "quiet", "panic", ... "debug".
const char* LogLevelName(TLogLevel level);
// The libraries' numeric level: (ordinal - 1) * 8.
int LogLevelToLibrary(TLogLevel level);
// level / 8 (toward zero) + 1, clamped to llQuiet..llDebug.
TLogLevel LibraryToLogLevel(int libraryLevel);

// Sender is the object that reported (nullptr for none; the logger itself for library lines).
using TLogEvent = std::function<void(const void* Sender, uint32_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

struct TLogInfo {
    const void* Sender = nullptr;
    uint32_t ThreadID = 0;
    TLogLevel LogLevel = llInfo;
    std::string LogMsg;
};

class TFFLogger : public TFFBaseComponent {
public:
    // The application's logger. It replaces an automatic one; a second application logger is a
    // programming error (std::logic_error "Allow creating only one instance of TFFLogger.").
    TFFLogger();
    ~TFFLogger() override;
    TFFLogger(const TFFLogger&) = delete;
    TFFLogger& operator=(const TFFLogger&) = delete;

    TLogLevel LogLevel() const;
    void SetLogLevel(TLogLevel level);
    // The most the media libraries' own lines may tell, below LogLevel (default llDebug: LogLevel
    // alone decides). A window that shows the components' warnings but not the libraries' (which
    // warn about every odd packet) sets llError: those lines are then dropped before formatting.
    TLogLevel LibraryLogLevel() const;
    void SetLibraryLogLevel(TLogLevel level);
    bool TriggerEventInMainThread() const;
    void SetTriggerEventInMainThread(bool value);
    void SetOnLog(TLogEvent handler);
    bool AutoCreated() const { return autoCreated_; }

    // Applies LogLevel to the libraries (when av_log_set_level is bound).
    void ApplyLogLevel();
    // Makes LogCallback the libraries' log callback, then ApplyLogLevel. Requires avutil bound in entries.
    void InstallLogCallback(const TFFEntryPoints& entries);
    // A level name (any case) or a decimal library level; anything else raises std::invalid_argument.
    void SetLogLevelText(const std::string& text);

    void LogMessage(const void* sender, TLogLevel level, const std::string& message);
    void LogMessageFmt(const void* sender, TLogLevel level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // The callback handed to av_log_set_callback.
    static void LogCallback(void* context, int level, const char* format, va_list args);

private:
    struct TAutoTag {};
    explicit TFFLogger(TAutoTag);
    friend TFFLogger* GetLogger();

    // Runs OnLog with the record (on the main thread when TriggerEventInMainThread).
    void Deliver(const TLogInfo& info);
    bool Filtered(TLogLevel level) const;

    const bool autoCreated_;
    mutable std::mutex settingsLock_;
    TLogLevel logLevel_ = llInfo;
    TLogLevel libraryLogLevel_ = llDebug;
    // The libraries' numeric level: LogLevel, capped by LibraryLogLevel.
    int LibraryLevel() const;
    bool triggerEventInMainThread_ = true;
    TLogEvent onLog_;
};

// The logger instance: the application's, or an automatic one made on first use.
TFFLogger* GetLogger();

// Reports through the logger instance.
void LogMessage(const void* sender, TLogLevel level, const std::string& message);
void LogMessageFmt(const void* sender, TLogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
