#pragma once

// The binding of SDL 2 (libSDL2-2.0.so.0), loaded at run time like the media libraries and never
// linked. Every entry point is a function pointer typed from SDL's own declaration.
//
// The player was drawn for the SDL 1.2 calls in the left column; each becomes the SDL 2 call(s) that
// do the same work:
//
//   SDL 1.2                       SDL 2
//   SDL_Init, SDL_Quit            SDL_Init, SDL_InitSubSystem, SDL_Quit (video and audio are started
//                                 separately, so a machine without sound still shows pictures)
//   SDL_putenv                    SDL_setenv
//   SDL_GetError                  SDL_GetError
//   SDL_OpenAudio                 SDL_OpenAudioDevice
//   SDL_PauseAudio                SDL_PauseAudioDevice
//   SDL_CloseAudio                SDL_CloseAudioDevice
//   SDL_MixAudio                  SDL_MixAudioFormat (AUDIO_S16SYS)
//   SDL_WaitEvent                 SDL_WaitEventTimeout (a push from another thread cannot wake SDL's
//                                 wait on a foreign window, so the loop looks again every 5 ms)
//   SDL_PushEvent                 SDL_PushEvent; the player's event numbers from SDL_RegisterEvents
//   SDL_EventState                SDL_EventState
//   SDL_GetVideoInfo              SDL_GetDesktopDisplayMode
//   SDL_SetVideoMode              SDL_CreateWindowFrom (the host window) or SDL_CreateWindow, then
//                                 SDL_CreateRenderer and SDL_GetRendererOutputSize; SDL_SetHint picks
//                                 the plain X11 software path; SDL_GetWindowWMInfo gives the X
//                                 connection on which the host window's size and expose changes are
//                                 selected
//   SDL_UpdateRect                SDL_RenderPresent
//   SDL_WM_SetCaption             SDL_SetWindowTitle
//   SDL_MapRGB, SDL_FillRect      SDL_SetRenderDrawColor, SDL_RenderClear, SDL_RenderFillRect
//   SDL_CreateYUVOverlay          SDL_CreateTexture (SDL_PIXELFORMAT_IYUV, streaming)
//   SDL_Lock/UnlockYUVOverlay     the picture's own planes in memory, uploaded with
//                                 SDL_UpdateYUVTexture when it is shown
//   SDL_DisplayYUVOverlay         SDL_UpdateYUVTexture + SDL_RenderCopy + SDL_RenderPresent
//   SDL_FreeYUVOverlay            SDL_DestroyTexture (and SDL_DestroyRenderer, SDL_DestroyWindow)
//   SDL_CreateMutex, SDL_mutexP,  SDL_CreateMutex, SDL_LockMutex, SDL_UnlockMutex, SDL_DestroyMutex
//   SDL_mutexV, SDL_DestroyMutex
//   SDL_CreateCond, SDL_DestroyCond, SDL_CondSignal, SDL_CondWait: the same names
//   SDL_CreateThread, SDL_WaitThread: the same names
//   SDL_AudioDriverName           SDL_GetCurrentAudioDriver
//   SDL_VideoDriverName           SDL_GetCurrentVideoDriver
//
// The mutex, condition and thread entries are bound for completeness; the player's own threads and
// locks are std:: ones.

#include <SDL2/SDL.h>

// SDL_syswm.h brings the X11 headers, which clash with Qt's: only the declaration is needed here.
struct SDL_SysWMinfo;
extern "C" SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

#include <string>

#define SDL_PLAYER_ENTRIES(X)                                                                                \
    X(SDL_Init)                                                                                              \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_Quit)                                                                                              \
    X(SDL_setenv)                                                                                            \
    X(SDL_SetHint)                                                                                           \
    X(SDL_GetError)                                                                                          \
    X(SDL_OpenAudioDevice)                                                                                   \
    X(SDL_PauseAudioDevice)                                                                                  \
    X(SDL_CloseAudioDevice)                                                                                  \
    X(SDL_MixAudioFormat)                                                                                    \
    X(SDL_WaitEventTimeout)                                                                                  \
    X(SDL_PushEvent)                                                                                         \
    X(SDL_RegisterEvents)                                                                                    \
    X(SDL_EventState)                                                                                        \
    X(SDL_GetDesktopDisplayMode)                                                                             \
    X(SDL_CreateWindowFrom)                                                                                  \
    X(SDL_CreateWindow)                                                                                      \
    X(SDL_DestroyWindow)                                                                                     \
    X(SDL_GetWindowSize)                                                                                     \
    X(SDL_SetWindowSize)                                                                                     \
    X(SDL_GetWindowID)                                                                                       \
    X(SDL_GetWindowWMInfo)                                                                                   \
    X(SDL_SetWindowTitle)                                                                                    \
    X(SDL_CreateRenderer)                                                                                    \
    X(SDL_DestroyRenderer)                                                                                   \
    X(SDL_GetRendererOutputSize)                                                                             \
    X(SDL_SetRenderDrawColor)                                                                                \
    X(SDL_RenderClear)                                                                                       \
    X(SDL_RenderFillRect)                                                                                    \
    X(SDL_CreateTexture)                                                                                     \
    X(SDL_UpdateYUVTexture)                                                                                  \
    X(SDL_DestroyTexture)                                                                                    \
    X(SDL_RenderCopy)                                                                                        \
    X(SDL_RenderPresent)                                                                                     \
    X(SDL_CreateMutex)                                                                                       \
    X(SDL_LockMutex)                                                                                         \
    X(SDL_UnlockMutex)                                                                                       \
    X(SDL_DestroyMutex)                                                                                      \
    X(SDL_CreateCond)                                                                                        \
    X(SDL_DestroyCond)                                                                                       \
    X(SDL_CondSignal)                                                                                        \
    X(SDL_CondWait)                                                                                          \
    X(SDL_CreateThread)                                                                                      \
    X(SDL_WaitThread)                                                                                        \
    X(SDL_GetCurrentAudioDriver)                                                                             \
    X(SDL_GetCurrentVideoDriver)                                                                             \
    X(SDL_TLSCleanup)

// The SDL entry points of the player; all null while SDL is not loaded.
struct TSDLEntryPoints {
#define SDL_ENTRY_MEMBER(name) decltype(&::name) name = nullptr;
    SDL_PLAYER_ENTRIES(SDL_ENTRY_MEMBER)
#undef SDL_ENTRY_MEMBER
};

// The file name of SDL in the library folder (or found by plain name).
inline constexpr const char* SDLLibraryName = "libSDL2-2.0.so.0";

// Loads SDL and binds its entry points. A path is held by at most one loader of the process.
class TSDLLoader {
public:
    TSDLLoader() = default;
    ~TSDLLoader() { Unload(); }
    TSDLLoader(const TSDLLoader&) = delete;
    TSDLLoader& operator=(const TSDLLoader&) = delete;

    // The full path is folder (with a trailing "/" added when missing) + libraryName; the library
    // lies there or is found by plain name. True at once when this loader holds that path already.
    bool Load(const std::string& folder, const std::string& libraryName);
    bool Loaded() const { return handle_ != nullptr && loaded_; }
    void Unload();
    const std::string& LastErrorMessage() const { return lastError_; }
    const std::string& FullPath() const { return fullPath_; }
    const TSDLEntryPoints& Entries() const { return entries_; }

private:
    void UnloadLocked();

    std::string fullPath_;
    void* handle_ = nullptr;
    bool loaded_ = false;
    std::string lastError_;
    TSDLEntryPoints entries_;
};
