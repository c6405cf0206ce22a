#pragma once
// File helpers of the framework.

#include "cef/cef_base.h"

// Deletes a file, or a folder with everything in it when recursive. A
// missing path counts as deleted.
CEF_EXPORT bool CefDeleteFile(const CefString& path, bool recursive);
// The framework's folder for temporary files, without a trailing "/".
CEF_EXPORT bool CefGetTempDirectory(CefString& temp_dir);
