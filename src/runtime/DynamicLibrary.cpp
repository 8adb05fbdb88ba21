/*
 * Finds a shared library's DT_NEEDED names by reading its ELF program headers and dynamic section
 * straight from the file. Before opening a library from a folder, it opens, deepest first, each of
 * those dependencies that lies in the same folder. The dynamic linker then resolves the library
 * against those copies, after which the extra handles are closed. Symbols are looked up by name,
 * and a missing mandatory one becomes an ELoaderError carrying the linker's text.
 */
#include "runtime/DynamicLibrary.h"

#include "runtime/StrFormat.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

namespace {

// stat follows symbolic links, so a link to a file counts; a missing path or a directory gives
// false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// dlerror both returns and clears the pending error; the fallback covers the case where nothing
// was pending.
std::string LastDlError(const char* fallback) {
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string(fallback);
}

// Seeks to an absolute offset and succeeds only when all sizeof(T) * count bytes arrive; a short
// read leaves the stream failed.
template <class T> bool ReadAt(std::ifstream& in, uint64_t offset, T* out, size_t count = 1) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count));
    return static_cast<size_t>(in.gcount()) == sizeof(T) * count;
}

// Opens, deepest first, the dependencies of path that lie in folder; their handles go to opened.
void OpenFolderDependencies(const std::string& folder, const std::string& path, std::set<std::string>& seen,
                            std::vector<void*>& opened) {
    // seen keeps a name from being opened twice and stops cycles between libraries.
    for (const std::string& name : NeededLibraries(path)) {
        if (!seen.insert(name).second) continue;
        const std::string depPath = folder + name;
        // Dependencies that are not in the folder are left to the dynamic linker's normal search.
        if (!IsRegularFile(depPath)) continue;
        // Recursing before dlopen opens the deepest libraries first: if A needs B and B needs C, C
        // is opened, then B, then A itself by the caller.
        OpenFolderDependencies(folder, depPath, seen, opened);
        if (void* handle = ::dlopen(depPath.c_str(), RTLD_NOW | RTLD_LOCAL))
            opened.push_back(handle);
        else
            ::dlerror(); // the library itself reports what is missing
    }
}

} // namespace

std::string IncludeTrailingSlash(const std::string& folder) {
    // An empty folder stays empty, so folder + name falls back to the plain name.
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> result;
    std::ifstream in(path, std::ios::binary);
    if (!in) return result;
    ElfW(Ehdr) header{};
    // Accepts only an ELF file whose class matches this process's pointer size and whose
    // program-header entries have this build's size; anything else yields no names.
    if (!ReadAt(in, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        return result;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!ReadAt(in, header.e_phoff, segments.data(), segments.size())) return result;

    // Virtual address -> file offset through the loadable segments.
    auto fileOffset = [&](uint64_t address, uint64_t& offset) {
        // Maps through the file-backed part of a loadable segment: with p_vaddr 0x1000, p_offset 0
        // and p_filesz 0x2000, address 0x1800 gives offset 0x800.
        for (const auto& s : segments)
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) {
                offset = s.p_offset + (address - s.p_vaddr);
                return true;
            }
        return false;
    };

    for (const auto& s : segments) {
        if (s.p_type != PT_DYNAMIC) continue;
        // The count is rounded down, so a segment shorter than one entry gives an empty list and
        // no names.
        std::vector<ElfW(Dyn)> entries(s.p_filesz / sizeof(ElfW(Dyn)));
        if (entries.empty() || !ReadAt(in, s.p_offset, entries.data(), entries.size())) return result;
        uint64_t stringTable = 0;
        bool haveTable = false;
        std::vector<uint64_t> needed;
        for (const auto& e : entries) {
            // DT_NULL ends the array; entries after it are ignored.
            if (e.d_tag == DT_NULL) break;
            // DT_STRTAB holds a virtual address, so it is converted; if no loadable segment covers
            // it, haveTable stays false.
            if (e.d_tag == DT_STRTAB)
                haveTable = fileOffset(e.d_un.d_ptr, stringTable);
            else if (e.d_tag == DT_NEEDED)
                needed.push_back(e.d_un.d_val);
        }
        // Without a string table the DT_NEEDED offsets cannot be read, so nothing is returned.
        if (!haveTable) return result;
        for (uint64_t at : needed) {
            std::string name;
            // A previous getline or a failed read may have left failbit set, which would make the
            // next seekg do nothing.
            in.clear();
            in.seekg(static_cast<std::streamoff>(stringTable + at));
            // Each DT_NEEDED value is an offset into the string table, and the names there end in
            // NUL.
            std::getline(in, name, '\0');
            // Names with a slash are paths, not names to look up in a folder, so they are skipped.
            if (in && !name.empty() && name.find('/') == std::string::npos) result.push_back(name);
        }
        // Only the first dynamic segment is read.
        break;
    }
    return result;
}

void* LoadLibraryFromFolder(const std::string& folder, const std::string& fileName, std::string& errorText) {
    errorText.clear();
    if (!folder.empty()) {
        const std::string dir = IncludeTrailingSlash(folder);
        const std::string path = dir + fileName;
        if (IsRegularFile(path)) {
            // Seeding with the library's own name keeps a dependency cycle from opening the
            // library before its dependencies.
            std::set<std::string> seen{fileName};
            std::vector<void*> dependencies;
            OpenFolderDependencies(dir, path, seen, dependencies);
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            // Even on failure, the pre-opened dependency handles are still closed below.
            if (!handle) errorText = LastDlError("cannot load library");
            // The library keeps its own references to the dependencies it took from the folder.
            std::for_each(dependencies.rbegin(), dependencies.rend(), [](void* h) { ::dlclose(h); });
            return handle;
        }
    }
    // Reached when no folder is given or the file is not in it; a name without a slash makes
    // dlopen use the system search order.
    void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) errorText = LastDlError("cannot load library");
    return handle;
}

void FreeLibraryHandle(void* handle) {
    if (handle) ::dlclose(handle);
}

void* ResolveSymbol(const std::string& libraryFileName, void* handle, const char* name, bool optional,
                    const char* messageFormat) {
    ::dlerror();
    void* address = handle ? ::dlsym(handle, name) : nullptr;
    if (address) return address;
    const std::string reason = handle ? LastDlError("symbol not found") : std::string("library not loaded");
    if (optional) return nullptr;
    throw ELoaderError(runtime::StrFormat(messageFormat, name, libraryFileName.c_str(), reason.c_str()));
}
