/*
 * Puts up the page's two file dialogs and sends the chosen path to the renderer as a one-string
 * process message. Open blocks in the system dialog and answers before it returns. Save goes
 * through DialogMaker, which hands the framework a DialogCallback; the answer is sent later, when
 * that callback is dismissed. The maker and its callbacks share one DialogState, so a filter
 * choice carries over to the next ShowDialog call.
 */
#include "cef/cefclient/browser/file_dialogs.h"

#include <mutex>

namespace client {
namespace {

constexpr int kPathBufferLength = 260;
constexpr DWORD kOpenDialogFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
constexpr DWORD kOpenFileNameSize = 88;  // the record's size on the original platform
// Description and pattern pairs, each ending in a NUL, and a final NUL.
constexpr wchar_t kOpenFilters[] =
    L"PDF,PPT Files (*.pdf;*.ppt;*.pptx)\0*.pdf;*.ppt;*.pptx\0"
    L"MP3,MP4 Files (*.mp3;*.mp4)\0*.mp3;*.mp4\0"
    L"All Files (*.*)\0*.*\0";
constexpr char kSaveFilter[] = "PDF Files|.pdf";
constexpr char kSaveTitle[] = "saveTavla";

// Guards the hook below. The hook is also called with this lock held, so it must not call
// SetChosenFileHook itself: the mutex is not recursive.
std::mutex g_hook_lock;
std::function<void(const std::string&)> g_chosen_file_hook;

void SendText(CefRefPtr<CefBrowser> browser, const std::string& name, const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetSize(1);
  message->GetArgumentList()->SetString(0, text);
  browser->SendProcessMessage(PID_RENDERER, message);
}

}  // namespace

void SetChosenFileHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> guard(g_hook_lock);
  g_chosen_file_hook = std::move(hook);
}

DialogCallback::DialogCallback(Completion completion, CefRefPtr<DialogState> state)
    : completion_(std::move(completion)), dialog_state_(std::move(state)) {}

void DialogCallback::OnFileDialogDismissed(int selected_accept_filter, const std::vector<CefString>& file_paths) {
  // A cancel brings no paths and leaves the remembered filter alone. The mask strips option bits
  // such as the overwrite prompt, so only the kind of dialog is compared; a folder choice has no
  // filter worth keeping.
  if (!file_paths.empty() && dialog_state_ &&
      (dialog_state_->mode_ & FILE_DIALOG_TYPE_MASK) != FILE_DIALOG_OPEN_FOLDER) {
    dialog_state_->selected_filter_ = selected_accept_filter;
  }
  // A separator between every two paths, whatever they hold.
  std::string joined;
  // Paths "a", "" and "b" give "a||b", so the position of each path survives; no paths give an
  // empty string.
  for (size_t i = 0; i < file_paths.size(); ++i) {
    if (i > 0) joined += "|";
    joined += file_paths[i];
  }
  if (completion_) {
    // Moved out and cleared before the call, so a dismissal that arrives again, even from inside
    // the completion, finds nothing to run.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    completion(joined);
  }
  dialog_state_ = nullptr;
}

bool DialogMaker::ShowDialog(CefRefPtr<CefBrowser> browser, DialogCallback::Completion completion, int mode,
                             const std::vector<CefString>& accept_filters, const std::string& default_file_path,
                             const std::string& title) {
  Instance()->Run(std::move(browser), std::move(completion), mode, accept_filters, default_file_path, title);
  return true;
}

CefRefPtr<DialogMaker> DialogMaker::Instance() {
  static CefRefPtr<DialogMaker> maker(new DialogMaker);
  return maker;
}

void DialogMaker::ResetForTesting() { Instance()->dialog_state_ = nullptr; }

void DialogMaker::Run(CefRefPtr<CefBrowser> browser, DialogCallback::Completion completion, int mode,
                      const std::vector<CefString>& accept_filters, const std::string& default_file_path,
                      const std::string& title) {
  // Made on first use and then kept, since selected_filter_ has to outlast the single dialog; only
  // the mode is set anew each time.
  if (!dialog_state_) dialog_state_ = new DialogState;
  dialog_state_->mode_ = mode;
  CefRefPtr<DialogCallback> callback(new DialogCallback(std::move(completion), dialog_state_));
  browser->GetHost()->RunFileDialog(dialog_state_->mode_, title, default_file_path, accept_filters,
                                    dialog_state_->selected_filter_, callback.get());
}

void RunOpenFileDialog(CefRefPtr<CefBrowser> browser) {
  // Zeroed because the dialog reads this buffer as the initial file name. It holds 259 characters
  // and the closing NUL.
  wchar_t path[kPathBufferLength] = {};
  OPENFILENAMEW dialog;
  dialog.lStructSize = kOpenFileNameSize;
  dialog.hwndOwner = browser->GetHost()->GetWindowHandle();
  dialog.lpstrFilter = kOpenFilters;
  dialog.nFilterIndex = 0;
  dialog.lpstrFile = path;
  dialog.nMaxFile = kPathBufferLength;
  dialog.lpstrInitialDir = L".\\";
  dialog.Flags = kOpenDialogFlags;
  if (!GetOpenFileNameW(&dialog)) return;
  const std::string chosen = qor::win32::WideToUtf8(path);
  {
    // The hook finishes before the message goes out, so the file is already registered when the
    // page learns its path.
    std::lock_guard<std::mutex> guard(g_hook_lock);
    if (g_chosen_file_hook) g_chosen_file_hook(chosen);
  }
  SendText(browser, "SelectFileMessage", chosen);
}

void RunSaveBoardDialog(CefRefPtr<CefBrowser> browser, const std::string& suggested_name) {
  const std::vector<CefString> filters{kSaveFilter};
  DialogMaker::ShowDialog(
      browser, [browser](std::string paths) { SendText(browser, "onSaveBlackBoardRender", paths); },
      FILE_DIALOG_SAVE | FILE_DIALOG_OVERWRITEPROMPT_FLAG, filters, suggested_name, kSaveTitle);
}

}  // namespace client
