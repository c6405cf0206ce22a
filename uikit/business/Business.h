#pragma once
// The business bridge's registries and broadcasts: the page's signalling
// objects (IBusiness) and interaction objects (IInterActiveBusiness) get
// every class answer and notice the SDK delivers, the kit's class listeners
// get entry and exit. Also the update check and the marker file.

#include <set>
#include <string>

#include "ClassCallBackInterface.h"
#include "business/IBusiness.h"
#include "business/IInterActiveBusiness.h"

namespace client {
class IQuvqorInterface;
namespace business {

// Adds a receiver; every call also (re)tells the SDK the access server,
// registers the class callbacks and starts the kit's timer server.
void SetResponseInstance(IBusiness* receiver);
void ReleaseResponseInstance(IBusiness* receiver);
// Calls every receiver in set order, holding the set's lock meanwhile.
void NotifyResponse(const char* name, const char* json, int code, int serial);

void SetInteractiveInstance(IInterActiveBusiness* receiver);
void ReleaseInteractiveInstance(IInterActiveBusiness* receiver);
void NotifyInteractiveNtf(const char* name, const char* json, int code);
void NotifyInteractiveRsp(const char* name, int serial, const char* json, int code);

std::set<IQuvqorInterface*> GetClassListeners();

// The update check runs 40 ms later on the kit's timer thread.
void ScheduleAppUpdateCheck();
void checkAppUpdate();
// "markfile.json" in the data folder; nothing when the folder is unset or
// the file cannot be opened.
void WriteMarkFile();

// The class callback record as the kit registers it with the SDK.
const ClassCallBackInterface& GetClassCallBacks();

// Tests: the data and course folders the bridge uses instead of the kit's
// (empty restores them), and the certificate file the update check trusts.
void SetFoldersForTesting(const std::string& data_folder, const std::string& course_folder);
void SetUpdateCaFileForTesting(const std::string& path);
std::string DataFolder();
std::string CourseFolder();

}  // namespace business
}  // namespace client
