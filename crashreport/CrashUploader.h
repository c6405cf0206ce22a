#pragma once
// One upload pass over the UI kit's crash dumps: choose the newest
// plausible ones, tag recent ones with the class context, zip each and send
// it as a signed multipart POST, deleting it after a successful upload.
//
// Everything runs on the reporter's one thread; one request at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CrashReportConfig.h"

namespace crashreport {

// Longest file name a dump may have.
inline constexpr std::size_t kMaxDumpNameLength = 259;
// A dump is read and compressed in pieces of this size.
inline constexpr std::size_t kZipPieceBytes = 4194304;

// config.xml holds a flat "crash" element; nesting beyond this is refused
// before the XML reader sees it.
inline constexpr int kMaxConfigDepth = 128;

// The deepest element nesting of an XML text as the XML reader reads it
// byte by byte, counted without recursion; counting stops once it passes
// `limit`.
int XmlElementDepth(const std::string& text, int limit);
// Applies the top-level "crash" element of a config.xml text. False, with
// nothing changed, when the text is not a well-formed document or nests
// deeper than kMaxConfigDepth.
bool LoadConfigXmlText(const std::string& text, CrashReportConfig& config);

struct DumpRecord {
  std::string name;
  std::int64_t lastWriteTime = 0;
  std::uint64_t size = 0;
};

struct UploadTask {
  std::string dumpPath;
  std::string zipPath;
  std::string name;
};

class CrashUploader {
 public:
  static CrashUploader& GetInstance();

  void LoadConfig();
  void CollectDumps();
  void UploadAll();

  // The dump set, oldest first, at most one record per second.
  const std::vector<DumpRecord>& dumps() const { return dumps_; }
  void ScanDumpFolder(const std::string& folder);

 private:
  void AddDump(const DumpRecord& record);

  std::vector<DumpRecord> dumps_;
};

// Gives a recent dump its tagged name; true when its name is tagged now.
bool TagDumpWithMarker(DumpRecord& record);
// Fills the task for the dump and zips it beside itself; 0 or -1.
int PrepareDump(UploadTask& task, const std::string& name);
// One deflated entry named entry_name holding the dump; 0 or -1.
int ZipDump(const std::string& zip_path, const std::string& dump_path, const std::string& entry_name);
// The signature and Authorization value for the time stamp T of now.
bool BuildUploadSignature(const CrashReportConfig& config, std::string& signature, std::string& authorization);
// The same for a given local time stamp "%Y%m%d%H%M%S".
void SignStamp(const CrashReportConfig& config, const std::string& stamp, std::string& signature,
               std::string& authorization);
// The upload address of a dump's task.
std::string UploadUrl(const CrashReportConfig& config, const UploadTask& task, const std::string& signature);
// Sends the task's archive; libcurl's result of the last send.
int UploadDumpFile(const UploadTask& task, bool auto_delete);
// libcurl's receive callback: appends the bytes to *(std::string*)target.
std::size_t AppendResponse(void* data, std::size_t size, std::size_t count, void* target);

// Runs one upload pass.
void RunUploadOnce();
// The program: single instance, wait for the client, one pass; always 0.
int CrashReportMain();

}  // namespace crashreport
