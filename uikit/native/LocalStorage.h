#pragma once
// The kit's local storage: one file per key in the folder "localStorage/"
// of the data folder, holding the value's bytes and nothing else. Shared by
// every process of the kit through the data folder; no lock, each read
// takes the whole file and each write rewrites it.

#include <string>

// The whole content of the key's file; empty when there is none or it
// cannot be read. Creates nothing.
std::string ReadLocalStorageFile(const std::string& key);
void ReadLocalStorageFile(std::string& out, const std::string& key);
// An empty value deletes the key's file; any other value replaces its
// content. Creates the folder when missing; failures are swallowed.
void WriteLocalStorageFile(const std::string& key, const std::string& value);

namespace client {
// The file name of a key: "/", "\", control characters and a leading "."
// are percent-encoded, so no key names a file outside the folder while
// plain keys keep their names. Empty for the empty key (names no entry).
std::string LocalStorageFileName(const std::string& key);
// The same operations on an explicit local-storage folder (ending in "/").
std::string ReadLocalStorageFileIn(const std::string& folder, const std::string& key);
void WriteLocalStorageFileIn(const std::string& folder, const std::string& key, const std::string& value);
// The data folder's local-storage folder.
std::string LocalStorageFolder();
}  // namespace client
