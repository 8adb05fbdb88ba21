#pragma once

// Loading shared libraries from a folder and resolving their entry points by name. Used by the media
// library loader, and by the bindings of the DVD plug-in and SDL.

#include <stdexcept>
#include <string>
#include <vector>

// A library or entry point that cannot be loaded or bound; the message is the text shown to the user.
class ELoaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads fileName from folder when the file lies there, after opening from that folder the library's
// own dependencies that lie there too (so the dynamic linker uses those copies); otherwise loads
// fileName by plain name through the normal search order. Returns the handle, or nullptr with
// errorText set to the dynamic linker's text.
void* LoadLibraryFromFolder(const std::string& folder, const std::string& fileName, std::string& errorText);

// Releases a handle from LoadLibraryFromFolder (nullptr is ignored).
void FreeLibraryHandle(void* handle);

// The DT_NEEDED names of an ELF shared object (empty when the file is not one this process can load).
std::vector<std::string> NeededLibraries(const std::string& path);

// Folder text with a trailing "/" (empty stays empty).
std::string IncludeTrailingSlash(const std::string& folder);

// Resolves a symbol; a missing one gives nullptr when optional, otherwise ELoaderError with
// messageFormat ("... %s@%s error: %s") filled with the name, libraryFileName and the linker's text.
void* ResolveSymbol(const std::string& libraryFileName, void* handle, const char* name, bool optional,
                    const char* messageFormat);

// Resolves one entry point into a function-pointer variable. A missing mandatory one raises
// ELoaderError "Load function %s@%s error: %s"; a missing optional one leaves the variable null.
template <class F>
void BindFunction(const std::string& libraryFileName, void* handle, const char* name, bool optional,
                  F*& variable) {
    variable = reinterpret_cast<F*>(
        ResolveSymbol(libraryFileName, handle, name, optional, "Load function %s@%s error: %s"));
}

// The same for an exported data symbol ("Load variable %s@%s error: %s"); the variable gets its address.
template <class T>
void BindVariable(const std::string& libraryFileName, void* handle, const char* name, bool optional,
                  T*& variable) {
    variable = static_cast<T*>(
        ResolveSymbol(libraryFileName, handle, name, optional, "Load variable %s@%s error: %s"));
}
