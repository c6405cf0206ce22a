#pragma once
// The kit's local storage: one file per key in the folder "localStorage/"
// of the data folder, holding the value's bytes and nothing else, or, for an
// encrypted entry, the Base64 text of its DES-CBC ciphertext and one NUL.
// Shared by every process of the kit through the data folder; no lock: each
// read takes the whole file, and each write replaces it through a temporary
// file and a rename, so a reader sees the old or the new entry, never a
// torn one.

#include <string>

// The whole content of the key's file; empty when there is none or it
// cannot be read. Creates nothing.
std::string ReadLocalStorageFile(const std::string& key);
void ReadLocalStorageFile(std::string& out, const std::string& key);
// An empty value deletes the key's file; any other value replaces its
// content. Creates the folder when missing; failures are swallowed.
void WriteLocalStorageFile(const std::string& key, const std::string& value);

// The encrypted entry of `value` under the pass phrase (an empty value is
// stored as the single NUL); false when it could not be written.
bool WriteEncryptedLocalStorageFile(const std::string& key, const std::string& value,
                                    const std::string& passphrase);
// The decrypted value, cut at its first NUL; empty for an absent entry.
std::string ReadEncryptedLocalStorageFile(const std::string& key, const std::string& passphrase);

namespace client {
// The file name of a key: "/", "\", control characters and a leading "."
// are percent-encoded, so no key names a file outside the folder while
// plain keys keep their names; so is a "%" before the upper-case hex digits
// of one of those escapes or of "%" itself, so that no two keys share a
// file. Empty for the empty key (names no entry).
std::string LocalStorageFileName(const std::string& key);
// The name an earlier installation gave the key: the same escapes, "%"
// kept as it is. Where it differs, a read finds the entry there until the
// key is written (its removal leaves an empty file under the new name, so
// the earlier one no longer shows).
std::string EarlierLocalStorageFileName(const std::string& key);
// The same operations on an explicit local-storage folder (ending in "/").
std::string ReadLocalStorageFileIn(const std::string& folder, const std::string& key);
void WriteLocalStorageFileIn(const std::string& folder, const std::string& key, const std::string& value);
bool WriteEncryptedLocalStorageFileIn(const std::string& folder, const std::string& key, const std::string& value,
                                      const std::string& passphrase);
std::string ReadEncryptedLocalStorageFileIn(const std::string& folder, const std::string& key,
                                            const std::string& passphrase);
// The entry's file content for a value: Base64 of the DES-CBC ciphertext
// (zero IV, zero padding) and one NUL; and the value such a content holds.
std::string EncryptLocalStorageValue(const std::string& value, const std::string& passphrase);
std::string DecryptLocalStorageValue(const std::string& content, const std::string& passphrase);
// The data folder's local-storage folder.
std::string LocalStorageFolder();
}  // namespace client
