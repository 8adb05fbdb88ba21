#pragma once

// The "unicode" URL scheme: "unicode:utf8:" followed by a file name in UTF-8. File names are UTF-8
// throughout this program and go to the libraries as they are, so the wrapped form is never needed
// for a valid name; the scheme stays registered so that such URLs keep working everywhere.

#include <cstdint>
#include <string>

inline constexpr const char* UnicodeURLPrefix = "unicode:utf8:";

// Protocol names that are never wrapped.
inline constexpr const char* KnownProtocols = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

// True when a name would not reach the libraries unchanged: it is not a URL of a known protocol and
// is not valid UTF-8.
bool NeedsUnicodeName(const std::string& name);

// The name to hand to the libraries: "unicode:utf8:" + name when NeedsUnicodeName, else name.
std::string FileNameToURL(const std::string& name);

// The file name behind a URL: a "unicode:utf8:" URL (longer than its prefix) loses the prefix; any
// other text is returned as it is.
std::string URLToFileName(const std::string& url);

// Registers "unicode" in the URL-scheme registry once (the loader calls it whenever avformat is bound).
void RegisterUnicodeProtocol();

// The scheme's operations (open flags are AVIO_FLAG_*; results are 0 / byte counts or -errno).
int UnicodeOpen(const char* url, int flags, void** stream);
int UnicodeRead(void* stream, unsigned char* buffer, int size);
int UnicodeWrite(void* stream, const unsigned char* buffer, int size);
int64_t UnicodeSeek(void* stream, int64_t position, int whence);
void UnicodeClose(void* stream);
